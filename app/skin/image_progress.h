// CImageProgress: a progress bar drawn from the unfilled (normal) and the filled
// (down) image; it takes no mouse input.
#pragma once

#include "skin/image_button.h"

class CImageProgress : public CImageButton {
 public:
  CImageProgress();
  ~CImageProgress() override;

  // TRUE: the fill spans the width and grows downward; FALSE: it spans the height and
  // grows to the right.
  BOOL m_bVertical = FALSE;
  int m_nPercent = 0;

  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);

 protected:
  DECLARE_MESSAGE_MAP()
};
