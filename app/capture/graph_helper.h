// CGraphHelper: the filter and pin work of the capture graph manager on one filter
// graph: adding a filter by class, finding pins by direction, name, connection state,
// category or media type, connecting two filters, disconnecting, and emptying the
// graph but for the filters the manager keeps.
#pragma once

#include <qlmedia/filter_graph.h>

// Connection-state filter of CGraphHelper::GetPin.
constexpr int PINSTATE_ANY = 0;
constexpr int PINSTATE_CONNECTED = 1;
constexpr int PINSTATE_UNCONNECTED = 2;

class CGraphHelper {
 public:
  // The graph is not owned: no reference is added or released.
  explicit CGraphHelper(IGraphBuilder* pGraph);
  virtual ~CGraphHelper();

  HRESULT AddFilterByCLSID(REFCLSID clsid, IBaseFilter** ppFilter, LPCWSTR pName);
  HRESULT GetPin(IBaseFilter* pFilter, IPin** ppPin, PIN_DIRECTION dir, LPCWSTR pName, BOOL bExact, int nState);
  HRESULT FindPinByCategory(IBaseFilter* pFilter, IPin** ppPin, REFGUID category, BOOL bUnconnectedOnly);
  HRESULT FindPinByCategoryAndType(IBaseFilter* pFilter, IPin** ppPin, REFGUID category, REFGUID majortype,
                                   BOOL bUnconnectedOnly);
  HRESULT GetPinByMediaType(IBaseFilter* pFilter, IPin** ppPin, PIN_DIRECTION dir, REFGUID majortype, REFGUID subtype,
                            BOOL bUnconnectedOnly);
  HRESULT ConnectFilters(IBaseFilter* pUpstream, const AM_MEDIA_TYPE* pmtUpstream, IBaseFilter* pDownstream,
                         const AM_MEDIA_TYPE* pmtDownstream, BOOL bDirect);
  HRESULT DisconnectPin(IPin* pPin);
  HRESULT DisconnectAllPins(IBaseFilter* pFilter);
  HRESULT RemoveFilter(IBaseFilter** ppFilter);
  HRESULT RemoveAllExcept();

 private:
  // Calls test(pin) for each pin of the filter in order until it answers other than
  // S_FALSE: S_OK hands that pin out, a failure ends the search with it. E_FAIL when
  // no pin is taken or the pins cannot be enumerated.
  template <class Test>
  HRESULT FindPin(IBaseFilter* pFilter, IPin** ppPin, Test test);

  IGraphBuilder* const m_pGraph;
};
