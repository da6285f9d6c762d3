/*
 * A filter that writes each input sample into a fresh buffer taken from its output pin, for
 * transforms whose output type may differ from the input's. Its two pins are private classes that
 * forward type checks, type listing, buffer sizing and the stream to the filter's overridable
 * methods; output types are judged against the input's current type, so the input connects first.
 * Pause calls StartStreaming on leaving Stopped with both pins connected, and Stop calls
 * StopStreaming only after deactivating the pins and waiting on m_csReceive for a Receive in
 * progress.
 */
#include <qlmedia/transform_filter.h>

#include <qlmedia/media_errors.h>

class CTransformInputPin final : public CBaseInputPin {
 public:
  CTransformInputPin(CTransformFilter* pFilter, HRESULT* phr)
      : CBaseInputPin(pFilter, &pFilter->m_csFilter, phr, u"Input"), m_pTransform(pFilter) {}

  // The input type is checked alone; the output type is settled later, through CheckTransform
  // against it.
  HRESULT CheckMediaType(const CMediaType* pmt) override { return m_pTransform->CheckInputType(pmt); }
  HRESULT Receive(IMediaSample* pSample) override {
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    return m_pTransform->Receive(pSample);
  }
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CTransformOutputPin* Output() const { return m_pTransform->m_pOutput.get(); }

  CTransformFilter* const m_pTransform;
};

class CTransformOutputPin final : public CBaseOutputPin {
 public:
  CTransformOutputPin(CTransformFilter* pFilter, HRESULT* phr)
      : CBaseOutputPin(pFilter, &pFilter->m_csFilter, phr, u"Output"), m_pTransform(pFilter) {}

  // Nothing is accepted on the output before the input connects, since there is no input type to
  // transform from.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (!m_pTransform->m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
    return m_pTransform->CheckTransform(&m_pTransform->m_pInput->CurrentMediaType(), pmt);
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    // What each position means is left to the filter; an unconnected input ends the list at once.
    if (!m_pTransform->m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransform->GetMediaType(iPosition, pmt);
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    return m_pTransform->DecideBufferSize(pAlloc, pRequest);
  }

 private:
  CTransformFilter* const m_pTransform;
};

HRESULT CTransformInputPin::EndOfStream() {
  const HRESULT hr = CBaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  return Output()->IsConnected() ? Output()->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformInputPin::BeginFlush() {
  // The base pin's result is dropped; the downstream result, or S_OK when unconnected, goes back.
  CBaseInputPin::BeginFlush();
  return Output()->IsConnected() ? Output()->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  return Output()->IsConnected() ? Output()->DeliverEndFlush() : S_OK;
}

CTransformFilter::CTransformFilter(LPUNKNOWN pUnk, REFCLSID clsid) : CBaseFilter(pUnk, clsid) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CTransformInputPin>(this, &hr);
  m_pOutput = std::make_unique<CTransformOutputPin>(this, &hr);
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int n) {
  if (n == 0) return m_pInput.get();
  if (n == 1) return m_pOutput.get();
  return nullptr;
}

const CMediaType& CTransformFilter::InputType() const { return m_pInput->CurrentMediaType(); }

const CMediaType& CTransformFilter::OutputType() const { return m_pOutput->CurrentMediaType(); }

HRESULT CTransformFilter::StartStreaming() { return S_OK; }

HRESULT CTransformFilter::StopStreaming() { return S_OK; }

HRESULT CTransformFilter::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // StartStreaming runs only on the step out of Stopped with both pins connected; if it fails the
  // base Pause is not reached and the filter stays stopped.
  if (m_State == State_Stopped && m_pInput->IsConnected() && m_pOutput->IsConnected()) {
    const HRESULT hr = StartStreaming();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CTransformFilter::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // Read before the base Stop changes m_State, so StopStreaming runs only when leaving Paused or
  // Running.
  const bool bWasActive = m_State != State_Stopped;
  // Deactivating the pins first wakes a Receive that waits for an output buffer.
  const HRESULT hr = CBaseFilter::Stop();
  // StopStreaming waits until no Transform is running, so it never tears down state under one.
  std::lock_guard<std::mutex> receive(m_csReceive);
  if (bWasActive && m_pInput->IsConnected() && m_pOutput->IsConnected()) StopStreaming();
  return hr;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  std::lock_guard<std::mutex> lock(m_csReceive);
  // A stop that came after the pin's own check has waited for this lock: honour it.
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // With no output the sample is accepted and dropped.
  if (!m_pOutput->IsConnected()) return S_OK;
  IMediaSample* pOut = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  // The times are set before Transform, so Transform may read or change them.
  if (pSample->GetTime(&start, &end) == S_OK) pOut->SetTime(&start, &end);
  hr = Transform(pSample, pOut);
  if (hr == S_OK) hr = m_pOutput->Deliver(pOut);
  pOut->Release();
  // S_FALSE, from Transform or Deliver, means the sample was skipped and becomes S_OK for
  // upstream.
  return hr == S_FALSE ? S_OK : hr;
}
