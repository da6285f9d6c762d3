// CMarqueeLabel: a text label on a skin background that centres a text that fits and
// scrolls one that does not, a character every 150 ms.
#pragma once

#include "skin/image_button.h"

constexpr UINT_PTR MARQUEE_TIMER_ID = 1;
constexpr UINT MARQUEE_PERIOD_MS = 150;

class CMarqueeLabel : public CImageButton {
 public:
  CMarqueeLabel();
  ~CMarqueeLabel() override;

  void SetText(CString strText);
  // Keeps a copy of the font.
  void SetLabelFont(CFont* pFont);
  void UpdateScrolling();

  int m_nScrollPos = 0;
  int m_nVisibleChars = 0;
  CString m_strText;
  COLORREF m_crText = RGB(0, 0, 0);
  BOOL m_bCentre = TRUE;
  CBitmap m_bmpBack;
  BOOL m_bScrolling = FALSE;
  CFont m_font;

  void OnTimer(UINT_PTR nIDEvent);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);

 protected:
  DECLARE_MESSAGE_MAP()
};
