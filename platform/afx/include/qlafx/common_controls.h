// Messages, styles and records of the standard and common controls: edit, combo box,
// tree view, trackbar and tooltip.
#pragma once

#include <qlafx/messages.h>

// Trackbar.
constexpr DWORD TBS_HORZ = 0x0000;
// Style bits ORed into the window style. TBS_HORZ is zero, so a trackbar without TBS_VERT is
// horizontal.
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
// Trackbar messages are counted from WM_USER. They overlap other controls' messages
// (TBM_GETRANGEMIN and TTM_ACTIVATE are both WM_USER + 1), so a value means something only to its
// own control class.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
// wParam is the redraw flag; CSliderCtrl::SetPos always sends TRUE, with the position in lParam.
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
// wParam is the redraw flag here too. CSliderCtrl::SetRange sends SETRANGEMIN without redrawing,
// then SETRANGEMAX with the caller's flag.
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;
// Scroll codes of a trackbar. As in Windows, they arrive in the low word of wParam of WM_HSCROLL
// or WM_VSCROLL.
constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_TOP = 6;
constexpr UINT TB_BOTTOM = 7;
constexpr UINT TB_ENDTRACK = 8;

// Tooltip.
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_ADDTOOL = WM_USER + 4;
constexpr UINT TTM_DELTOOL = WM_USER + 5;
constexpr UINT TTM_NEWTOOLRECT = WM_USER + 6;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETCURRENTTOOL = WM_USER + 15;
// The values are not listed in order; TTM_GETTEXT lies below TTM_GETCURRENTTOOL.
constexpr UINT TTM_GETTEXT = WM_USER + 11;
constexpr UINT TTM_UPDATETIPTEXT = WM_USER + 12;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
// Tool record for the TTM_ messages; cbSize carries the record's size, and lpszText carries the
// tip text.
struct TOOLINFO {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
};

// Edit.
constexpr DWORD ES_LEFT = 0x0000;
// ES_LEFT is zero, so left alignment is what an edit gets without other alignment bits.
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;
// CEdit::GetSel returns this message's result unchanged as a DWORD, with the start in the low word
// and the end in the high word, as in Windows.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETREADONLY = 0x00CF;
// Edit notification codes, as in Windows, reach the parent in the high word of WM_COMMAND's
// wParam.
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;

// Combo box.
constexpr DWORD CBS_DROPDOWN = 0x0002;
// CBS_DROPDOWNLIST (0x0003) contains CBS_DROPDOWN's bit (0x0002). Testing style & CBS_DROPDOWN is
// true for both, so compare the low two bits for equality to tell them apart.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
// The failure result of combo-box messages; CComboBox passes it through as -1 after its int casts.
constexpr LRESULT CB_ERR = -1;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;

// Tree view.
struct TreeItem;
using HTREEITEM = TreeItem*;
// Sentinel item handles made from small negative numbers widened to pointer size. For example,
// -0x10000 becomes 2^N − 65536 for N-bit pointers, next to TVI_FIRST and TVI_LAST. They are
// compared by value and never dereferenced.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
// Mask bits that say which TVITEM fields carry data.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVM_INSERTITEM = 0x1100;
constexpr UINT TVM_DELETEITEM = 0x1101;
constexpr UINT TVM_EXPAND = 0x1102;
constexpr UINT TVM_GETCOUNT = 0x1105;
constexpr UINT TVM_GETNEXTITEM = 0x110A;
constexpr UINT TVM_SELECTITEM = 0x110B;
constexpr UINT TVM_GETITEM = 0x110C;
constexpr UINT TVM_SETTEXTCOLOR = 0x111E;
constexpr UINT TVM_GETTEXTCOLOR = 0x1120;
constexpr WPARAM TVE_COLLAPSE = 0x0001;
constexpr WPARAM TVE_EXPAND = 0x0002;
// Relation codes for TVM_GETNEXTITEM; ROOT and CARET take no item, which is why CTreeCtrl passes
// nullptr with them.
constexpr WPARAM TVGN_ROOT = 0x0000;
constexpr WPARAM TVGN_NEXT = 0x0001;
constexpr WPARAM TVGN_CHILD = 0x0004;
constexpr WPARAM TVGN_CARET = 0x0009;
// A double-click on an item, sent to the parent as WM_NOTIFY.
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
// Negative codes wrap in UINT, so −402 becomes UINT's maximum minus 401; compare against these
// constants, not against small numbers.
constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-402);
constexpr UINT TVN_ITEMEXPANDING = static_cast<UINT>(-405);
// Only the fields named by mask are meaningful; pszText is a caller buffer of cchTextMax
// characters when text is read.
struct TVITEM {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
struct TVINSERTSTRUCT {
  HTREEITEM hParent;
  // Either a real sibling or one of the TVI_FIRST and TVI_LAST sentinels.
  HTREEITEM hInsertAfter;
  TVITEM item;
};
// Begins with NMHDR, so a WM_NOTIFY lParam can be read as NMHDR first, then as this record once
// the code says it is a tree notification.
struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};
