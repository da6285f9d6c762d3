// The marquee label.
#include "skin/marquee_label.h"

#include "skin/offscreen_dc.h"

BEGIN_MESSAGE_MAP(CMarqueeLabel, CImageButton)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMarqueeLabel::CMarqueeLabel() {
  LOGFONT lf{};
  // The stock GUI font's description is copied so the label owns a font it can delete and replace.
  GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  m_font.CreateFontIndirect(&lf);
}

CMarqueeLabel::~CMarqueeLabel() = default;

void CMarqueeLabel::SetText(CString strText) {
  SetWindowText(strText);
  // Painting uses m_strText; the recount below restarts the scroll at the first character.
  m_strText = strText;
  UpdateScrolling();
}

void CMarqueeLabel::SetLabelFont(CFont* pFont) {
  LOGFONT lf{};
  pFont->GetLogFont(&lf);
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
  UpdateScrolling();
}

void CMarqueeLabel::UpdateScrolling() {
  if (m_bScrolling) KillTimer(MARQUEE_TIMER_ID);
  // Measured with the context's own font, not the label's.
  CDC* pDC = GetDC();
  const CSize letter = pDC->GetTextExtent("W", 1);
  CRect rect;
  GetClientRect(&rect);
  // Width 200 with a "W" 10 pixels wide gives 2 * 200 / 10 - 3 = 37 characters; a zero-width
  // letter counts the whole text as visible, so it never scrolls.
  m_nVisibleChars = letter.cx > 0 ? (2 * rect.Width()) / letter.cx - 3 : m_strText.GetLength();
  if (m_nVisibleChars < m_strText.GetLength()) {
    SetTimer(MARQUEE_TIMER_ID, MARQUEE_PERIOD_MS, nullptr);
    m_bScrolling = TRUE;
  } else {
    m_bScrolling = FALSE;
  }
  m_nScrollPos = 0;
  Invalidate(TRUE);
  ReleaseDC(pDC);
}

void CMarqueeLabel::OnTimer(UINT_PTR) {
  ++m_nScrollPos;
  // Positions run from 0 to the text length, one per tick, then start again.
  if (m_nScrollPos > m_strText.GetLength()) m_nScrollPos = 0;
  Invalidate(TRUE);
}

void CMarqueeLabel::OnPaint() {
  CPaintDC dc(this);
  CRect rect;
  GetClientRect(&rect);
  COffscreenDC offscreen(&dc, &rect);
  if (m_bmpBack.GetSafeHandle()) {
    CDC memDC;
    memDC.CreateCompatibleDC(&offscreen);
    CBitmap* pOld = memDC.SelectObject(&m_bmpBack);
    offscreen.BitBlt(0, 0, rect.Width(), rect.Height(), &memDC, 0, 0, SRCCOPY);
    memDC.SelectObject(pOld);
  }

  CString shown = m_strText.Mid(m_nScrollPos);
  UINT format;
  if (m_nVisibleChars < m_strText.GetLength()) {
    while (shown.GetLength() < m_nVisibleChars + 18) shown += " * " + m_strText;
    format = DT_VCENTER;
  } else {
    format = m_bCentre ? DT_CENTER | DT_VCENTER : DT_VCENTER;
  }
  offscreen.SetBkMode(TRANSPARENT);
  CFont* pOldFont = m_font.GetSafeHandle() ? offscreen.SelectObject(&m_font) : nullptr;
  offscreen.SetTextColor(m_crText);
  offscreen.DrawText(shown, &rect, format);
  if (pOldFont) offscreen.SelectObject(pOldFont);
}

// No erase: the paint fills the whole client area, background included, through the off-screen
// surface.
BOOL CMarqueeLabel::OnEraseBkgnd(CDC*) { return FALSE; }
