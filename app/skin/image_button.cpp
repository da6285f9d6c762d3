// The image button.
#include "skin/image_button.h"

#include "skin/skin_image.h"

BEGIN_MESSAGE_MAP(CImageButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_KILLFOCUS()
ON_WM_CAPTURECHANGED()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CImageButton::CImageButton() = default;

CImageButton::~CImageButton() = default;

// BS_OWNERDRAW makes Windows send every paint to DrawItem.
void CImageButton::PreSubclassWindow() {
  SetButtonStyle(GetButtonStyle() | BS_OWNERDRAW, TRUE);
  CButton::PreSubclassWindow();
  ModifyStyle(WS_TABSTOP, 0);
}

// A null text changes nothing. The tool (id 1) is added once, over the client rectangle as it is
// at that first call. Later calls only replace its text and set whether it is active.
void CImageButton::SetTooltipText(LPCTSTR lpszText, BOOL bActivate) {
  if (!lpszText) return;
  EnsureTooltip();
  if (m_wndTooltip.GetToolCount() == 0) {
    CRect rect;
    GetClientRect(&rect);
    m_wndTooltip.AddTool(this, lpszText, &rect, 1);
  }
  m_wndTooltip.UpdateTipText(lpszText, this, 1);
  m_wndTooltip.Activate(bActivate);
}

// The tooltip is created on first need and stays inactive until SetTooltipText activates it.
void CImageButton::EnsureTooltip() {
  if (m_wndTooltip.m_hWnd) return;
  m_wndTooltip.Create(this, 0);
  m_wndTooltip.Activate(FALSE);
}

// The tooltip shows only if it sees the mouse messages, so each one is relayed before normal
// handling.
BOOL CImageButton::PreTranslateMessage(MSG* pMsg) {
  EnsureTooltip();
  m_wndTooltip.RelayEvent(pMsg);
  return CButton::PreTranslateMessage(pMsg);
}

void CImageButton::SetCheck(BOOL bCheck) {
  if (bCheck == m_bChecked) return;
  m_bChecked = bCheck;
  Invalidate(TRUE);
}

// The same rectangle is cut from each of the four screen images, so all the state images line up.
void CImageButton::SetSkin(RECT rect, CBitmap* pMain, CBitmap* pOver, CBitmap* pDown, CBitmap* pDisabled) {
  CDC* pDC = GetDC();
  CropBitmap(pDC, &m_imgNormal, pMain, rect);
  CropBitmap(pDC, &m_imgOver, pOver, rect);
  CropBitmap(pDC, &m_imgDown, pDown, rect);
  CropBitmap(pDC, &m_imgDisabled, pDisabled, rect);
  ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
  ReleaseDC(pDC);
}

void CImageButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  const BOOL bPressed = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
  const BOOL bDisabled = (lpDrawItemStruct->itemState & ODS_DISABLED) != 0;
  // A check button shows the pressed image only while checked.
  CBitmap* pImage;
  // Without toggle: a checked button that is not hovered, or a pressed one, shows the down image.
  // With toggle: a checked button shows down, or the disabled image when disabled, hovered or not.
  if (!m_bToggle && ((m_bChecked && !m_bMouseOver) || bPressed))
    pImage = &m_imgDown;
  else if (m_bToggle && m_bChecked)
    pImage = bDisabled ? &m_imgDisabled : &m_imgDown;
  else if (m_bMouseOver)
    pImage = &m_imgOver;
  else if (bDisabled)
    pImage = &m_imgDisabled;
  else
    pImage = &m_imgNormal;
  // A state without an image shows the normal one; without that, nothing is drawn.
  if (!pImage->GetSafeHandle()) pImage = &m_imgNormal;
  if (!pImage->GetSafeHandle()) return;

  // The chosen image is copied unscaled over the whole client area from its top-left corner.
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  CDC memDC;
  memDC.CreateCompatibleDC(pDC);
  CBitmap* pOld = memDC.SelectObject(pImage);
  CRect rect;
  GetClientRect(&rect);
  pDC->BitBlt(0, 0, rect.Width(), rect.Height(), &memDC, 0, 0, SRCCOPY);
  memDC.SelectObject(pOld);
}

void CImageButton::OnMouseMove(UINT nFlags, CPoint point) {
  CButton::OnMouseMove(nFlags, point);
  // A mouse that enters with the button held does not light the button.
  if ((nFlags & MK_LBUTTON) && !m_bMouseOver) return;
  // The first move over the button takes the capture, so that later moves outside it still arrive
  // here. This happens only while the thread has an active window and the button has an owner.
  if (GetCapture() != this && ::GetActiveWindow() && GetOwner()) {
    m_bMouseOver = TRUE;
    SetCapture();
    Invalidate(TRUE);
    return;
  }
  CPoint screen = point;
  ClientToScreen(&screen);
  CWnd* pUnder = WindowFromPoint(screen);
  // The point is still over the button.
  if (!pUnder || pUnder == this) return;
  // The mouse has left.
  if (m_bMouseOver) {
    m_bMouseOver = FALSE;
    Invalidate(TRUE);
  }
  // The capture is kept while the left button is held, so a press that started here still gets its
  // release.
  if (!(nFlags & MK_LBUTTON)) ReleaseCapture();
}

void CImageButton::OnKillFocus(CWnd* pNewWnd) {
  CButton::OnKillFocus(pNewWnd);
  m_bMouseOver = FALSE;
  Invalidate(TRUE);
}

// The hover image may be showing, so the button repaints when the capture moves elsewhere.
void CImageButton::OnCaptureChanged(CWnd* pWnd) {
  if (m_bMouseOver) {
    ReleaseCapture();
    Invalidate(TRUE);
  }
  CButton::OnCaptureChanged(pWnd);
}

// Returning FALSE skips the erase; DrawItem covers the client area.
BOOL CImageButton::OnEraseBkgnd(CDC*) { return FALSE; }
