// CImageSlider: a trackbar drawn from a skin background and a thumb image (another
// while the thumb is held) with a transparent key colour; the trackbar itself keeps
// the range, the position, dragging and the notifications.
#pragma once

#include <qlafx/controls.h>

class CImageSlider : public CSliderCtrl {
 public:
  CImageSlider();
  ~CImageSlider() override;

  void GetThumbImageRect(CRect* pRect);
  // Makes the 1-bit mask of the image's key colour (the pixel at (x, y) when the key
  // is 0) and blackens the key-coloured pixels of the image itself.
  void MakeThumbMask(CBitmap* pImage, CBitmap* pMask, COLORREF crKey, int x, int y);

  CBitmap m_bmpBack;
  CBitmap m_bmpThumb;
  CBitmap m_bmpThumbPressed;
  CBitmap m_bmpThumbMask;
  BOOL m_bPressed = FALSE;

  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnCaptureChanged(CWnd* pWnd);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  BOOL OnEraseBkgnd(CDC* pDC);

 protected:
  DECLARE_MESSAGE_MAP()
};
