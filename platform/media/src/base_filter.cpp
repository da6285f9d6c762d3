/*
 * Shared filter state machine. Stop, Pause and Run move m_State between Stopped, Paused and
 * Running under m_csFilter. Connected pins are activated on leaving Stopped and deactivated on
 * returning to it. Pins come from the subclass's GetPinCount and GetPin, and graph membership and
 * name are kept for QueryFilterInfo.
 */
#include <qlmedia/base_filter.h>

#include <qlmedia/enumerators.h>

#include <vector>

CBaseFilter::CBaseFilter(LPUNKNOWN pUnk, REFCLSID clsid) : CComUnknown(pUnk), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IBaseFilter)) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClassID) {
  if (pClassID == nullptr) return E_POINTER;
  *pClassID = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  HRESULT hr = S_OK;
  // Every connected pin is made inactive even after one fails; the first failure is returned, and
  // the state becomes Stopped regardless.
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pPin = GetPin(i);
      if (pPin->IsConnected()) {
        const HRESULT hrPin = pPin->Inactive();
        if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
      }
    }
  }
  m_State = State_Stopped;
  return hr;
}

HRESULT CBaseFilter::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pPin = GetPin(i);
      if (!pPin->IsConnected()) continue;
      const HRESULT hr = pPin->Active();
      // On failure the pins already activated are deactivated and the state stays Stopped. For
      // example, if pin 2 fails, pins 0 and 1 are made inactive.
      if (FAILED(hr)) {
        for (int j = 0; j < i; ++j) {
          if (GetPin(j)->IsConnected()) GetPin(j)->Inactive();
        }
        return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // Run from Stopped goes through Pause first, so pins are activated before the state becomes
  // Running.
  if (m_State == State_Stopped) {
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  m_tStart = tStart;
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* pState) {
  if (pState == nullptr) return E_POINTER;
  *pState = m_State;
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  std::vector<IPin*> pins;
  {
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    // The pins are gathered under the lock and the enumerator is built from that copy outside it.
    for (int i = 0; i < GetPinCount(); ++i) pins.push_back(GetPin(i));
  }
  *ppEnum = new CEnumPins(std::move(pins));
  (*ppEnum)->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // The name is cut to MAX_FILTER_NAME - 1 characters to leave room for the terminating zero.
  const size_t n = m_Name.size() < size_t(MAX_FILTER_NAME - 1) ? m_Name.size() : size_t(MAX_FILTER_NAME - 1);
  m_Name.copy(pInfo->achName, n);
  pInfo->achName[n] = 0;
  pInfo->pGraph = m_pGraph;
  if (m_pGraph != nullptr) m_pGraph->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  m_pGraph = pGraph;
  // Leaving the graph (null pGraph) clears the name.
  m_Name = pGraph != nullptr && pName != nullptr ? pName : u"";
  return S_OK;
}
