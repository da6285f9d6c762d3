// The property frame: a modal dialog that shows property pages of objects, one tab a
// page, with OK, Cancel and Apply.
#pragma once

#include <qlmedia/property_page.h>

using LCID = DWORD;

// The frame's Apply button, and the tab of page i: IDC_PROPERTY_FRAME_FIRST_TAB + i.
constexpr int IDC_PROPERTY_FRAME_APPLY = 0x3021;
constexpr int IDC_PROPERTY_FRAME_FIRST_TAB = 0x3100;

// Creates each page by its class identifier (a page that cannot be created or refuses
// the objects is left out), gives it the frame as its site and the objects, and runs
// the frame modally over hwndOwner at (x, y) in the owner's client area; with no owner,
// on the screen. Apply (enabled while a page is dirty) applies every dirty page; OK
// does the same and closes the frame; Cancel closes it without applying. A page's
// window is made the first time its tab is chosen and stays until the frame closes.
// Returns S_OK once the frame has closed; without a page to show, the failure of the
// last page tried (E_INVALIDARG when there were none) and no frame.
HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCSTR lpszCaption, ULONG cObjects, LPUNKNOWN* ppUnk,
                               ULONG cPages, const CLSID* pPageClsID, LCID lcid, DWORD dwReserved, LPVOID pvReserved);
