/*
 * Implements the test filters and helpers declared in graph_test_filters.h. CPinTableFilter makes
 * one CTablePin per PinRow, in row order. The pins share the filter's lock, accept types by
 * matching their row, and expose IKsPropertySet only when the row has a category. The filter's
 * Pause, Run and Stop write to an optional CStateLog before passing on to CBaseFilter.
 * CRecordingSink's one input pin copies each accepted sample's bytes and start time under the
 * sink's mutex, then wakes WaitForFrames through the condition variable.
 */
#include "graph_test_filters.h"

#include <qlmedia/enumerators.h>
#include <qlmedia/media_errors.h>

#include <gtest/gtest.h>

#include <thread>

CMediaType MakeType(const GUID& majortype, const GUID& subtype) {
  CMediaType mt(majortype);
  mt.SetSubtype(&subtype);
  return mt;
}

// Every CStateLog method takes the mutex, so filters can log from any thread. Entries returns a
// copy taken under the lock.
void CStateLog::Add(const std::string& entry) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_entries.push_back(entry);
}

std::vector<std::string> CStateLog::Entries() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_entries;
}

void CStateLog::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_entries.clear();
}

namespace {

// GUID_NULL on the pin's side matches anything, but an offered GUID_NULL matches only a wanted
// GUID_NULL. A row of Video and RGB24 rejects an offer of Video with no subtype, while a row of
// Audio alone accepts Audio with any subtype.
bool Matches(const GUID& wanted, const GUID& offered) {
  return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(wanted, offered);
}

}  // namespace

class CPinTableFilter::CTablePin final : public CBasePin, public CPinCategoryProperty {
 public:
  // The pin locks with the filter's m_csFilter, so pin and filter share one lock. A row without a
  // category gives GUID_NULL to CPinCategoryProperty.
  CTablePin(CPinTableFilter* pFilter, PinRow row)
      : CBasePin(pFilter, &pFilter->m_csFilter, nullptr, row.name.c_str(), row.dir),
        CPinCategoryProperty(row.pCategory != nullptr ? *row.pCategory : GUID_NULL),
        m_row(std::move(row)) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // IKsPropertySet is answered only for a row with a category. Any other interface, and this one
    // when there is no category, goes to CBasePin.
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IKsPropertySet) && m_row.pCategory != nullptr) {
      return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    for (const CMediaType& mt : m_row.types) {
      // The first type in the row that matches on both major type and subtype accepts. S_FALSE
      // rejects the type.
      if (Matches(mt.majortype, pmt->majortype) && Matches(mt.subtype, pmt->subtype)) return S_OK;
    }
    return S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    // Negative positions and positions past the row's types both give VFW_S_NO_MORE_ITEMS.
    if (iPosition < 0 || size_t(iPosition) >= m_row.types.size()) return VFW_S_NO_MORE_ITEMS;
    *pmt = m_row.types[size_t(iPosition)];
    return S_OK;
  }
  HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override {
    if (m_row.bEnumFails) return E_FAIL;
    return CBasePin::EnumMediaTypes(ppEnum);
  }
  // These pins carry no samples, so the stream notifications have nothing to do and succeed.
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

 private:
  const PinRow m_row;
};

CPinTableFilter* CPinTableFilter::Create(std::vector<PinRow> rows, std::string logName, CStateLog* pLog) {
  return new CPinTableFilter(std::move(rows), std::move(logName), pLog);
}

CPinTableFilter::CPinTableFilter(std::vector<PinRow> rows, std::string logName, CStateLog* pLog)
    : CBaseFilter(nullptr, GUID_NULL), m_logName(std::move(logName)), m_pLog(pLog) {
  // Pins are built in row order, so Pin(n) and GetPin(n) both return row n's pin.
  for (PinRow& row : rows) m_pins.push_back(std::make_unique<CTablePin>(this, std::move(row)));
}

CPinTableFilter::~CPinTableFilter() = default;

int CPinTableFilter::GetPinCount() { return int(m_pins.size()); }

// Gives null outside the pin range, while Pin uses at() and throws std::out_of_range there.
CBasePin* CPinTableFilter::GetPin(int n) { return n >= 0 && n < GetPinCount() ? m_pins[size_t(n)].get() : nullptr; }

IPin* CPinTableFilter::Pin(int n) { return m_pins.at(size_t(n)).get(); }

HRESULT CPinTableFilter::Stop() {
  if (m_pLog != nullptr) m_pLog->Add(m_logName + ":Stop");
  return CBaseFilter::Stop();
}

HRESULT CPinTableFilter::Pause() {
  // The call is logged even when it then fails.
  if (m_pLog != nullptr) m_pLog->Add(m_logName + ":Pause");
  // A failure returns before CBaseFilter::Pause, so the filter stays stopped. A success such as
  // S_FALSE is returned after the base pause, so the filter is paused but reports S_FALSE.
  if (FAILED(m_hrPause)) return m_hrPause;
  const HRESULT hr = CBaseFilter::Pause();
  return FAILED(hr) ? hr : m_hrPause;
}

