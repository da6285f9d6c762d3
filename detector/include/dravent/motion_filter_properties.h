// CMotionFilterProperties: the motion filter's property page. It shows zones 0 to 4 of
// the filter's zone table, one row each, and the sampling interval, and sends them back
// through IMotionControl when applied; the sixth zone has no row and is switched off by
// every apply.
#pragma once

#include <common/motion_control.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/base_property_page.h>

class CMotionFilterProperties : public CBasePropertyPage {
 public:
  // The creation function of the page's class factory; NULL with E_OUTOFMEMORY in *phr
  // when the page cannot be made.
  static CComUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CMotionFilterProperties(LPUNKNOWN pUnk);

  void ShowNumber(int nId, LONG nValue);
  // The box's text as an unsigned decimal; 0 when it is no such number.
  UINT ReadNumber(int nId) const;

  CComPtr<IMotionControl> m_pMotion;
};
