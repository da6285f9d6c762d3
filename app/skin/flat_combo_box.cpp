// The flat combo box.
#include "skin/flat_combo_box.h"

#include <qlafx/native_face.h>

#include "skin/skin_dialog.h"
#include "skin/skin_image.h"

// The focus, edit and selection notifications come back to the control itself through reflection.
BEGIN_MESSAGE_MAP(CFlatComboBox, CComboBox)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_SYSCOLORCHANGE()
ON_CBN_SETFOCUS_REFLECT(OnReflectSetFocus)
ON_CBN_KILLFOCUS_REFLECT(OnReflectKillFocus)
ON_CBN_EDITUPDATE_REFLECT(OnReflectEditUpdate)
ON_CBN_SELCHANGE_REFLECT(OnReflectSelChange)
END_MESSAGE_MAP()

CFlatComboBox::CFlatComboBox() : m_cxButton(GetSystemMetrics(SM_CXHTHUMB)) { ReadSystemColours(); }

// The bitmap and string members clean themselves up.
CFlatComboBox::~CFlatComboBox() = default;

// The constructor and OnSysColorChange both fill this cache, so colour changes made in the control
// panel are picked up.
void CFlatComboBox::ReadSystemColours() {
  m_crHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  m_crShadow = GetSysColor(COLOR_BTNSHADOW);
  m_crFace = GetSysColor(COLOR_BTNFACE);
}

// Must run before the base class subclasses the window.
void CFlatComboBox::PreSubclassWindow() {
  // The frame is drawn over the platform's face.
  SetOwnerPaintedFace(m_hWnd);
  CComboBox::PreSubclassWindow();
}

// Only stores the cropped picture; nothing in this control draws m_bmpBack.
void CFlatComboBox::SetBackground(int left, int top, int right, int bottom, CBitmap* pScreen) {
  CClientDC dc(this);
  CropBitmap(&dc, &m_bmpBack, pScreen, CRect(left, top, right, bottom));
}

// Returning TRUE drops WM_SYSCHAR before it is dispatched, so Alt-key combinations never reach the
// combo box.
BOOL CFlatComboBox::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_SYSCHAR) return TRUE;
  return CComboBox::PreTranslateMessage(pMsg);
}

// The cursor and the window rectangle are both in screen coordinates.
BOOL CFlatComboBox::IsCursorOver() const {
  POINT cursor;
  GetCursorPos(&cursor);
  CRect window;
  GetWindowRect(&window);
  return window.PtInRect(cursor);
}

// SetTimer with the same ID restarts the one polling timer, and the direct call to OnTimer raises
// the frame at once rather than after the first 10 ms.
void CFlatComboBox::OnMouseMove(UINT, CPoint) {
  SetTimer(FLAT_TIMER_ID, FLAT_TIMER_MS, nullptr);
  OnTimer(FLAT_TIMER_ID);
  Default();
}

// While the button is down, the next timer tick draws the pressed frame and stops polling.
void CFlatComboBox::OnLButtonDown(UINT, CPoint) {
  m_bMouseDown = TRUE;
  Default();
}

// The full repaint puts back the frame that matches the state now in force.
void CFlatComboBox::OnLButtonUp(UINT, CPoint) {
  m_bMouseDown = FALSE;
  Invalidate(TRUE);
  Default();
}

// m_bHotDrawn records whether the raised frame is showing, so each frame is drawn once per change
// and not on every 10 ms tick.
void CFlatComboBox::OnTimer(UINT_PTR) {
  if (m_bMouseDown) {
    KillTimer(FLAT_TIMER_ID);
    if (m_bHotDrawn) {
      DrawFlatFrame(FLAT_PRESSED, m_crShadow, m_crHighlight);
      m_bHotDrawn = FALSE;
    }
    return;
  }
  // Focus keeps the frame raised even after the mouse has left.
  if (IsCursorOver() || m_bFocused) {
    if (!m_bHotDrawn) {
      m_bHotDrawn = TRUE;
      DrawFlatFrame(FLAT_RAISED, m_crShadow, m_crHighlight);
      Default();
    }
    return;
  }
  // The cursor is away and the control has no focus, so polling stops until the next mouse move.
  KillTimer(FLAT_TIMER_ID);
  if (m_bHotDrawn) {
    DrawFlatFrame(FLAT_NORMAL, m_crFace, m_crFace);
    m_bHotDrawn = FALSE;
  }
}

