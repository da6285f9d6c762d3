// The skin control wrappers.
#include "skin/skin_controls.h"

#include "skin/skin_dialog.h"
#include "skin/skin_image.h"

namespace {

// The parent is taken to be a CSkinDialog without a check, so each skin control must be created as
// a child of one.
CSkinDialog* dialogOf(CWnd* pControl) { return static_cast<CSkinDialog*>(pControl->GetParent()); }

}  // namespace

BEGIN_MESSAGE_MAP(CSkinButton, CImageButton)
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CSkinButton::CSkinButton() = default;
CSkinButton::~CSkinButton() = default;

void CSkinButton::ReportRelease(CPoint point) {
  CRect client;
  GetClientRect(&client);
  // A release outside the button, after dragging off it, reports nothing.
  if (!client.PtInRect(point)) return;
  m_bMouseOver = FALSE;
  Invalidate(TRUE);
  dialogOf(this)->OnSkinButtonIndex(m_nIndex);
}

void CSkinButton::OnLButtonUp(UINT nFlags, CPoint point) {
  CImageButton::OnLButtonUp(nFlags, point);
  ReportRelease(point);
}

// The right button counts as a click too.
void CSkinButton::OnRButtonUp(UINT nFlags, CPoint point) {
  CImageButton::OnRButtonUp(nFlags, point);
  ReportRelease(point);
}

void CSkinButton::OnMouseMove(UINT nFlags, CPoint point) {
  dialogOf(this)->OnSkinMouseMove(m_strName, point.x, point.y);
  CImageButton::OnMouseMove(nFlags, point);
}

BEGIN_MESSAGE_MAP(CSkinText, CMarqueeLabel)
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CSkinText::CSkinText() = default;
CSkinText::~CSkinText() = default;

void CSkinText::SetBackground(RECT rect, CBitmap* pMain) {
  CDC* pDC = GetDC();
  // The crop of the screen image under the label becomes m_bmpBack, which OnPaint copies first.
  CropBitmap(pDC, &m_bmpBack, pMain, rect);
  ReleaseDC(pDC);
}

void CSkinText::OnLButtonUp(UINT nFlags, CPoint point) {
  CMarqueeLabel::OnLButtonUp(nFlags, point);
  // Unlike a button, a label reports every left release, wherever it falls.
  dialogOf(this)->OnSkinTextIndex(m_nIndex);
}

// A label reports the mouse but never lights up. A drag that starts on a label moves the
// window as one on the background does: the held press passes on to the dialog, while a
// click stays the label's.
void CSkinText::OnMouseMove(UINT nFlags, CPoint point) {
  CSkinDialog* pDialog = dialogOf(this);
  // Only a left-button drag while the label holds the capture is handed over.
  if ((nFlags & MK_LBUTTON) && ::GetCapture() == m_hWnd) {
    ReleaseCapture();
    ClientToScreen(&point);
    // The point moves from the label's client coordinates to the dialog's, where its left-press
    // handler starts the window move for a skin that is not a child skin.
    pDialog->ScreenToClient(&point);
    pDialog->SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
    return;
  }
  pDialog->OnSkinMouseMove(m_strName, point.x, point.y);
}

BEGIN_MESSAGE_MAP(CSkinSlider, CImageSlider)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CSkinSlider::CSkinSlider() = default;
CSkinSlider::~CSkinSlider() = default;

void CSkinSlider::SetSkin(RECT rect, CBitmap* pMain, LPCTSTR lpszThumb, LPCTSTR lpszThumbPressed) {
  CDC* pDC = GetDC();
  CropBitmap(pDC, &m_bmpBack, pMain, rect);
  SIZE size;
  // Both thumbs share one size variable, whose value is not kept.
  LoadImageFile(lpszThumb, &m_bmpThumb, &size);
  LoadImageFile(lpszThumbPressed, &m_bmpThumbPressed, &size);
  ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
  m_bTracking = FALSE;
  ReleaseDC(pDC);
}

void CSkinSlider::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  CImageSlider::OnHScroll(nSBCode, nPos, pScrollBar);
  dialogOf(this)->OnSkinSliderIndex(m_nIndex, static_cast<int>(nSBCode), static_cast<int>(nPos));
}

void CSkinSlider::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  CImageSlider::OnVScroll(nSBCode, nPos, pScrollBar);
  dialogOf(this)->OnSkinSliderIndex(m_nIndex, static_cast<int>(nSBCode), static_cast<int>(nPos));
}

void CSkinSlider::OnLButtonDown(UINT nFlags, CPoint point) {
  CImageSlider::OnLButtonDown(nFlags, point);
  m_bTracking = TRUE;
}

void CSkinSlider::OnLButtonUp(UINT nFlags, CPoint point) {
  m_bTracking = FALSE;
  // The end of a drag reports the final position before the base handler runs.
  dialogOf(this)->OnSkinSliderIndex(m_nIndex, TB_ENDTRACK, GetPos());
  CImageSlider::OnLButtonUp(nFlags, point);
}

void CSkinSlider::OnMouseMove(UINT nFlags, CPoint point) {
  CImageSlider::OnMouseMove(nFlags, point);
  // During a drag every move reports the position as TB_THUMBPOSITION; otherwise the move is
  // reported as hover by name.
  if (m_bTracking)
    dialogOf(this)->OnSkinSliderIndex(m_nIndex, TB_THUMBPOSITION, GetPos());
  else
    dialogOf(this)->OnSkinMouseMove(m_strName, point.x, point.y);
}

BOOL CSkinSlider::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  CImageSlider::OnMouseWheel(nFlags, zDelta, pt);
  // The wheel delta travels in the code argument, for example 120 or -120 per notch, with the
  // position read after the base handler ran.
  dialogOf(this)->OnSkinSliderIndex(m_nIndex, static_cast<int>(zDelta), GetPos());
  return TRUE;
}

// The progress bar's own handlers already ignore the mouse.
BEGIN_MESSAGE_MAP(CSkinProgress, CImageProgress)
END_MESSAGE_MAP()

CSkinProgress::CSkinProgress() = default;
CSkinProgress::~CSkinProgress() = default;

void CSkinProgress::SetSkin(RECT rect, CBitmap* pMain, CBitmap* pDown) {
  CDC* pDC = GetDC();
  CropBitmap(pDC, &m_imgNormal, pMain, rect);
  // The normal and pressed images are the same rectangle of the Main and Down screen images.
  CropBitmap(pDC, &m_imgDown, pDown, rect);
  ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
  ReleaseDC(pDC);
}
