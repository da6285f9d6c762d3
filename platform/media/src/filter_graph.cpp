/*
 * Manages a filter graph: it keeps named references to the filters added to it, connects their
 * pins directly or through a converter filter, moves every filter through stop, pause and run, and
 * passes events and position changes along. Graph edits and state changes run under one recursive
 * lock. Pins may be connected or disconnected, and filters removed, only while the graph is
 * stopped. State changes walk the filters downstream-first, so each filter changes after
 * everything it feeds; a failure part way stops every filter again. Events go through one
 * CGraphEvents member, and RenderFile hands the whole job to RenderMediaFile.
 */
#include <qlmedia/filter_graph.h>

#include <qlcom/builtin_class.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/graph_errors.h>
#include <qlmedia/media_events.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/video_converter.h>

#include "graph_events.h"
#include "interface_enum.h"
#include "pin_list.h"
#include "render_file.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

using CEnumFilters = CInterfaceEnum<IEnumFilters, IBaseFilter, IID_IEnumFilters>;

// The converters that Connect may put between two pins, in the order it tries them.
struct ConverterClass {
  // Class id given to CoCreateInstance when the converter is tried.
  const CLSID* pClsid;
  // Name given to AddFilter; it is numbered if already taken.
  const WCHAR* pName;
};
// One converter is listed. Array order is the order ConnectThroughConverter tries them in.
const ConverterClass kConverters[] = {{&CLSID_VideoConverter, u"Video Converter"}};

// Used when AddFilter gets a null or empty name.
constexpr WCHAR kDefaultName[] = u"Filter";
// Highest suffix number; the suffix is always written as four digits, 0001 to 9999.
constexpr int kMaxNumberedNames = 9999;

