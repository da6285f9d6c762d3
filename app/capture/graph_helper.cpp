/*
 * Wraps one filter graph for the capture code. Every pin search goes through FindPin, which walks
 * a filter's pins in enumeration order and lets a test accept a pin, skip it or stop the search.
 * The file-local helpers supply those tests: direction, connection, name, property-set category
 * and media type. ConnectFilters picks its two pins with GetPinByMediaType, and RemoveAllExcept
 * first lists the filters to remove by name, then removes each one through RemoveFilter and
 * DisconnectAllPins.
 */
#include "graph_helper.h"

#include <qlcom/com.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/pin_category.h>
#include <qlwin/codepage.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// The names of the filters that RemoveAllExcept keeps, compared exactly.
const char* const kKeptFilters[] = {"Tessaro Motion Detector", "SampleGrab", "Video Mixing Renderer"};

// A pin counts as connected only when ConnectedTo succeeds and gives a peer.
bool IsConnected(IPin* pPin) {
  CComPtr<IPin> pPeer;
  return SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer;
}

// A failed query reports the pin as an input.
PIN_DIRECTION DirectionOf(IPin* pPin) {
  PIN_DIRECTION dir = PINDIR_INPUT;
  pPin->QueryDirection(&dir);
  return dir;
}

// Empty when the pin cannot be queried; the filter reference that QueryPinInfo adds is released at
// once.
std::u16string PinName(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info))) return std::u16string();
  if (info.pFilter != nullptr) info.pFilter->Release();
  return info.achName;
}

// Case-insensitive, character by character through towlower; strings of different lengths never
// match.
bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i]))) return false;
  }
  return true;
}

// The pin's category; false when the pin has none it can tell.
bool PinCategory(IPin* pPin, GUID* pCategory) {
  CComPtr<IKsPropertySet> pProperties;
  if (FAILED(pPin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&pProperties)))) return false;
  DWORD cbReturned = 0;
  return SUCCEEDED(
      pProperties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, pCategory, sizeof(GUID), &cbReturned));
}

bool HasCategory(IPin* pPin, REFGUID category) {
  GUID pinCategory = GUID_NULL;
  return PinCategory(pPin, &pinCategory) && IsEqualGUID(pinCategory, category);
}

// GUID_NULL as the wanted GUID matches anything: wanting (MEDIATYPE_Video, GUID_NULL) takes any
// video subtype.
bool Matches(REFGUID wanted, REFGUID offered) { return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(wanted, offered); }

// One of the pin's enumerated types has the major type and subtype.
bool EnumeratesType(IPin* pPin, REFGUID majortype, REFGUID subtype) {
  CComPtr<IEnumMediaTypes> pEnum;
  if (FAILED(pPin->EnumMediaTypes(&pEnum)) || !pEnum) return false;
  bool bFound = false;
  AM_MEDIA_TYPE* pmt = nullptr;
  // Stops at the first match; every type taken from the enumerator is freed.
  while (!bFound && pEnum->Next(1, &pmt, nullptr) == S_OK) {
    bFound = Matches(majortype, pmt->majortype) && Matches(subtype, pmt->subtype);
    DeleteMediaType(pmt);
  }
  return bFound;
}

// The filter's name in the ANSI code page, as it was read into a 260-byte buffer;
// false when it cannot be read.
bool FilterNameAnsi(IBaseFilter* pFilter, std::string* pName) {
  FILTER_INFO info{};
  if (FAILED(pFilter->QueryFilterInfo(&info))) return false;
  if (info.pGraph != nullptr) info.pGraph->Release();
  char name[MAX_PATH] = {};
  // A name that cannot be converted counts as unreadable, and RemoveAllExcept then removes that
  // filter.
  if (WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, sizeof name, nullptr, nullptr) == 0) return false;
  *pName = name;
  return true;
}

}  // namespace

CGraphHelper::CGraphHelper(IGraphBuilder* pGraph) : m_pGraph(pGraph) {}

CGraphHelper::~CGraphHelper() = default;

template <class Test>
HRESULT CGraphHelper::FindPin(IBaseFilter* pFilter, IPin** ppPin, Test test) {
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return E_FAIL;
  CComPtr<IPin> pPin;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    const HRESULT verdict = test(pPin.p());
    if (verdict == S_OK) {
      *ppPin = pPin.Detach();
      return S_OK;
    }
    if (FAILED(verdict)) return verdict;
  }
  return E_FAIL;
}

