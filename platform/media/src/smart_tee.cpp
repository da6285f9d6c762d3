#include <qlmedia/smart_tee.h>

#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/output_pin.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Samples that may wait for the capture branch before the input waits for it.
constexpr size_t kCaptureQueue = 2;

class CSmartTee final : public CBaseFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CSmartTee(pUnkOuter), riid, ppv);
  }

  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  // Returns once no sample is in flight through the filter and its thread has ended.
  HRESULT Stop() override;

 private:
  class CInputPin;
  class COutputPin;

  explicit CSmartTee(LPUNKNOWN pUnkOuter);
  ~CSmartTee() override;

  HRESULT Receive(IMediaSample* pSample);
  HRESULT EndOfStream();
  // Queues a sample, or the end of the stream (NULL), for the capture thread.
  HRESULT QueueForCapture(IMediaSample* pSample);
  void DropQueued();
  // The capture thread: hands the queued samples on in order.
  void DeliverCaptures();

  std::mutex m_csReceive;  // held while a sample is handed on
  std::unique_ptr<CInputPin> m_pInput;
  std::unique_ptr<COutputPin> m_pCapture;
  std::unique_ptr<COutputPin> m_pPreview;

  std::thread m_captureThread;  // between Pause and Stop, when the capture output is connected
  std::mutex m_queueLock;       // with m_queueChanged: the queue and the stop request
  std::condition_variable m_queueChanged;
  std::deque<IMediaSample*> m_queue;  // each holds a reference; NULL marks the end of the stream
  bool m_bStopping = false;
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
  HRESULT EndOfStream() override {
    const HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK) return hr;
    return m_pTee->EndOfStream();
  }
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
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

HRESULT CSmartTee::CInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  m_pTee->DropQueued();
  for (COutputPin* pOutput : {m_pTee->m_pCapture.get(), m_pTee->m_pPreview.get()}) {
    if (pOutput->IsConnected()) pOutput->DeliverBeginFlush();
  }
  return S_OK;
}

HRESULT CSmartTee::CInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  for (COutputPin* pOutput : {m_pTee->m_pCapture.get(), m_pTee->m_pPreview.get()}) {
    if (pOutput->IsConnected()) pOutput->DeliverEndFlush();
  }
  return S_OK;
}

CSmartTee::CSmartTee(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, CLSID_SmartTee) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CInputPin>(this, &hr);
  m_pCapture = std::make_unique<COutputPin>(this, u"Capture", &hr);
  m_pPreview = std::make_unique<COutputPin>(this, u"Preview", &hr);
}

CSmartTee::~CSmartTee() { Stop(); }

CBasePin* CSmartTee::GetPin(int n) {
  switch (n) {
    case 0: return m_pInput.get();
    case 1: return m_pCapture.get();
    case 2: return m_pPreview.get();
    default: return nullptr;
  }
}

HRESULT CSmartTee::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  if (IsStopped() && m_pCapture->IsConnected()) {
    {
      std::lock_guard<std::mutex> queue(m_queueLock);
      m_bStopping = false;
    }
    m_captureThread = std::thread(&CSmartTee::DeliverCaptures, this);
  }
  return CBaseFilter::Pause();
}

HRESULT CSmartTee::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  {
    std::lock_guard<std::mutex> queue(m_queueLock);
    m_bStopping = true;
  }
  m_queueChanged.notify_all();
  const HRESULT hr = CBaseFilter::Stop();
  std::lock_guard<std::mutex> receive(m_csReceive);
  if (m_captureThread.joinable()) m_captureThread.join();
  DropQueued();
  return hr;
}

// The capture branch works on a thread of its own, so the preview never waits for the
// clip's encoder and file; the samples it holds are the upstream's, never written.
HRESULT CSmartTee::Receive(IMediaSample* pSample) {
  std::lock_guard<std::mutex> lock(m_csReceive);
  if (IsStopped()) return VFW_E_WRONG_STATE;
  HRESULT result = m_pCapture->IsConnected() ? QueueForCapture(pSample) : S_OK;
  if (m_pPreview->IsConnected()) {
    const HRESULT hr = m_pPreview->Deliver(pSample);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT CSmartTee::EndOfStream() {
  std::lock_guard<std::mutex> lock(m_csReceive);
  HRESULT result = m_pCapture->IsConnected() ? QueueForCapture(nullptr) : S_OK;
  if (m_pPreview->IsConnected()) {
    const HRESULT hr = m_pPreview->DeliverEndOfStream();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT CSmartTee::QueueForCapture(IMediaSample* pSample) {
  std::unique_lock<std::mutex> queue(m_queueLock);
  m_queueChanged.wait(queue, [this] { return m_bStopping || m_queue.size() < kCaptureQueue; });
  if (m_bStopping) return VFW_E_WRONG_STATE;
  if (pSample != nullptr) pSample->AddRef();
  m_queue.push_back(pSample);
  m_queueChanged.notify_all();
  return S_OK;
}

void CSmartTee::DropQueued() {
  std::lock_guard<std::mutex> queue(m_queueLock);
  for (IMediaSample* pSample : m_queue) {
    if (pSample != nullptr) pSample->Release();
  }
  m_queue.clear();
  m_queueChanged.notify_all();
}

void CSmartTee::DeliverCaptures() {
  for (;;) {
    IMediaSample* pSample = nullptr;
    {
      std::unique_lock<std::mutex> queue(m_queueLock);
      m_queueChanged.wait(queue, [this] { return m_bStopping || !m_queue.empty(); });
      if (m_bStopping) return;
      pSample = m_queue.front();
      m_queue.pop_front();
    }
    m_queueChanged.notify_all();
    if (pSample == nullptr) {
      m_pCapture->DeliverEndOfStream();
      continue;
    }
    m_pCapture->Deliver(pSample);
    pSample->Release();
  }
}

const CBuiltinClass g_smartTeeClass(CLSID_SmartTee, &CSmartTee::CreateInstance);

}  // namespace