class CFilterGraph final : public CComUnknown,
                           public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEventEx,
                           public IMediaEventSink,
                           public IMediaPosition {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CFilterGraph(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Both IIDs are answered with the same IGraphBuilder pointer.
    if (IsEqualGUID(riid, IID_IFilterGraph) || IsEqualGUID(riid, IID_IGraphBuilder)) {
      return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
    }
    if (IsEqualGUID(riid, IID_IMediaControl)) return GetInterface(static_cast<IMediaControl*>(this), ppv);
    if (IsEqualGUID(riid, IID_IMediaEventEx)) return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
    if (IsEqualGUID(riid, IID_IMediaEventSink)) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    if (IsEqualGUID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  HRESULT RemoveFilter(IBaseFilter* pFilter) override;
  HRESULT EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect(IPin* ppin) override;
  HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override;
  HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) override { return RenderMediaFile(this, lpcwstrFile); }

  HRESULT Run() override { return ChangeState(State_Running); }
  HRESULT Pause() override { return ChangeState(State_Paused); }
  HRESULT Stop() override;
  HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;

  HRESULT GetEvent(long* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, long msTimeout) override {
    return m_events.GetEvent(lEventCode, lParam1, lParam2, msTimeout);
  }
  // Nothing is allocated for event parameters here, so there is nothing to free.
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT SetNotifyWindow(OAHWND hwnd, long lMsg, LONG_PTR lInstanceData) override {
    m_events.SetNotifyWindow(reinterpret_cast<HWND>(hwnd), UINT(lMsg), lInstanceData);
    return S_OK;
  }
  // Filters report events through IMediaEventSink; they reach the same m_events object that
  // GetEvent reads.
  HRESULT Notify(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override {
    m_events.Notify(EventCode, EventParam1, EventParam2);
    return S_OK;
  }
  HRESULT put_CurrentPosition(REFTIME llTime) override;

 private:
  struct Entry {
    IBaseFilter* pFilter;  // a reference
    // Unique within the graph, as produced by UniqueName.
    std::u16string name;
  };

  explicit CFilterGraph(LPUNKNOWN pUnkOuter) : CComUnknown(pUnkOuter) {}
  ~CFilterGraph() override;

  bool Contains(IBaseFilter* pFilter) const;
  bool NameInUse(const std::u16string& name) const;
  // A free name built from pName, numbered when pName itself is taken (*pbNumbered);
  // empty when even the numbered ones are all taken.
  std::u16string UniqueName(LPCWSTR pName, bool* pbNumbered) const;
  HRESULT CheckConnection(IPin* ppinOut, IPin* ppinIn) const;
  HRESULT ConnectThroughConverter(IPin* ppinOut, IPin* ppinIn);
  std::vector<IBaseFilter*> DownstreamFirst() const;
  HRESULT ChangeState(FILTER_STATE target);
  HRESULT StopFilters();

  mutable std::recursive_mutex m_lock;
  std::vector<Entry> m_filters;
  // Set only once every filter has accepted a change, or after a stop.
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  CGraphEvents m_events;
};

// Stops the filters, then detaches each one and drops the reference AddFilter took. No lock is
// taken, since nothing else may use a graph being destroyed.
CFilterGraph::~CFilterGraph() {
  StopFilters();
  for (Entry& entry : m_filters) {
    DisconnectFilter(entry.pFilter);
    entry.pFilter->JoinFilterGraph(nullptr, nullptr);
    entry.pFilter->Release();
  }
}

bool CFilterGraph::Contains(IBaseFilter* pFilter) const {
  return std::any_of(m_filters.begin(), m_filters.end(), [pFilter](const Entry& e) { return e.pFilter == pFilter; });
}

bool CFilterGraph::NameInUse(const std::u16string& name) const {
  return std::any_of(m_filters.begin(), m_filters.end(), [&name](const Entry& e) { return e.name == name; });
}

// The name is cut to MAX_FILTER_NAME - 1 characters so the terminator fits. On a clash it is cut
// further to leave room for " NNNN" and numbered upward: with "Source" and "Source 0001" taken,
// the result is "Source 0002". After 9999 misses it is empty.
std::u16string CFilterGraph::UniqueName(LPCWSTR pName, bool* pbNumbered) const {
  *pbNumbered = false;
  std::u16string base = pName != nullptr && pName[0] != 0 ? pName : kDefaultName;
  base.resize(std::min<size_t>(base.size(), MAX_FILTER_NAME - 1));
  if (!NameInUse(base)) return base;
  *pbNumbered = true;
  constexpr size_t kSuffix = 5;  // " 0001"
  base.resize(std::min<size_t>(base.size(), MAX_FILTER_NAME - 1 - kSuffix));
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    std::u16string name = base + u' ';
    // Digits run from thousands down. For n = 42, the divisors 1000, 100, 10 and 1 give 0, 0, 4
    // and 2, producing "0042".
    for (int digit = 1000; digit > 0; digit /= 10) name += static_cast<WCHAR>(u'0' + n / digit % 10);
    if (!NameInUse(name)) return name;
  }
  return std::u16string();
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (pFilter == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The same filter cannot be added twice, even under another name.
  if (Contains(pFilter)) return E_INVALIDARG;
  bool bNumbered = false;
  const std::u16string name = UniqueName(pName, &bNumbered);
  if (name.empty()) return E_FAIL;
  // The filter learns its graph and name first. The entry and reference are kept only if it
  // accepts, so a refusal leaves the graph unchanged.
  const HRESULT hr = pFilter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), name.c_str());
  if (FAILED(hr)) return hr;
  pFilter->AddRef();
  m_filters.push_back({pFilter, name});
  // A success code that tells the caller the name was numbered.
  return bNumbered ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (pFilter == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const auto found =
      std::find_if(m_filters.begin(), m_filters.end(), [pFilter](const Entry& e) { return e.pFilter == pFilter; });
  if (found == m_filters.end()) return VFW_E_NOT_FOUND;
  // The lookup comes before the state check, so an unknown filter gives VFW_E_NOT_FOUND even while
  // the graph runs.
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  // The entry goes first, then links and graph membership. The final Release drops the reference
  // AddFilter took, which may be the last one.
  m_filters.erase(found);
  DisconnectFilter(pFilter);
  pFilter->JoinFilterGraph(nullptr, nullptr);
  pFilter->Release();
  return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  // Pointers are copied under the lock, so the enumerator holds a snapshot that later adds and
  // removes do not change.
  std::vector<IBaseFilter*> filters;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (const Entry& entry : m_filters) filters.push_back(entry.pFilter);
  }
  *ppEnum = new CEnumFilters(std::move(filters));
  (*ppEnum)->AddRef();
  return S_OK;
}

