// The image slider.
#include "skin/image_slider.h"

#include "skin/offscreen_dc.h"
#include "skin/skin_image.h"

BEGIN_MESSAGE_MAP(CImageSlider, CSliderCtrl)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
ON_WM_MOUSEWHEEL()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CImageSlider::CImageSlider() = default;

CImageSlider::~CImageSlider() = default;

// The image is centred on the trackbar's own thumb rectangle along the track, and starts at 0
// across it. For a horizontal thumb from 40 to 50 with a 12-pixel image: 40 + 5 - 6 = 39, so the
// image spans 39 to 51. Only the vertical top is clamped at 0. Without an image the rectangle is
// empty.
void CImageSlider::GetThumbImageRect(CRect* pRect) {
  BITMAP bm{};
  if (!m_bmpThumb.GetSafeHandle() || !m_bmpThumb.GetBitmap(&bm)) bm.bmWidth = bm.bmHeight = 0;
  CRect native;
  GetThumbRect(&native);
  if (GetStyle() & TBS_VERT) {
    pRect->left = 0;
    pRect->right = bm.bmWidth;
    pRect->top = native.top + (native.bottom - native.top) / 2 - bm.bmHeight / 2;
    if (pRect->top < 0) pRect->top = 0;
    pRect->bottom = pRect->top + bm.bmHeight;
  } else {
    pRect->top = 0;
    pRect->bottom = bm.bmHeight;
    pRect->left = native.left + (native.right - native.left) / 2 - bm.bmWidth / 2;
    pRect->right = pRect->left + bm.bmWidth;
  }
}

void CImageSlider::MakeThumbMask(CBitmap* pImage, CBitmap* pMask, COLORREF crKey, int x, int y) {
  MakeTransparencyMask(pImage, pMask, crKey, x, y);
}

// Background and thumb are drawn into the off-screen DC rather than straight onto the window.
void CImageSlider::OnPaint() {
  CPaintDC dc(this);
  COffscreenDC offscreen(&dc);
  CRect client;
  GetClientRect(&client);
  CDC memDC;
  memDC.CreateCompatibleDC(&offscreen);
  if (m_bmpBack.GetSafeHandle()) {
    CBitmap* pOld = memDC.SelectObject(&m_bmpBack);
    offscreen.BitBlt(0, 0, client.Width(), client.Height(), &memDC, 0, 0, SRCCOPY);
    memDC.SelectObject(pOld);
  }
  CRect thumb;
  GetThumbImageRect(&thumb);
  CBitmap* pImage = m_bPressed ? &m_bmpThumbPressed : &m_bmpThumb;
  // Without a thumb image only the background shows.
  if (!pImage->GetSafeHandle()) return;
  // The mask is rebuilt from whichever thumb image is shown, keyed on that image's pixel at (0,
  // 0).
  MakeThumbMask(pImage, &m_bmpThumbMask, 0, 0, 0);
  CBitmap* pOld = memDC.SelectObject(&m_bmpThumbMask);
  // AND with the mask, then OR with the image whose key pixels are blackened: the background stays
  // where the thumb has its key colour.
  offscreen.BitBlt(thumb.left, thumb.top, thumb.Width(), thumb.Height(), &memDC, 0, 0, SRCAND);
  memDC.SelectObject(pImage);
  offscreen.BitBlt(thumb.left, thumb.top, thumb.Width(), thumb.Height(), &memDC, 0, 0, SRCPAINT);
  memDC.SelectObject(pOld);
}

// The trackbar handles the click first. The hit test then uses the thumb's position after it.
void CImageSlider::OnLButtonDown(UINT nFlags, CPoint point) {
  CSliderCtrl::OnLButtonDown(nFlags, point);
  CRect thumb;
  GetThumbImageRect(&thumb);
  m_bPressed = thumb.PtInRect(point);
  Invalidate(TRUE);
}

void CImageSlider::OnLButtonUp(UINT nFlags, CPoint point) {
  CSliderCtrl::OnLButtonUp(nFlags, point);
  m_bPressed = FALSE;
  Invalidate(TRUE);
}

void CImageSlider::OnMouseMove(UINT nFlags, CPoint point) {
  CSliderCtrl::OnMouseMove(nFlags, point);
  // While held, the thumb image is repainted so that it follows the drag.
  if (m_bPressed) Invalidate(TRUE);
}

void CImageSlider::OnCaptureChanged(CWnd* pWnd) {
  if (m_bPressed) {
    ReleaseCapture();
    Invalidate(TRUE);
  }
  CSliderCtrl::OnCaptureChanged(pWnd);
}

// The trackbar moves the position; the repaint redraws the thumb image there. TRUE marks the wheel
// message as handled.
BOOL CImageSlider::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  CSliderCtrl::OnMouseWheel(nFlags, zDelta, pt);
  Invalidate(TRUE);
  return TRUE;
}

// No erase is needed; OnPaint covers the client area.
BOOL CImageSlider::OnEraseBkgnd(CDC*) { return FALSE; }
