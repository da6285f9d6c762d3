// The image progress bar.
#include "skin/image_progress.h"

BEGIN_MESSAGE_MAP(CImageProgress, CImageButton)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CImageProgress::CImageProgress() { m_bMouseOver = FALSE; }

CImageProgress::~CImageProgress() = default;

// The unfilled image is drawn across the whole client area, then the filled image's top-left part
// over it. A 200-pixel-wide horizontal bar at 40 percent fills 200 * 40 / 100 = 80 pixels.
void CImageProgress::OnPaint() {
  CPaintDC dc(this);
  CDC memDC;
  memDC.CreateCompatibleDC(nullptr);
  CRect rect;
  GetClientRect(&rect);
  CBitmap* pOld = nullptr;
  if (m_imgNormal.GetSafeHandle()) {
    pOld = memDC.SelectObject(&m_imgNormal);
    dc.BitBlt(0, 0, rect.Width(), rect.Height(), &memDC, 0, 0, SRCCOPY);
  }
  int width, height;
  if (m_bVertical) {
    width = rect.Width();
    height = static_cast<int>(static_cast<UINT>(rect.Height() * m_nPercent) / 100);
  } else {
    width = static_cast<int>(static_cast<UINT>(rect.Width() * m_nPercent) / 100);
    height = rect.Height();
  }
  if (m_imgDown.GetSafeHandle()) {
    CBitmap* pPrevious = memDC.SelectObject(&m_imgDown);
    // pOld must hold the bitmap the memory DC started with, which is whatever the first
    // SelectObject replaced. Restoring it at the end puts the DC back as it was.
    if (!pOld) pOld = pPrevious;
    dc.BitBlt(0, 0, width, height, &memDC, 0, 0, SRCCOPY);
  }
  if (pOld) memDC.SelectObject(pOld);
}

BOOL CImageProgress::OnEraseBkgnd(CDC*) { return FALSE; }

// The bar is never pressed, never captures the mouse and never lights up.
void CImageProgress::OnLButtonDown(UINT, CPoint) {}
void CImageProgress::OnLButtonUp(UINT, CPoint) {}
void CImageProgress::OnMouseMove(UINT, CPoint) {}