HRESULT CFilterGraph::CheckConnection(IPin* ppinOut, IPin* ppinIn) const {
  if (ppinOut == nullptr || ppinIn == nullptr) return E_POINTER;
  // The order of checks decides the error: state first, then graph membership of both owning
  // filters, then pin directions.
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  const CComPtr<IBaseFilter> pFrom = FilterOfPin(ppinOut);
  const CComPtr<IBaseFilter> pTo = FilterOfPin(ppinIn);
  if (!Contains(pFrom) || !Contains(pTo)) return VFW_E_NOT_IN_GRAPH;
  if (DirectionOf(ppinOut) != PINDIR_OUTPUT || DirectionOf(ppinIn) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  return S_OK;
}

HRESULT CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const HRESULT hr = CheckConnection(ppinOut, ppinIn);
  if (FAILED(hr)) return hr;
  return ppinOut->Connect(ppinIn, pmt);
}

HRESULT CFilterGraph::Disconnect(IPin* ppin) {
  if (ppin == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  return ppin->Disconnect();
}

HRESULT CFilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const HRESULT hr = CheckConnection(ppinOut, ppinIn);
  if (FAILED(hr)) return hr;
  // Connect only joins free pins; ConnectDirect leaves that check to the pins themselves.
  if (PeerOf(ppinOut) || PeerOf(ppinIn)) return VFW_E_ALREADY_CONNECTED;
  // A direct connection with no type preference is tried first; the converter is the fallback.
  if (SUCCEEDED(ppinOut->Connect(ppinIn, nullptr))) return S_OK;
  return ConnectThroughConverter(ppinOut, ppinIn);
}

HRESULT CFilterGraph::ConnectThroughConverter(IPin* ppinOut, IPin* ppinIn) {
  for (const ConverterClass& converter : kConverters) {
    CComPtr<IBaseFilter> pConverter;
    if (FAILED(CoCreateInstance(*converter.pClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&pConverter)))) {
      continue;
    }
    // Re-entering AddFilter is fine because the lock is recursive. A clash with an earlier
    // converter's name only numbers it.
    if (FAILED(AddFilter(pConverter, converter.pName))) continue;
    const CComPtr<IPin> pIn = FirstPin(pConverter, PINDIR_INPUT, true);
    const CComPtr<IPin> pOut = FirstPin(pConverter, PINDIR_OUTPUT, true);
    // Both links must succeed. Short-circuiting skips the second when the first fails.
    if (pIn && pOut && SUCCEEDED(ppinOut->Connect(pIn, nullptr)) && SUCCEEDED(pOut->Connect(ppinIn, nullptr))) {
      return S_OK;
    }
    // The graph is known to be stopped here, so RemoveFilter goes through, undoes a half-made link
    // and drops the converter before the next class is tried.
    RemoveFilter(pConverter);
  }
  // Returned when every listed converter failed, or when none could be created or added.
  return VFW_E_CANNOT_CONNECT;
}

