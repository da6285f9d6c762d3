/*
 * A filter with one input and one output pin that passes each sample downstream after changing it
 * where it lies, copying it first only when the filter changes data and upstream hands out
 * read-only samples. The pins forward connection checks, connects, breaks and stream notices to
 * the filter. The output pin accepts only the input pin's current media type, so the input must
 * connect first. Receive holds m_csReceive through transform and delivery, and Stop takes that
 * same lock after deactivating the pins, so Stop returns only once a Receive already inside the
 * filter has finished.
 */
#include <qlmedia/trans_in_place.h>

#include <qlmedia/media_errors.h>

#include <algorithm>
#include <cstring>

CTransInPlaceInputPin::CTransInPlaceInputPin(CTransInPlaceFilter* pFilter, HRESULT* phr)
    : CBaseInputPin(pFilter, &pFilter->m_csFilter, phr, u"Input"), m_pTransformFilter(pFilter) {}

// The filter's own check comes first; once the output is connected the downstream pin must also
// accept the type, because the sample leaves with its type unchanged.
HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt) {
  const HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  CTransInPlaceOutputPin* pOutput = m_pTransformFilter->m_pOutput.get();
  if (pOutput->IsConnected()) return pOutput->GetConnected()->QueryAccept(pmt);
  return S_OK;
}

HRESULT CTransInPlaceInputPin::CheckConnect(IPin* pPin) {
  const HRESULT hr = CBaseInputPin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
}

HRESULT CTransInPlaceInputPin::CompleteConnect(IPin* pReceivePin) {
  const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
}

// The filter hears of the break before the base pin clears its own connection state.
HRESULT CTransInPlaceInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransInPlaceInputPin::Receive(IMediaSample* pSample) {
  // Any result but S_OK from the base pin, S_FALSE included, stops the sample before the filter
  // sees it.
  const HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  return m_pTransformFilter->Receive(pSample);
}

HRESULT CTransInPlaceInputPin::EndOfStream() {
  const HRESULT hr = CBaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  CTransInPlaceOutputPin* pOutput = m_pTransformFilter->m_pOutput.get();
  // With no downstream peer, end of stream ends here and S_OK is returned.
  return pOutput->IsConnected() ? pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransInPlaceInputPin::BeginFlush() {
  // The base pin's result is dropped: the caller gets the downstream result, or S_OK when the
  // output is unconnected.
  CBaseInputPin::BeginFlush();
  CTransInPlaceOutputPin* pOutput = m_pTransformFilter->m_pOutput.get();
  return pOutput->IsConnected() ? pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransInPlaceInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  CTransInPlaceOutputPin* pOutput = m_pTransformFilter->m_pOutput.get();
  return pOutput->IsConnected() ? pOutput->DeliverEndFlush() : S_OK;
}

CTransInPlaceOutputPin::CTransInPlaceOutputPin(CTransInPlaceFilter* pFilter, HRESULT* phr)
    : CBaseOutputPin(pFilter, &pFilter->m_csFilter, phr, u"Output"), m_pTransformFilter(pFilter) {}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt) {
  const CTransInPlaceInputPin* pInput = m_pTransformFilter->m_pInput.get();
  if (!pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // Only an exact match with the input's current type passes; any other type gets S_FALSE.
  return *pmt == pInput->CurrentMediaType() ? S_OK : S_FALSE;
}

HRESULT CTransInPlaceOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  const CTransInPlaceInputPin* pInput = m_pTransformFilter->m_pInput.get();
  // Exactly one type is offered, at position 0, and none before the input connects.
  if (iPosition != 0 || !pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CTransInPlaceOutputPin::CheckConnect(IPin* pPin) {
  const HRESULT hr = CBaseOutputPin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
}

HRESULT CTransInPlaceOutputPin::CompleteConnect(IPin* pReceivePin) {
  const HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
}

HRESULT CTransInPlaceOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

// Buffers for the copies of read-only samples: one, as large as the upstream ones.
HRESULT CTransInPlaceOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  ALLOCATOR_PROPERTIES wanted = *pRequest;
  // At least one buffer, each at least the output type's sample size; the upstream size below can
  // only raise it.
  wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 1);
  wanted.cbBuffer = std::max<LONG>(wanted.cbBuffer, LONG(m_mt.lSampleSize));
  ALLOCATOR_PROPERTIES upstream{};
  IMemAllocator* pUpstream = m_pTransformFilter->m_pInput->Allocator();
  // An upstream allocator that is absent or cannot report its properties leaves the size to the
  // request and the sample size.
  if (pUpstream != nullptr && SUCCEEDED(pUpstream->GetProperties(&upstream))) {
    wanted.cbBuffer = std::max(wanted.cbBuffer, upstream.cbBuffer);
  }
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // An allocator that took the call but settled on zero-byte buffers counts as unsized, since a
  // copy could not fit in them.
  return actual.cbBuffer > 0 ? S_OK : VFW_E_SIZENOTSET;
}

