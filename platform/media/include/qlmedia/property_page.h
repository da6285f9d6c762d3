// IPropertyPage and IPropertyPageSite: a page that shows and edits the settings of an
// object, and the frame (the site) that holds it.
//
// The frame gives the page its site, then the object (SetObjects), asks for its title
// and size (GetPageInfo), and makes its window when its tab is chosen (Activate, Show)
// and destroys it when another one is (Deactivate). A page that the user changed calls
// its site's OnStatusChange with PROPPAGESTATUS_DIRTY; the frame then offers Apply,
// which it carries out for every dirty page. At the end the frame takes the object
// away (SetObjects(0, NULL)) and the site (SetPageSite(NULL)).
#pragma once

#include <qlafx/window.h>
#include <qlcom/unknown.h>

// The page was changed by the user and has something to apply.
constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;

struct PROPPAGEINFO {
  LPSTR pszTitle;  // task memory: the receiver frees it with CoTaskMemFree
  SIZE size;       // pixels
};

inline constexpr IID IID_IPropertyPageSite = {
    0x54c0ee76, 0xbd5d, 0x4f67, {0x81, 0x06, 0xb3, 0xbd, 0xb0, 0xa6, 0x86, 0x25}};
inline constexpr IID IID_IPropertyPage = {0xd830d0be, 0x326e, 0x4d34, {0x8d, 0x6a, 0x22, 0x71, 0x83, 0xc2, 0xce, 0xe8}};

struct IPropertyPageSite : public IUnknown {
  virtual HRESULT OnStatusChange(DWORD dwFlags) = 0;
};

struct IPropertyPage : public IUnknown {
  // The page keeps a reference to the site; NULL lets it go.
  virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) = 0;
  // Makes the page's window, hidden, as a child of hWndParent at the top-left corner of
  // pRect.
  virtual HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
  // One object to show, or none (cObjects 0) to let it go.
  virtual HRESULT SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) = 0;
  // SW_SHOW, SW_SHOWNORMAL or SW_HIDE.
  virtual HRESULT Show(UINT nCmdShow) = 0;
  // S_OK when the page has changes to apply, else S_FALSE.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
};