// Example: A feeds B, which feeds C, gives the order C, B, A. visited keeps each filter to one
// entry even when several paths reach it, and peers outside the graph are not followed.
std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() const {
  std::vector<IBaseFilter*> order;
  std::set<IBaseFilter*> visited;
  // Post-order over the downstream links: a filter follows everything it feeds.
  auto visit = [&](auto&& self, IBaseFilter* pFilter) -> void {
    if (!visited.insert(pFilter).second) return;
    for (const CComPtr<IPin>& pPin : PinsOf(pFilter)) {
      if (DirectionOf(pPin) != PINDIR_OUTPUT) continue;
      const CComPtr<IPin> pPeer = PeerOf(pPin);
      if (!pPeer) continue;
      const CComPtr<IBaseFilter> pNext = FilterOfPin(pPeer);
      if (Contains(pNext)) self(self, pNext.p());
    }
    order.push_back(pFilter);
  };
  // Every entry is a starting point, so unconnected filters are included too.
  for (const Entry& entry : m_filters) visit(visit, entry.pFilter);
  return order;
}

HRESULT CFilterGraph::ChangeState(FILTER_STATE target) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_State == target) return S_OK;
  // Going from stopped to running passes through paused first. The recursive call re-enters the
  // lock.
  if (target == State_Running && m_State == State_Stopped) {
    const HRESULT hr = ChangeState(State_Paused);
    if (FAILED(hr)) return hr;
  }
  HRESULT hrResult = S_OK;
  for (IBaseFilter* pFilter : DownstreamFirst()) {
    // Run gets a start time of 0.
    const HRESULT hr = target == State_Running ? pFilter->Run(0) : pFilter->Pause();
    if (FAILED(hr)) {
      // Any failure stops every filter, including those already changed, leaves the graph Stopped
      // and returns the filter's error.
      StopFilters();
      return hr;
    }
    // The first success code other than S_OK is kept and returned once all filters have changed.
    if (hrResult == S_OK) hrResult = hr;
  }
  m_State = target;
  return hrResult;
}

// Every filter gets Stop even after one fails, and the first failure is returned. The graph is
// marked Stopped either way.
HRESULT CFilterGraph::StopFilters() {
  HRESULT hrResult = S_OK;
  for (IBaseFilter* pFilter : DownstreamFirst()) {
    const HRESULT hr = pFilter->Stop();
    if (FAILED(hr) && SUCCEEDED(hrResult)) hrResult = hr;
  }
  m_State = State_Stopped;
  return hrResult;
}

HRESULT CFilterGraph::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const HRESULT hr = StopFilters();
  // The filters' threads have ended, so no completion of the stopped run can follow.
  m_events.DiscardCompletions();
  return hr;
}

// Each filter is asked with the timeout, where a negative value means wait without limit, and the
// first non-S_OK answer is returned. The state reported is the graph's own recorded one, not the
// filters'.
HRESULT CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  if (pfs == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HRESULT hrResult = S_OK;
  for (const Entry& entry : m_filters) {
    FILTER_STATE state = State_Stopped;
    const HRESULT hr = entry.pFilter->GetState(msTimeout < 0 ? INFINITE : DWORD(msTimeout), &state);
    if (hr != S_OK && hrResult == S_OK) hrResult = hr;
  }
  *pfs = m_State;
  return hrResult;
}

// The position goes to each filter offering IMediaPosition, and E_NOTIMPL is returned when none
// does. The first answer replaces E_NOTIMPL, and after that only failures replace the result:
// S_OK, E_FAIL, S_OK returns E_FAIL, while S_FALSE, S_OK returns S_FALSE.
HRESULT CFilterGraph::put_CurrentPosition(REFTIME llTime) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HRESULT hrResult = E_NOTIMPL;
  for (const Entry& entry : m_filters) {
    CComPtr<IMediaPosition> pPosition;
    if (FAILED(entry.pFilter->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&pPosition)))) continue;
    const HRESULT hr = pPosition->put_CurrentPosition(llTime);
    if (hrResult == E_NOTIMPL || FAILED(hr)) hrResult = hr;
  }
  return hrResult;
}

// Makes CreateInstance reachable under CLSID_FilterGraph from static initialization on.
const CBuiltinClass g_filterGraphClass(CLSID_FilterGraph, &CFilterGraph::CreateInstance);

}  // namespace