CTransInPlaceFilter::CTransInPlaceFilter(LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr, bool bModifiesData)
    : CBaseFilter(pUnk, clsid), m_bModifiesData(bModifiesData) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CTransInPlaceInputPin>(this, &hr);
  // The output pin is built only if the input pin was; phr, when given, gets the first failure.
  if (SUCCEEDED(hr)) m_pOutput = std::make_unique<CTransInPlaceOutputPin>(this, &hr);
  if (phr != nullptr) *phr = hr;
}

CTransInPlaceFilter::~CTransInPlaceFilter() = default;

CBasePin* CTransInPlaceFilter::GetPin(int n) {
  if (n == 0) return m_pInput.get();
  if (n == 1) return m_pOutput.get();
  return nullptr;
}

HRESULT CTransInPlaceFilter::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // Deactivating the pins first wakes a Receive that waits for a copy buffer.
  const HRESULT hr = CBaseFilter::Stop();
  // Taking and at once dropping the receive lock waits out a Receive already inside the filter.
  std::lock_guard<std::mutex> receive(m_csReceive);
  return hr;
}

HRESULT CTransInPlaceFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransInPlaceFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
  std::lock_guard<std::mutex> lock(m_csReceive);
  // A stop that came after the pin's own check has waited for this lock: honour it.
  if (IsStopped()) return VFW_E_WRONG_STATE;
  IMediaSample* pWork = pSample;
  // A copy is made only when the filter writes and the input is read-only; otherwise the sample
  // itself gets a reference, so the single Release below balances either path.
  if (m_bModifiesData && m_pInput->IsReadOnly()) {
    const HRESULT hr = CopySample(pSample, &pWork);
    if (FAILED(hr)) return hr;
  } else {
    pWork->AddRef();
  }
  // Only an S_OK from Transform leads to delivery; S_FALSE from Transform or Deliver skips the
  // sample and becomes S_OK for upstream, so only failures reach it.
  HRESULT hr = Transform(pWork);
  if (hr == S_OK && m_pOutput->IsConnected()) hr = m_pOutput->Deliver(pWork);
  pWork->Release();
  return hr == S_FALSE ? S_OK : hr;
}

HRESULT CTransInPlaceFilter::CopySample(IMediaSample* pSource, IMediaSample** ppCopy) {
  // The copy buffer comes from the output pin's allocator, so an unconnected output has nowhere to
  // copy to.
  if (!m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  IMediaSample* pCopy = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pCopy);
  if (FAILED(hr)) return hr;
  const LONG len = pSource->GetActualDataLength();
  BYTE* pFrom = nullptr;
  BYTE* pTo = nullptr;
  // The length check comes before any pointer is taken, so an oversized sample fails with
  // VFW_E_BUFFER_OVERFLOW and nothing is written.
  hr = len > pCopy->GetSize() ? VFW_E_BUFFER_OVERFLOW : S_OK;
  if (SUCCEEDED(hr)) hr = pSource->GetPointer(&pFrom);
  if (SUCCEEDED(hr)) hr = pCopy->GetPointer(&pTo);
  if (SUCCEEDED(hr)) {
    std::memcpy(pTo, pFrom, size_t(len));
    hr = pCopy->SetActualDataLength(len);
  }
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  // Times are copied only when the source reports both (S_OK); a sample without them leaves the
  // copy untimed.
  if (SUCCEEDED(hr) && pSource->GetTime(&start, &end) == S_OK) pCopy->SetTime(&start, &end);
  // On failure the delivery buffer is released and *ppCopy left untouched; on success the caller
  // owns the one reference.
  if (FAILED(hr)) {
    pCopy->Release();
    return hr;
  }
  *ppCopy = pCopy;
  return S_OK;
}
