// The base of every filter: its state (stopped, paused, running), its pins as the
// derived filter lists them, its class identifier, and its name and graph as the graph
// gives them when it adds the filter.
//
// Pause from stopped activates every connected pin (allocators are committed), Stop
// deactivates them; a source starts its streaming thread in its pins' Active and ends
// it in Inactive. State changes and connections are serialised by the filter lock.
#pragma once

#include <qlmedia/base_pin.h>

#include <atomic>
#include <mutex>
#include <string>

class CBaseFilter : public CComUnknown, public IBaseFilter {
 public:
  CBaseFilter(LPUNKNOWN pUnk, REFCLSID clsid);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;
  HRESULT EnumPins(IEnumPins** ppEnum) override;
  HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

  // The filter's pins, numbered from 0; the filter owns them.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;

  BOOL IsStopped() const { return m_State == State_Stopped; }
  BOOL IsActive() const { return m_State != State_Stopped; }
  IFilterGraph* GetFilterGraph() const { return m_pGraph; }

 protected:
  // Guards state, connection and the pins' set-up; pins share it.
  std::recursive_mutex m_csFilter;
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  REFERENCE_TIME m_tStart = 0;

 private:
  const CLSID m_clsid;
  IFilterGraph* m_pGraph = nullptr;  // no reference: the graph owns the filter
  std::u16string m_Name;
};
