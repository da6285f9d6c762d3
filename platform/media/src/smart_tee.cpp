#include <qlmedia/smart_tee.h>

#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/output_pin.h>

#include <memory>
#include <mutex>
#include <new>

namespace {

class CSmartTee final : public CBaseFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CSmartTee(pUnkOuter), riid, ppv);
  }

  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override;
  // Returns once the sample being handed on, if any, has left the filter.
  HRESULT Stop() override;

 private:
  class CInputPin;
  class COutputPin;

  explicit CSmartTee(LPUNKNOWN pUnkOuter);
  ~CSmartTee() override;

  HRESULT Receive(IMediaSample* pSample);

  std::mutex m_csReceive;  // held while a sample is handed on
  std::unique_ptr<CInputPin> m_pInput;
  std::unique_ptr<COutputPin> m_pCapture;
  std::unique_ptr<COutputPin> m_pPreview;
};

class CSmartTee::CInputPin final : public CBaseInputPin {
 public:
  CInputPin(CSmartTee* pTee, HRESULT* phr) : CBaseInputPin(pTee, &pTee->m_csFilter, phr, u"Input"), m_pTee(pTee) {}

  // Any type; once an output is connected, only what its peer takes.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Receive(IMediaSample* pSample) override {
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    return m_pTee->Receive(pSample);
  }
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  template <class Call>
  HRESULT ForEachOutput(Call call);

  CSmartTee* const m_pTee;
};

// An output passes the upstream samples on: it offers the input's allocator to its
// peer as read-only and leaves committing it to the upstream pin.
class CSmartTee::COutputPin final : public CBaseOutputPin {
 public:
  COutputPin(CSmartTee* pTee, LPCWSTR pName, HRESULT* phr)
      : CBaseOutputPin(pTee, &pTee->m_csFilter, phr, pName), m_pTee(pTee) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (!m_pTee->m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
    return *pmt == m_pTee->m_pInput->CurrentMediaType() ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition != 0 || !m_pTee->m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    *pmt = m_pTee->m_pInput->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override {
    *ppAlloc = nullptr;
    IMemAllocator* pUpstream = m_pTee->m_pInput->Allocator();
    if (pUpstream == nullptr) return VFW_E_NO_ALLOCATOR;
    const HRESULT hr = pPin->NotifyAllocator(pUpstream, TRUE);
    if (FAILED(hr)) return hr;
    pUpstream->AddRef();
    *ppAlloc = pUpstream;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }
  HRESULT Active() override { return S_OK; }
  HRESULT Inactive() override { return S_OK; }
  // The allocator is the upstream pin's: only the reference goes.
  HRESULT BreakConnect() override {
    if (m_pAllocator != nullptr) {
      m_pAllocator->Release();
      m_pAllocator = nullptr;
    }
    return CBaseOutputPin::BreakConnect();
  }

 private:
  CSmartTee* const m_pTee;
};

HRESULT CSmartTee::CInputPin::CheckMediaType(const CMediaType* pmt) {
  for (const COutputPin* pOutput : {m_pTee->m_pCapture.get(), m_pTee->m_pPreview.get()}) {
    if (pOutput->IsConnected() && pOutput->GetConnected()->QueryAccept(pmt) != S_OK) return S_FALSE;
  }
  return S_OK;
}

template <class Call>
HRESULT CSmartTee::CInputPin::ForEachOutput(Call call) {
  HRESULT result = S_OK;
  for (COutputPin* pOutput : {m_pTee->m_pCapture.get(), m_pTee->m_pPreview.get()}) {
    if (!pOutput->IsConnected()) continue;
    const HRESULT hr = call(pOutput);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT CSmartTee::CInputPin::EndOfStream() {
  const HRESULT hr = CBaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  return ForEachOutput([](COutputPin* pOutput) { return pOutput->DeliverEndOfStream(); });
}

HRESULT CSmartTee::CInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return ForEachOutput([](COutputPin* pOutput) { return pOutput->DeliverBeginFlush(); });
}

HRESULT CSmartTee::CInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  return ForEachOutput([](COutputPin* pOutput) { return pOutput->DeliverEndFlush(); });
}

CSmartTee::CSmartTee(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, CLSID_SmartTee) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CInputPin>(this, &hr);
  m_pCapture = std::make_unique<COutputPin>(this, u"Capture", &hr);
  m_pPreview = std::make_unique<COutputPin>(this, u"Preview", &hr);
}

CSmartTee::~CSmartTee() = default;

CBasePin* CSmartTee::GetPin(int n) {
  switch (n) {
    case 0: return m_pInput.get();
    case 1: return m_pCapture.get();
    case 2: return m_pPreview.get();
    default: return nullptr;
  }
}

HRESULT CSmartTee::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  const HRESULT hr = CBaseFilter::Stop();
  std::lock_guard<std::mutex> receive(m_csReceive);
  return hr;
}

// The capture branch first: a clip loses no frame to the time the preview takes.
HRESULT CSmartTee::Receive(IMediaSample* pSample) {
  std::lock_guard<std::mutex> lock(m_csReceive);
  if (IsStopped()) return VFW_E_WRONG_STATE;
  HRESULT result = S_OK;
  for (COutputPin* pOutput : {m_pCapture.get(), m_pPreview.get()}) {
    if (!pOutput->IsConnected()) continue;
    const HRESULT hr = pOutput->Deliver(pSample);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

const CBuiltinClass g_smartTeeClass(CLSID_SmartTee, &CSmartTee::CreateInstance);

}  // namespace
