// A settings object with two numbers, and pages that show one of them in a check box.
// The pages keep a record of the calls they received.
#pragma once

#include <qlafx/dialog_template.h>
#include <qlcom/builtin_class.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/base_property_page.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <vector>

namespace pagetest {

// Interface id that CSettings answers in NonDelegatingQueryInterface and that CTestPage::OnConnect
// asks for, so an object that does not give it, such as CPlain, leaves a page without settings.
constexpr IID IID_ISettings = {0x9A6E0001, 0x2222, 0x4333, {0x84, 0x44, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_FirstPage = {0x9A6E0002, 0x2222, 0x4333, {0x84, 0x44, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_SecondPage = {0x9A6E0002, 0x2222, 0x4333, {0x84, 0x44, 0, 0, 0, 0, 0, 0x02}};
// Only CLSID_FirstPage and CLSID_SecondPage are registered by RegisterTestPages; this one never
// is.
constexpr CLSID CLSID_NoSuchPage = {0x9A6E0002, 0x2222, 0x4333, {0x84, 0x44, 0, 0, 0, 0, 0, 0x03}};
// Template ids registered by RegisterTestPages: Create<0> builds a page on IDD_FIRST_PAGE, every
// other template argument on IDD_SECOND_PAGE.
constexpr UINT IDD_FIRST_PAGE = 9201;
constexpr UINT IDD_SECOND_PAGE = 9202;
// Control id of the check box that both templates carry; OnActivate writes its state and
// OnApplyChanges reads it.
constexpr int IDC_FLAG = 1001;

// which must be 0 or 1: CSettings indexes a two-entry array with it unchecked.
struct ISettings : public IUnknown {
  virtual int Get(int which) = 0;
  virtual void Set(int which, int value) = 0;
};

// Raised in every constructor and lowered in every destructor of CSettings, CPlain and CTestPage,
// so a count above its starting value means one of them is still alive.
inline std::atomic<int> g_liveObjects{0};

class CSettings final : public CComUnknown, public ISettings {
 public:
  CSettings() : CComUnknown(nullptr) { ++g_liveObjects; }
  ~CSettings() override { --g_liveObjects; }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_ISettings)) return GetInterface(static_cast<ISettings*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  int Get(int which) override { return m_values[which]; }
  void Set(int which, int value) override {
    m_values[which] = value;
    // Counts every call, including one that writes the value already held.
    ++m_sets;
  }

  int m_values[2] = {0, 0};
  int m_sets = 0;
};

// An object that has no settings.
class CPlain final : public CComUnknown {
 public:
  CPlain() : CComUnknown(nullptr) { ++g_liveObjects; }
  ~CPlain() override { --g_liveObjects; }
};

// Declared ahead so g_pages can hold pointers to it before the class body.
class CTestPage;
// The pages alive, in the order they were made.
inline std::vector<CTestPage*> g_pages;

// What a page had received when it went.
struct PageRecord {
  // Copied from the page's counters in its destructor, the last point at which they exist.
  int which, connects, disconnects, activates, deactivates, applies;
  // siteAtEnd and objectAtEnd say whether the page still held a page site or settings pointer when
  // it was destroyed.
  bool windowAtDeactivate, siteAtEnd, objectAtEnd;
};
inline std::vector<PageRecord> g_finished;

class CTestPage final : public CBasePropertyPage {
 public:
  CTestPage(LPUNKNOWN pUnk, int which, UINT templateId, LPCSTR title)
      : CBasePropertyPage(pUnk, templateId, title), m_which(which) {
    ++g_liveObjects;
    // The constructor appends and the destructor erases by pointer, so g_pages keeps the live
    // pages in creation order.
    g_pages.push_back(this);
  }
  ~CTestPage() override {
    // Pushed before the members go, since this record is all that remains of the page afterwards.
    g_finished.push_back(PageRecord{m_which, m_connects, m_disconnects, m_activates, m_deactivates, m_applies,
                                    m_bWindowAtDeactivate, m_pPageSite != nullptr, m_pSettings != nullptr});
    --g_liveObjects;
    // The find always succeeds, because the constructor added this pointer and only this
    // destructor removes it.
    g_pages.erase(std::find(g_pages.begin(), g_pages.end(), this));
  }

  // which picks both template and title: 0 gives IDD_FIRST_PAGE with "First", any other value
  // IDD_SECOND_PAGE with "Second page".
  template <int which>
  static HRESULT Create(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CTestPage(pUnkOuter, which, which == 0 ? IDD_FIRST_PAGE : IDD_SECOND_PAGE,
                                                 which == 0 ? "First" : "Second page"),
                    riid, ppv);
  }

  HRESULT OnConnect(IUnknown* pUnknown) override {
    ++m_connects;
    // The query's result is the method's result, so connecting to an object without ISettings
    // fails while m_connects still rises.
    return pUnknown->QueryInterface(IID_ISettings, reinterpret_cast<void**>(&m_pSettings));
  }
  HRESULT OnDisconnect() override {
    ++m_disconnects;
    // A disconnect with no settings held is counted but answered with E_UNEXPECTED.
    if (!m_pSettings) return E_UNEXPECTED;
    m_pSettings.Release();
    return S_OK;
  }
  HRESULT OnActivate() override {
    ++m_activates;
    m_bWindowAtActivate = ::IsWindow(m_hwnd);
    // The stored value of this page's slot becomes the check state; without settings the box keeps
    // the state the template gave it.
    if (m_pSettings) ::SendMessage(::GetDlgItem(m_hwnd, IDC_FLAG), BM_SETCHECK, m_pSettings->Get(m_which), 0);
    return S_OK;
  }
  HRESULT OnDeactivate() override {
    ++m_deactivates;
    m_bWindowAtDeactivate = ::IsWindow(m_hwnd);
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    ++m_applies;
    // Any value other than S_OK is returned before the setting is touched, so a failed apply is
    // counted but changes nothing.
    if (m_hrApply != S_OK) return m_hrApply;
    if (m_pSettings) {
      // BM_GETCHECK's result, 0 when unchecked and 1 when checked, is stored as this page's value,
      // which also raises CSettings::m_sets.
      m_pSettings->Set(m_which, static_cast<int>(::SendMessage(::GetDlgItem(m_hwnd, IDC_FLAG), BM_GETCHECK, 0, 0)));
    }
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_COMMAND) {
      // Every WM_COMMAND is logged by control id, marks the page dirty and tells any site;
      // returning TRUE keeps it from the base class.
      m_commands.push_back(LOWORD(wParam));
      m_bDirty = TRUE;
      if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
      return TRUE;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
  }

  HWND Window() const { return m_hwnd; }
  bool HasSite() const { return m_pPageSite != nullptr; }

  const int m_which;
  CComPtr<ISettings> m_pSettings;
  HRESULT m_hrApply = S_OK;
  int m_connects = 0, m_disconnects = 0, m_activates = 0, m_deactivates = 0, m_applies = 0;
  bool m_bWindowAtActivate = false, m_bWindowAtDeactivate = false;
  std::vector<int> m_commands;
};

// The page templates and classes, registered once per process.
inline void RegisterTestPages() {
  // A function-local static is initialised once, with concurrent first calls waiting for it, so
  // later calls register nothing again.
  static const bool registered = [] {
    for (UINT id : {IDD_FIRST_PAGE, IDD_SECOND_PAGE}) {
      DialogTemplate t;
      t.style = WS_CHILD | DS_SETFONT;
      // The two templates differ only in size, 120 by 40 for the first page and 160 by 60 for the
      // second.
      t.cx = id == IDD_FIRST_PAGE ? 120 : 160;
      t.cy = id == IDD_FIRST_PAGE ? 40 : 60;
      // Both templates hold the same auto check box with id IDC_FLAG at 5,5, sized 60 by 10.
      t.items.push_back(DialogItemTemplate{"Button", "Flag", IDC_FLAG, 5, 5, 60, 10, WS_TABSTOP | BS_AUTOCHECKBOX});
      RegisterDialogTemplate(id, t);
    }
    CoRegisterBuiltinClass(CLSID_FirstPage, &CTestPage::Create<0>);
    CoRegisterBuiltinClass(CLSID_SecondPage, &CTestPage::Create<1>);
    return true;
  }();
  (void)registered;
}

}  // namespace pagetest
