// COffscreenDC: draws into an off-screen surface over a target area, filled first with
// the target's background colour, and copies it to the target when it is destroyed.
#pragma once

#include <qlafx/cdc.h>

class COffscreenDC : public CDC {
 public:
  // The area is in the target's logical coordinates; without one, the target's clip box.
  explicit COffscreenDC(CDC* pDC, const RECT* pRect = nullptr);
  ~COffscreenDC() override;

 private:
  CBitmap m_bmpSurface;
  CBitmap* m_pOldBmp = nullptr;
  CDC* m_pTargetDC;
  CRect m_rcArea;
  BOOL m_bOffscreen;
};
