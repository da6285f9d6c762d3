// CBasePropertyPage: the base of property pages. It implements IPropertyPage over a
// dialog template and hands the work to overridables:
//
//   OnConnect(object)   SetObjects(1, object): take what the page needs from the object
//   OnDisconnect()      SetObjects(0, NULL) (and before a new object): let it go; its
//                       result is SetObjects' result
//   OnActivate()        Activate, once the page's window exists: fill the controls
//   OnDeactivate()      Deactivate, before the window is destroyed
//   OnApplyChanges()    Apply: write the controls' values to the object
//   OnReceiveMessage()  every message to the page's window, first; nonzero when it was
//                       handled, else the dialog's own processing follows
//
// A page whose controls the user changed sets m_bDirty and tells its site
// (m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY)); a successful Apply clears it.
// The dialog template must describe a child dialog (WS_CHILD).
#pragma once

#include <qlcom/com_unknown.h>
#include <qlmedia/property_page.h>

#include <memory>
#include <string>

class CBasePropertyPage : public CComUnknown, public IPropertyPage {
 public:
  CBasePropertyPage(LPUNKNOWN pUnk, int DialogId, LPCSTR pszTitle);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPropertyPage
  HRESULT SetPageSite(IPropertyPageSite* pPageSite) override;
  HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) override;
  HRESULT SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
  HRESULT Show(UINT nCmdShow) override;
  HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  HRESULT Apply() override;

  // Overridables; the defaults do nothing and succeed.
  virtual HRESULT OnConnect(IUnknown* pUnknown);
  virtual HRESULT OnDisconnect();
  virtual HRESULT OnActivate();
  virtual HRESULT OnDeactivate();
  virtual HRESULT OnApplyChanges();
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 protected:
  HWND m_hwnd = nullptr;  // the page's window between Activate and Deactivate
  IPropertyPageSite* m_pPageSite = nullptr;
  BOOL m_bDirty = FALSE;
  BOOL m_bObjectSet = FALSE;  // OnConnect succeeded and no OnDisconnect followed
  const int m_DialogId;

 private:
  class CPageWindow;

  const std::string m_Title;
  std::unique_ptr<CPageWindow> m_pWindow;
};