HRESULT CPinTableFilter::Run(REFERENCE_TIME tStart) {
  if (m_pLog != nullptr) m_pLog->Add(m_logName + ":Run");
  return CBaseFilter::Run(tStart);
}

class CRecordingSink::CInputPin final : public CBaseInputPin {
 public:
  CInputPin(CRecordingSink* pSink, HRESULT* phr)
      : CBaseInputPin(pSink, &pSink->m_csFilter, phr, u"Input"), m_pSink(pSink) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    // Only video is taken, and an empty subtype list accepts any video subtype.
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video)) return S_FALSE;
    if (m_pSink->m_subtypes.empty()) return S_OK;
    for (const GUID& subtype : m_pSink->m_subtypes) {
      if (IsEqualGUID(subtype, pmt->subtype)) return S_OK;
    }
    return S_FALSE;
  }
  HRESULT Receive(IMediaSample* pSample) override {
    // The count covers the whole call, including the delay, so InFlight shows calls still in
    // progress.
    ++m_pSink->m_nInFlight;
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr == S_OK) {
      // The sleep happens before the lock is taken, so a slow Receive does not block readers of
      // the frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(m_pSink->m_delayMs.load()));
      BYTE* pData = nullptr;
      pSample->GetPointer(&pData);
      REFERENCE_TIME start = -1;
      REFERENCE_TIME end = -1;
      pSample->GetTime(&start, &end);
      std::lock_guard<std::mutex> lock(m_pSink->m_lock);
      // Copies GetActualDataLength bytes, not the sample's full buffer.
      m_pSink->m_frames.emplace_back(pData, pData + pSample->GetActualDataLength());
      m_pSink->m_startTimes.push_back(start);
      // Wakes every WaitForFrames caller to re-check its count.
      m_pSink->m_arrived.notify_all();
    }
    --m_pSink->m_nInFlight;
    return hr;
  }

 private:
  CRecordingSink* const m_pSink;
};

CRecordingSink* CRecordingSink::Create(std::vector<GUID> subtypes) { return new CRecordingSink(std::move(subtypes)); }

CRecordingSink::CRecordingSink(std::vector<GUID> subtypes)
    : CBaseFilter(nullptr, GUID_NULL), m_subtypes(std::move(subtypes)) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CInputPin>(this, &hr);
}

CRecordingSink::~CRecordingSink() = default;

CBasePin* CRecordingSink::GetPin(int n) { return n == 0 ? m_pInput.get() : nullptr; }

IPin* CRecordingSink::Input() { return m_pInput.get(); }

bool CRecordingSink::WaitForFrames(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_lock);
  // wait_for with a predicate returns the predicate's last value, so it returns true at once when
  // n frames have already arrived.
  return m_arrived.wait_for(lock, timeout, [&] { return m_frames.size() >= n; });
}

size_t CRecordingSink::FrameCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_frames.size();
}

std::vector<BYTE> CRecordingSink::Frame(size_t index) {
  std::lock_guard<std::mutex> lock(m_lock);
  // at() throws std::out_of_range for an index past the frames received.
  return m_frames.at(index);
}

std::vector<BYTE> CRecordingSink::LastFrame() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Gives an empty vector when no frame has arrived yet.
  return m_frames.empty() ? std::vector<BYTE>() : m_frames.back();
}

std::vector<REFERENCE_TIME> CRecordingSink::StartTimes() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_startTimes;
}

CMediaType CRecordingSink::ConnectionType() { return m_pInput->CurrentMediaType(); }

CComPtr<IGraphBuilder> MakeGraph() {
  CComPtr<IGraphBuilder> pGraph;
  const HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&pGraph));
  // ADD_FAILURE does not stop the test. The null pointer is returned for the caller to check.
  if (FAILED(hr)) ADD_FAILURE() << "no filter graph: " << std::hex << hr;
  return pGraph;
}

std::u16string FilterName(IBaseFilter* pFilter) {
  FILTER_INFO info{};
  // A failed query gives an empty name. On success, QueryFilterInfo returns a graph reference,
  // released before the name is copied out.
  if (FAILED(pFilter->QueryFilterInfo(&info))) return std::u16string();
  if (info.pGraph != nullptr) info.pGraph->Release();
  return info.achName;
}

std::vector<CComPtr<IBaseFilter>> GraphFilters(IFilterGraph* pGraph) {
  std::vector<CComPtr<IBaseFilter>> filters;
  CComPtr<IEnumFilters> pEnum;
  if (FAILED(pGraph->EnumFilters(&pEnum))) return filters;
  IBaseFilter* pFilter = nullptr;
  // Fetches one filter at a time until Next stops returning S_OK. The CComPtr keeps its own
  // reference, so the one Next handed out is released.
  while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
    filters.emplace_back(pFilter);
    pFilter->Release();
  }
  return filters;
}

CComPtr<IPin> Peer(IPin* pPin) {
  CComPtr<IPin> pPeer;
  // ConnectedTo fails on a pin that is not connected, which gives null here.
  if (FAILED(pPin->ConnectedTo(&pPeer))) return nullptr;
  return pPeer;
}