HRESULT CGraphHelper::AddFilterByCLSID(REFCLSID clsid, IBaseFilter** ppFilter, LPCWSTR pName) {
  if (m_pGraph == nullptr || ppFilter == nullptr) return E_INVALIDARG;
  *ppFilter = nullptr;
  // On success the caller owns the reference CoCreateInstance returned; if the graph refuses the
  // filter, it is released and *ppFilter stays null.
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
  if (FAILED(hr)) return hr;
  hr = m_pGraph->AddFilter(*ppFilter, pName);
  if (FAILED(hr)) {
    (*ppFilter)->Release();
    *ppFilter = nullptr;
  }
  return hr;
}

HRESULT CGraphHelper::GetPin(IBaseFilter* pFilter, IPin** ppPin, PIN_DIRECTION dir, LPCWSTR pName, BOOL bExact,
                             int nState) {
  if (m_pGraph == nullptr || pFilter == nullptr || ppPin == nullptr) return E_INVALIDARG;
  *ppPin = nullptr;
  return FindPin(pFilter, ppPin, [&](IPin* pPin) {
    if (DirectionOf(pPin) != dir) return S_FALSE;
    // PINSTATE_ANY, or any other value, skips the connection test.
    if ((nState == PINSTATE_CONNECTED && !IsConnected(pPin)) || (nState == PINSTATE_UNCONNECTED && IsConnected(pPin))) {
      return S_FALSE;
    }
    if (pName == nullptr) return S_OK;
    const std::u16string name = PinName(pPin);
    // bExact compares whole names ignoring case; otherwise the name need only contain pName, case
    // included: "Capture" finds "Video Capture" but not "capture".
    const bool bMatch = bExact ? EqualsIgnoringCase(name, pName) : name.find(pName) != std::u16string::npos;
    return bMatch ? S_OK : S_FALSE;
  });
}

HRESULT CGraphHelper::FindPinByCategory(IBaseFilter* pFilter, IPin** ppPin, REFGUID category, BOOL bUnconnectedOnly) {
  if (m_pGraph == nullptr || pFilter == nullptr || ppPin == nullptr) return E_INVALIDARG;
  *ppPin = nullptr;
  return FindPin(pFilter, ppPin, [&](IPin* pPin) {
    // There is no direction test: the first pin with the category is taken, input or output.
    if (bUnconnectedOnly && IsConnected(pPin)) return S_FALSE;
    return HasCategory(pPin, category) ? S_OK : S_FALSE;
  });
}

HRESULT CGraphHelper::FindPinByCategoryAndType(IBaseFilter* pFilter, IPin** ppPin, REFGUID category, REFGUID majortype,
                                               BOOL bUnconnectedOnly) {
  if (m_pGraph == nullptr || pFilter == nullptr || ppPin == nullptr) return E_INVALIDARG;
  *ppPin = nullptr;
  return FindPin(pFilter, ppPin, [&](IPin* pPin) {
    if (bUnconnectedOnly && IsConnected(pPin)) return S_FALSE;
    if (!HasCategory(pPin, category)) return S_FALSE;
    // Only the first type the pin offers counts; a pin that offers none ends the search.
    CComPtr<IEnumMediaTypes> pEnum;
    if (FAILED(pPin->EnumMediaTypes(&pEnum)) || !pEnum) return E_FAIL;
    AM_MEDIA_TYPE* pmt = nullptr;
    if (pEnum->Next(1, &pmt, nullptr) != S_OK) return E_FAIL;
    const bool bMatch = IsEqualGUID(pmt->majortype, majortype);
    DeleteMediaType(pmt);
    return bMatch ? S_OK : S_FALSE;
  });
}

HRESULT CGraphHelper::GetPinByMediaType(IBaseFilter* pFilter, IPin** ppPin, PIN_DIRECTION dir, REFGUID majortype,
                                        REFGUID subtype, BOOL bUnconnectedOnly) {
  if (m_pGraph == nullptr || pFilter == nullptr || ppPin == nullptr) return E_INVALIDARG;
  *ppPin = nullptr;
  AM_MEDIA_TYPE wanted{};
  wanted.majortype = majortype;
  wanted.subtype = subtype;
  // Only the major type and subtype are asked for; the type carries no format block.
  wanted.formattype = FORMAT_None;
  return FindPin(pFilter, ppPin, [&](IPin* pPin) {
    if (DirectionOf(pPin) != dir || (bUnconnectedOnly && IsConnected(pPin))) return S_FALSE;
    // Outputs are judged by the types they enumerate, with GUID_NULL as a wildcard; inputs by
    // QueryAccept on the bare type, where a GUID_NULL goes to the pin as it is.
    if (dir == PINDIR_OUTPUT) return EnumeratesType(pPin, majortype, subtype) ? S_OK : S_FALSE;
    return pPin->QueryAccept(&wanted) == S_OK ? S_OK : S_FALSE;
  });
}

