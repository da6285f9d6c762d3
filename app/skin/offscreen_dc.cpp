// The off-screen drawing context.
#include "skin/offscreen_dc.h"

COffscreenDC::COffscreenDC(CDC* pDC, const RECT* pRect) : m_pTargetDC(pDC), m_bOffscreen(!pDC->IsPrinting()) {
  if (pRect)
    m_rcArea = *pRect;
  else
    pDC->GetClipBox(&m_rcArea);

  if (m_bOffscreen) {
    CreateCompatibleDC(pDC);
    pDC->LPtoDP(&m_rcArea);
    // The bitmap is sized in device units, so the area passes to device coordinates and back.
    m_bmpSurface.CreateCompatibleBitmap(pDC, m_rcArea.Width(), m_rcArea.Height());
    m_pOldBmp = SelectObject(&m_bmpSurface);
    SetMapMode(pDC->GetMapMode());
    SetWindowExt(pDC->GetWindowExt());
    SetViewportExt(pDC->GetViewportExt());
    pDC->DPtoLP(&m_rcArea);
    // The window origin at the area's top-left makes drawing at the target's logical coordinates
    // land at the bitmap's origin.
    SetWindowOrg(m_rcArea.left, m_rcArea.top);
  } else {
    // A printer is drawn on directly.
    m_hDC = pDC->m_hDC;
    m_hAttribDC = pDC->m_hAttribDC;
  }
  FillSolidRect(&m_rcArea, pDC->GetBkColor());
}

COffscreenDC::~COffscreenDC() {
  if (m_bOffscreen) {
    m_pTargetDC->BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(), this, m_rcArea.left,
                        m_rcArea.top, SRCCOPY);
    // The original bitmap goes back in before the surface is destroyed with this object.
    SelectObject(m_pOldBmp);
  } else {
    m_hDC = m_hAttribDC = nullptr;
  }
}
