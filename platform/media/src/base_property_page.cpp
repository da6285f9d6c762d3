/*
 * Implements IPropertyPage on top of a dialog template. SetPageSite and SetObjects keep the site
 * and the single object being edited, Activate and Deactivate create and destroy the page window,
 * and Apply saves the changes. Subclasses fill in the On... hooks, which by default succeed and do
 * nothing; OnReceiveMessage sees every window message before the dialog does.
 */
#include "qlmedia/base_property_page.h"

#include <qlafx/cdialog.h>
#include <qlcom/com.h>

#include <cstring>

// The page's window: a child dialog from the page's template whose messages go to the
// page's OnReceiveMessage first.
class CBasePropertyPage::CPageWindow final : public CDialog {
 public:
  explicit CPageWindow(CBasePropertyPage* pPage) : m_pPage(pPage) {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // A nonzero result from OnReceiveMessage is taken as the handled result, and zero passes the
    // message on to the dialog.
    if (const INT_PTR handled = m_pPage->OnReceiveMessage(m_hWnd, message, wParam, lParam)) return handled;
    return CDialog::WindowProc(message, wParam, lParam);
  }
  // Keys belong to the frame's dialog: Enter and Escape are its OK and Cancel.
  BOOL PreTranslateMessage(MSG*) override { return FALSE; }
  // The window may go with its parent before Deactivate.
  void PostNcDestroy() override { m_pPage->m_hwnd = nullptr; }

 private:
  CBasePropertyPage* const m_pPage;
};

CBasePropertyPage::CBasePropertyPage(LPUNKNOWN pUnk, int DialogId, LPCSTR pszTitle)
    : CComUnknown(pUnk), m_DialogId(DialogId), m_Title(pszTitle ? pszTitle : "") {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_pWindow) m_pWindow->DestroyWindow();
  if (m_pPageSite) m_pPageSite->Release();
}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* pPageSite) {
  if (pPageSite) {
    // A site can be set only when none is held and cleared only when one is, so the two calls must
    // alternate.
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = pPageSite;
    m_pPageSite->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

HRESULT CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) {
  // Zero objects detaches the page, and only one object at a time is supported. An object that is
  // already set is disconnected before the next one, and m_bObjectSet becomes true only after
  // OnConnect succeeds.
  if (cObjects == 0) {
    m_bDirty = FALSE;
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  if (cObjects != 1) return E_INVALIDARG;
  if (!ppUnk || !*ppUnk) return E_POINTER;
  if (m_bObjectSet) {
    m_bObjectSet = FALSE;
    OnDisconnect();
  }
  m_bDirty = FALSE;
  const HRESULT hr = OnConnect(*ppUnk);
  m_bObjectSet = SUCCEEDED(hr);
  return hr;
}

HRESULT CBasePropertyPage::Activate(HWND hWndParent, LPCRECT pRect, BOOL) {
  if (!pRect) return E_POINTER;
  if (m_pWindow) return E_UNEXPECTED;
  auto window = std::make_unique<CPageWindow>(this);
  // Only the position of pRect is used, so the window keeps its template size. It stays hidden
  // until Show.
  if (!window->Create(static_cast<UINT>(m_DialogId), CWnd::FromHandle(hWndParent)) || !window->m_hWnd) return E_FAIL;
  m_pWindow = std::move(window);
  m_hwnd = m_pWindow->m_hWnd;
  ::ShowWindow(m_hwnd, SW_HIDE);
  ::SetWindowPos(m_hwnd, nullptr, pRect->left, pRect->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const HRESULT hr = OnActivate();
  // A failed OnActivate leaves no window behind, so Activate can be called again.
  if (FAILED(hr)) {
    m_pWindow->DestroyWindow();
    m_pWindow.reset();
    m_hwnd = nullptr;
  }
  return hr;
}

HRESULT CBasePropertyPage::Deactivate() {
  if (!m_pWindow) return E_UNEXPECTED;
  const HRESULT hr = OnDeactivate();
  m_pWindow->DestroyWindow();
  m_pWindow.reset();
  m_hwnd = nullptr;
  return hr;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo) {
  if (!pPageInfo) return E_POINTER;
  // The title goes into task memory handed to the caller. The template's size in dialog units is
  // turned into pixels: with base units of 8 by 16, a template of 200 by 100 gives 200*8/4 = 400
  // by 100*16/8 = 200.
  const DialogTemplate* t = FindDialogTemplate(static_cast<UINT>(m_DialogId));
  if (!t) return E_UNEXPECTED;
  auto* title = static_cast<LPSTR>(CoTaskMemAlloc(m_Title.size() + 1));
  if (!title) return E_OUTOFMEMORY;
  std::memcpy(title, m_Title.c_str(), m_Title.size() + 1);
  const SIZE units = GetDialogBaseUnits(*t);
  pPageInfo->pszTitle = title;
  pPageInfo->size = SIZE{MulDiv(t->cx, units.cx, 4), MulDiv(t->cy, units.cy, 8)};
  return S_OK;
}

HRESULT CBasePropertyPage::Show(UINT nCmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  const int command = static_cast<int>(nCmdShow);
  // Only show, show-normal and hide are accepted.
  if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
  ::ShowWindow(m_hwnd, command);
  return S_OK;
}

HRESULT CBasePropertyPage::Apply() {
  const HRESULT hr = OnApplyChanges();
  // The page stays dirty when saving fails.
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}

HRESULT CBasePropertyPage::OnConnect(IUnknown*) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }
INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