HRESULT CGraphHelper::ConnectFilters(IBaseFilter* pUpstream, const AM_MEDIA_TYPE* pmtUpstream, IBaseFilter* pDownstream,
                                     const AM_MEDIA_TYPE* pmtDownstream, BOOL bDirect) {
  if (m_pGraph == nullptr || pUpstream == nullptr || pmtUpstream == nullptr || pDownstream == nullptr ||
      pmtDownstream == nullptr) {
    return E_INVALIDARG;
  }
  CComPtr<IPin> pOut;
  // Only the major type and subtype of each given type pick the pins; the first unconnected match
  // on each side is used.
  HRESULT hr = GetPinByMediaType(pUpstream, &pOut, PINDIR_OUTPUT, pmtUpstream->majortype, pmtUpstream->subtype, TRUE);
  if (FAILED(hr)) return hr;
  CComPtr<IPin> pIn;
  hr = GetPinByMediaType(pDownstream, &pIn, PINDIR_INPUT, pmtDownstream->majortype, pmtDownstream->subtype, TRUE);
  if (FAILED(hr)) return hr;
  // ConnectDirect joins exactly these two pins with no type given; Connect lets the graph insert
  // intermediate filters.
  return bDirect ? m_pGraph->ConnectDirect(pOut, pIn, nullptr) : m_pGraph->Connect(pOut, pIn);
}

HRESULT CGraphHelper::DisconnectPin(IPin* pPin) {
  if (m_pGraph == nullptr || pPin == nullptr) return E_INVALIDARG;
  CComPtr<IPin> pPeer;
  // An unconnected pin gives E_FAIL, which DisconnectAllPins reads as nothing changed.
  if (FAILED(pPin->ConnectedTo(&pPeer)) || !pPeer) return E_FAIL;
  // Both ends are disconnected, this pin first.
  if (FAILED(m_pGraph->Disconnect(pPin))) return E_FAIL;
  return FAILED(m_pGraph->Disconnect(pPeer)) ? E_FAIL : S_OK;
}

HRESULT CGraphHelper::DisconnectAllPins(IBaseFilter* pFilter) {
  if (m_pGraph == nullptr || pFilter == nullptr) return E_INVALIDARG;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return E_FAIL;
  // Each disconnection may change the pins: start again until a pass changes nothing.
  bool bChanged = true;
  while (bChanged) {
    bChanged = false;
    pEnum->Reset();
    CComPtr<IPin> pPin;
    while (!bChanged && pEnum->Next(1, &pPin, nullptr) == S_OK) bChanged = SUCCEEDED(DisconnectPin(pPin));
  }
  // A pin that will not disconnect ends the passes without a failure.
  return S_OK;
}

HRESULT CGraphHelper::RemoveFilter(IBaseFilter** ppFilter) {
  if (m_pGraph == nullptr || ppFilter == nullptr || *ppFilter == nullptr) return E_INVALIDARG;
  // On any failure the filter and the caller's pointer are left as they were; on success the
  // caller's reference is released and the pointer cleared.
  HRESULT hr = DisconnectAllPins(*ppFilter);
  if (FAILED(hr)) return hr;
  hr = m_pGraph->RemoveFilter(*ppFilter);
  if (FAILED(hr)) return hr;
  (*ppFilter)->Release();
  *ppFilter = nullptr;
  return S_OK;
}

HRESULT CGraphHelper::RemoveAllExcept() {
  if (m_pGraph == nullptr) return E_INVALIDARG;
  CComPtr<IEnumFilters> pEnum;
  const HRESULT hrEnum = m_pGraph->EnumFilters(&pEnum);
  if (FAILED(hrEnum)) return hrEnum;
  if (!pEnum) return E_FAIL;
  // Nothing is removed while the enumeration runs.
  std::vector<CComPtr<IBaseFilter>> filtersToRemove;
  CComPtr<IBaseFilter> pFilter;
  while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
    std::string name;
    bool bKept = false;
    if (FilterNameAnsi(pFilter, &name)) {
      for (const char* kept : kKeptFilters) bKept = bKept || name == kept;
    }
    if (!bKept) filtersToRemove.push_back(pFilter);
  }
  HRESULT hr = S_OK;
  for (CComPtr<IBaseFilter>& pListed : filtersToRemove) {
    // Detached so that RemoveFilter's Release, on success, consumes the list's reference.
    IBaseFilter* pRemoved = pListed.Detach();
    hr = RemoveFilter(&pRemoved);
    // A filter that could not be removed stays in the graph; the list's reference goes.
    if (pRemoved != nullptr) pRemoved->Release();
  }
  // The result of the last removal attempted; S_OK when nothing was listed.
  return hr;
}
