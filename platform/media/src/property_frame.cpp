/*
 * Shows a modal property sheet for a set of objects. OleCreatePropertyFrame creates each page by
 * class ID and keeps its title and size, then builds a CPropertyFrame dialog over the shared pages
 * vector. Pages get the site and the objects before the dialog runs and are cut loose after it
 * closes. The frame draws its tabs as push buttons, activates a page only when it is first shown,
 * and enables Apply when a page reports it is dirty.
 */
#include "qlmedia/property_frame.h"

#include <qlafx/cdialog.h>
#include <qlcom/com.h>
#include <qlcom/com_ptr.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The frame's own dialog template; its controls are placed when the pages are known.
constexpr UINT IDD_PROPERTY_FRAME = 0x7FF0;
constexpr int ID_APPLY_NOW = IDC_PROPERTY_FRAME_APPLY;
constexpr int ID_FIRST_TAB = IDC_PROPERTY_FRAME_FIRST_TAB;

// One page of the frame: its size comes from GetPageInfo, and bActivated records whether its
// window exists.
struct FramePage {
  CComPtr<IPropertyPage> pPage;
  std::string title;
  SIZE size{0, 0};
  bool bActivated = false;
};

void RegisterFrameTemplate() {
  static std::once_flag once;
  // The template is registered once per process; its buttons sit at 0, 0 until Layout moves them.
  std::call_once(once, [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.cx = 200;
    t.cy = 100;
    t.items.push_back(DialogItemTemplate{WC_BUTTON, "OK", IDOK, 0, 0, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON});
    t.items.push_back(DialogItemTemplate{WC_BUTTON, "Cancel", IDCANCEL, 0, 0, 50, 14, WS_TABSTOP | BS_PUSHBUTTON});
    t.items.push_back(DialogItemTemplate{WC_BUTTON, "Apply", ID_APPLY_NOW, 0, 0, 50, 14, WS_TABSTOP | BS_PUSHBUTTON});
    RegisterDialogTemplate(IDD_PROPERTY_FRAME, std::move(t));
  });
}

// The frame is the site of its pages. It lives on OleCreatePropertyFrame's stack until
// every page has let the site go, so its references are not counted.
class CPropertyFrame final : public CDialog, public IPropertyPageSite {
 public:
  CPropertyFrame(HWND hwndOwner, POINT origin, std::string title, std::vector<FramePage>& pages)
      : CDialog(IDD_PROPERTY_FRAME, CWnd::FromHandle(hwndOwner)),
        m_hwndOwner(hwndOwner),
        m_origin(origin),
        m_title(std::move(title)),
        m_pages(pages) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
      *ppv = static_cast<IPropertyPageSite*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT OnStatusChange(DWORD dwFlags) override {
    // Any page turning dirty enables Apply; ApplyPages can turn it off again.
    if ((dwFlags & PROPPAGESTATUS_DIRTY) && m_hWnd) ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), TRUE);
    return S_OK;
  }

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowText(m_title.c_str());
    // Layout must come before SelectPage(0), since page activation uses the m_rcPage it computes.
    Layout();
    ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), FALSE);
    SelectPage(0);
    return TRUE;
  }

  void OnOK() override {
    ApplyPages();
    EndDialog(IDOK);
  }

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    // Tab buttons take IDs from ID_FIRST_TAB on, one per page, so with three pages ID_FIRST_TAB +
    // 1 selects page 1.
    if (HIWORD(wParam) == BN_CLICKED && id >= ID_FIRST_TAB && id < ID_FIRST_TAB + static_cast<int>(m_pages.size())) {
      SelectPage(id - ID_FIRST_TAB);
      return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == ID_APPLY_NOW) {
      ApplyPages();
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }

  // The pages' windows go while the frame still stands.
  void OnDestroy() {
    for (FramePage& page : m_pages) {
      if (page.bActivated) page.pPage->Deactivate();
      page.bActivated = false;
    }
    Default();
  }

 private:
  // Tabs across the top, the page area under them, OK, Cancel and Apply at the bottom
  // right; the frame is as large as its largest page.
  void Layout() {
    const SIZE units = GetDialogBaseUnits(*FindDialogTemplate(IDD_PROPERTY_FRAME));
    // Dialog units to pixels: a horizontal unit is a quarter of the base width, a vertical unit an
    // eighth of the base height.
    auto px = [&](int dlu) { return MulDiv(dlu, units.cx, 4); };
    auto py = [&](int dlu) { return MulDiv(dlu, units.cy, 8); };
    const int marginX = px(7), marginY = py(7), buttonW = px(50), buttonH = py(14), gap = px(4);
    const auto font = static_cast<WPARAM>(SendMessage(WM_GETFONT));

    int tabX = marginX;
    for (size_t i = 0; i < m_pages.size(); ++i) {
      // Each tab is 4 dialog units per title character plus 12, so a 10-character title gives 52
      // units.
      const int width = px(4 * static_cast<int>(m_pages[i].title.size()) + 12);
      HWND tab = ::CreateWindowEx(0, WC_BUTTON, m_pages[i].title.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, tabX,
                                  marginY, width, buttonH, m_hWnd, ID_FIRST_TAB + i, nullptr, nullptr);
      ::SendMessage(tab, WM_SETFONT, font, FALSE);
      tabX += width;
    }

    SIZE pageSize{0, 0};
    for (const FramePage& page : m_pages) {
      pageSize.cx = std::max(pageSize.cx, page.size.cx);
      pageSize.cy = std::max(pageSize.cy, page.size.cy);
    }
    // The page area sits 3 units under the tabs and is as large as the largest page.
    m_rcPage = RECT{marginX, marginY + buttonH + py(3), marginX + pageSize.cx, marginY + buttonH + py(3) + pageSize.cy};

    // The frame is as wide as the widest of the page area, the tab row and the three buttons.
    const int width = std::max({m_rcPage.right + marginX, tabX + marginX, 3 * buttonW + 2 * gap + 2 * marginX});
    const int buttonY = m_rcPage.bottom + marginY;
    const int ids[] = {IDOK, IDCANCEL, ID_APPLY_NOW};
    // OK, Cancel and Apply are placed left to right in that order, with Apply ending marginX from
    // the right edge.
    for (int i = 0; i < 3; ++i) {
      ::MoveWindow(::GetDlgItem(m_hWnd, ids[i]), width - marginX - (3 - i) * buttonW - (2 - i) * gap, buttonY, buttonW,
                   buttonH, TRUE);
    }
    POINT origin = m_origin;
    // The origin is given in the owner's client coordinates and is moved to screen coordinates
    // when there is an owner.
    if (m_hwndOwner) ::ClientToScreen(m_hwndOwner, &origin);
    MoveWindow(origin.x, origin.y, width, buttonY + buttonH + marginY);
  }

  void SelectPage(size_t index) {
    if (index >= m_pages.size()) return;
    // m_iCurrent starts out of range, so the first call has no page to hide.
    if (index != m_iCurrent) {
      if (m_iCurrent < m_pages.size()) {
        if (m_pages[m_iCurrent].bActivated) m_pages[m_iCurrent].pPage->Show(SW_HIDE);
        ::SendMessage(::GetDlgItem(m_hWnd, ID_FIRST_TAB + static_cast<int>(m_iCurrent)), BM_SETSTATE, FALSE, 0);
      }
      FramePage& page = m_pages[index];
      if (!page.bActivated) {
        RECT rect = m_rcPage;
        // A page that fails to activate stays unactivated and is tried again the next time it is
        // chosen.
        page.bActivated = SUCCEEDED(page.pPage->Activate(m_hWnd, &rect, TRUE));
      }
      if (page.bActivated) page.pPage->Show(SW_SHOW);
      m_iCurrent = index;
    }
    // The chosen tab stays pressed; a click on it has just released it.
    ::SendMessage(::GetDlgItem(m_hWnd, ID_FIRST_TAB + static_cast<int>(index)), BM_SETSTATE, TRUE, 0);
  }

  void ApplyPages() {
    bool dirty = false;
    for (FramePage& page : m_pages) {
      // Dirtiness is read again after Apply, so Apply stays enabled while any page still reports
      // dirty.
      if (page.pPage->IsPageDirty() == S_OK) page.pPage->Apply();
      dirty |= page.pPage->IsPageDirty() == S_OK;
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), dirty);
  }

  const HWND m_hwndOwner;
  const POINT m_origin;
  const std::string m_title;
  // Refers to OleCreatePropertyFrame's vector, so pages it drops before DoModal are gone for the
  // frame too.
  std::vector<FramePage>& m_pages;
  size_t m_iCurrent = static_cast<size_t>(-1);
  RECT m_rcPage{0, 0, 0, 0};

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPropertyFrame, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

}  // namespace

HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCSTR lpszCaption, ULONG cObjects, LPUNKNOWN* ppUnk,
                               ULONG cPages, const CLSID* pPageClsID, LCID, DWORD, LPVOID) {
  // A non-zero count with a null array is refused before anything is created.
  if ((cObjects && !ppUnk) || (cPages && !pPageClsID)) return E_POINTER;

  // With no pages requested the result is E_INVALIDARG; otherwise it is the last failure from
  // creating the pages.
  HRESULT hr = E_INVALIDARG;
  std::vector<FramePage> pages;
  for (ULONG i = 0; i < cPages; ++i) {
    FramePage page;
    hr = CoCreateInstance(pPageClsID[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                          reinterpret_cast<void**>(&page.pPage));
    if (FAILED(hr)) continue;
    PROPPAGEINFO info{};
    hr = page.pPage->GetPageInfo(&info);
    if (FAILED(hr)) continue;
    page.title = info.pszTitle ? info.pszTitle : "";
    page.size = info.size;
    // The title is copied before the page's task-memory string is freed.
    CoTaskMemFree(info.pszTitle);
    pages.push_back(std::move(page));
  }
  if (pages.empty()) return hr;

  RegisterFrameTemplate();
  // The caption gains " Properties"; without a caption the title is just Properties.
  const std::string title = lpszCaption ? std::string(lpszCaption) + " Properties" : std::string("Properties");
  CPropertyFrame frame(hwndOwner, POINT{static_cast<LONG>(x), static_cast<LONG>(y)}, title, pages);
  // Pages that refuse the objects are left out.
  for (auto it = pages.begin(); it != pages.end();) {
    it->pPage->SetPageSite(&frame);
    hr = it->pPage->SetObjects(cObjects, ppUnk);
    if (SUCCEEDED(hr)) {
      ++it;
      continue;
    }
    it->pPage->SetPageSite(nullptr);
    it = pages.erase(it);
  }
  // A DoModal result of -1 means the dialog could not be shown.
  const bool shown = !pages.empty() && frame.DoModal() != -1;

  for (FramePage& page : pages) {
    // Pages let go of the objects and the site before the frame on this stack is destroyed.
    page.pPage->SetObjects(0, nullptr);
    page.pPage->SetPageSite(nullptr);
  }
  // When every page refused its objects, the last SetObjects error is returned.
  if (pages.empty()) return hr;
  return shown ? S_OK : E_FAIL;
}