// The edge styles are removed at every paint. The platform face is painted first and the flat
// frame is drawn over it.
void CFlatComboBox::OnPaint() {
  ModifyStyleEx(WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, 0, SWP_FRAMECHANGED);
  Default();
  if (IsCursorOver() || m_bFocused)
    DrawFlatFrame(FLAT_RAISED, m_crShadow, m_crHighlight);
  else
    DrawFlatFrame(FLAT_NORMAL, m_crFace, m_crFace);
}

void CFlatComboBox::OnSysColorChange() {
  CComboBox::OnSysColorChange();
  ReadSystemColours();
}

// The rings are drawn from the outside in: the given outer colours, one ring in the face colour
// (highlight when disabled), then two face rings around the button, which is m_cxButton wide at
// the right edge. The state edge goes on last. A context of its own is used, so this works outside
// WM_PAINT.
void CFlatComboBox::DrawFlatFrame(int nState, COLORREF crTopLeft, COLORREF crBottomRight) {
  CRect r;
  GetClientRect(&r);
  CDC* pDC = GetDC();
  pDC->Draw3dRect(r, crTopLeft, crBottomRight);
  r.DeflateRect(1, 1);
  const BOOL bEnabled = IsWindowEnabled();
  if (bEnabled)
    pDC->Draw3dRect(r, m_crFace, m_crFace);
  else
    pDC->Draw3dRect(r, m_crHighlight, m_crHighlight);
  r.DeflateRect(1, 1);
  r.left = r.right - m_cxButton;
  pDC->Draw3dRect(r, m_crFace, m_crFace);
  r.DeflateRect(1, 1);
  pDC->Draw3dRect(r, m_crFace, m_crFace);
  if (bEnabled) {
    switch (nState) {
      case FLAT_NORMAL:
        // The button's edge takes back one pixel above and below, so it meets the inner ring.
        r.top -= 1;
        r.bottom += 1;
        pDC->Draw3dRect(r, m_crHighlight, m_crHighlight);
        r.left -= 1;
        pDC->Draw3dRect(r, m_crHighlight, m_crHighlight);
        break;
      case FLAT_RAISED:
        r.top -= 1;
        r.bottom += 1;
        pDC->Draw3dRect(r, m_crHighlight, m_crShadow);
        break;
      case FLAT_PRESSED:
        r.top -= 1;
        r.bottom += 1;
        // Moving the rectangle one pixel down and right, with the shadow at top-left, makes the
        // button look sunken.
        r.OffsetRect(1, 1);
        pDC->Draw3dRect(r, m_crShadow, m_crHighlight);
        break;
      default: break;
    }
  }
  ReleaseDC(pDC);
}

void CFlatComboBox::OnReflectSetFocus() {
  m_bFocused = TRUE;
  DrawFlatFrame(FLAT_RAISED, m_crShadow, m_crHighlight);
}

void CFlatComboBox::OnReflectKillFocus() {
  m_bFocused = FALSE;
  DrawFlatFrame(FLAT_NORMAL, m_crFace, m_crFace);
}

// Autocompletes from the list. For example, typing "ab" with the caret at 2, with "abc" in the
// list: SelectString fills in "abc", wEnd 2 is not below the typed length 2, so "c" is selected
// for the next keystroke to replace.
void CFlatComboBox::OnReflectEditUpdate() {
  if (!m_bAutoComplete) return;
  CString strTyped;
  GetWindowText(strTyped);
  const int nLength = strTyped.GetLength();
  const DWORD dwSel = GetEditSel();
  const WORD wStart = LOWORD(dwSel);
  const WORD wEnd = HIWORD(dwSel);
  // GetEditSel yields CB_ERR, all bits set as a DWORD, when there is no selection to read.
  const BOOL bSelection = dwSel != 0xFFFFFFFF;
  // With no item starting with the typed text, the text and the caret go back to what the user
  // typed.
  if (SelectString(-1, strTyped) == CB_ERR) {
    SetWindowText(strTyped);
    if (bSelection) SetEditSel(wStart, wEnd);
  }
  if (bSelection && wEnd < nLength)
    SetEditSel(wStart, wEnd);
  else
    SetEditSel(nLength, -1);
}

// The parent is cast to CSkinDialog without a check, so this control may only sit on a skinned
// dialog.
void CFlatComboBox::OnReflectSelChange() { static_cast<CSkinDialog*>(GetParent())->OnSkinComboIndex(m_nIndex); }
