/*
 * Base behaviour of an output pin: connecting to a pin that offers IMemInputPin, choosing and
 * sizing a sample allocator, and sending samples and stream events downstream. CheckConnect keeps
 * the peer's IMemInputPin, CompleteConnect uses it to settle m_pAllocator, Active and Inactive
 * commit and decommit that allocator, and BreakConnect releases both. Samples go through the held
 * IMemInputPin, while end-of-stream and flush go through m_Connected.
 */
#include <qlmedia/output_pin.h>

#include <qlmedia/media_errors.h>
#include <qlmedia/mem_allocator.h>

CBaseOutputPin::CBaseOutputPin(CBaseFilter* pFilter, std::recursive_mutex* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

// Disconnecting on destruction releases the allocator and input pin references.
CBaseOutputPin::~CBaseOutputPin() { BreakConnect(); }

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  const HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  IMemInputPin* pInputPin = nullptr;
  if (FAILED(pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInputPin)))) {
    return E_NOINTERFACE;
  }
  // A reference left from an earlier check is released, so only the newest is held.
  if (m_pInputPin != nullptr) m_pInputPin->Release();
  m_pInputPin = pInputPin;
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(m_pInputPin, &m_pAllocator); }

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin != nullptr) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES request{};
  pPin->GetAllocatorRequirements(&request);
  // An alignment of 0 is raised to 1 before the request reaches DecideBufferSize.
  if (request.cbAlign == 0) request.cbAlign = 1;

  IMemAllocator* pAlloc = nullptr;
  // When the input pin offers no allocator, a new CMemAllocator is used, holding one reference
  // just as GetAllocator's result would.
  if (FAILED(pPin->GetAllocator(&pAlloc))) {
    HRESULT hr = S_OK;
    auto* pOwn = new CMemAllocator(nullptr, &hr);
    pOwn->AddRef();
    pAlloc = pOwn;
  }
  HRESULT hr = DecideBufferSize(pAlloc, &request);
  // The input pin learns of the allocator only after buffers are sized; on any failure the
  // reference is released and *ppAlloc stays null.
  if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(pAlloc, FALSE);
  if (FAILED(hr)) {
    pAlloc->Release();
    return hr;
  }
  *ppAlloc = pAlloc;
  return S_OK;
}

HRESULT CBaseOutputPin::Active() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

// Output pins do not receive these stream calls from upstream.
HRESULT CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample) {
  if (ppSample == nullptr) return E_POINTER;
  *ppSample = nullptr;
  if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetBuffer(ppSample, nullptr, nullptr, 0);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}
