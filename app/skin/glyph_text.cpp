// The glyph text.
#include "skin/glyph_text.h"

#include <algorithm>

#include "skin/skin_image.h"

BEGIN_MESSAGE_MAP(CGlyphText, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CGlyphText::CGlyphText() = default;

CGlyphText::~CGlyphText() = default;

// Cuts the background from the skin's screen bitmap at this rectangle; DrawGlyphs copies it to the
// control at (0, 0) with the client size. The border and tab-stop styles are removed.
void CGlyphText::SetBackground(int left, int top, int right, int bottom, CBitmap* pScreen) {
  CClientDC dc(this);
  CropBitmap(&dc, &m_bmpBack, pScreen, CRect(left, top, right, bottom));
  ModifyStyle(WS_BORDER | WS_TABSTOP, 0);
}

// m_nValue is reset on every call, also for a blank text. A blank call returns before the redraw
// test, so it never invalidates, even when bRedraw is 1.
void CGlyphText::SetText(CString strText, int bRedraw) {
  m_nValue = 0;
  if (strText == "|" || strText.IsEmpty()) {
    m_bBlank = TRUE;
    return;
  }
  m_bBlank = FALSE;
  m_strText = strText;
  m_strText.MakeUpper();
  if (bRedraw == 1) Invalidate(TRUE);
}

void CGlyphText::SetPadMode(int nMode, int bRedraw) {
  m_nPadMode = nMode;
  if (bRedraw == 1) Invalidate(TRUE);
}

// With no stored text, m_nValue is right-aligned in m_nCells places and cut to the last m_nCells
// characters: with 2 cells, 5 gives " 5" and 123 gives "23". A stored text is left-padded with
// spaces but never cut: "AB" in 4 cells gives "  AB".
CString CGlyphText::FormatText() {
  CString strShown;
  if (m_strText.IsEmpty()) {
    strShown.Format("%*d", m_nCells, m_nValue);
    return strShown.Right(m_nCells);
  }
  // This changes the stored text itself, not only the copy that is shown.
  m_strText.Replace(" |", "|");
  strShown = m_strText;
  if (strShown.GetLength() < m_nCells) strShown = CString(' ', m_nCells - strShown.GetLength()) + strShown;
  return strShown;
}

// For example, 'P' gives row 2, column 2. Any other character, padding spaces among them, takes
// column 0 in pad mode 1 with a non-negative m_nValue; otherwise it takes column 10.
void CGlyphText::GlyphCell(char ch, int* pRow, int* pColumn) const {
  *pRow = 0;
  if (ch >= '0' && ch <= '9') {
    *pColumn = ch - '0';
  } else if (ch == '.') {
    *pColumn = 10;
  } else if (ch == '-' || ch == '|') {
    *pColumn = 11;
  } else if (ch >= 'A' && ch <= 'M') {
    *pRow = 1;
    *pColumn = ch - 'A';
  } else if (ch >= 'N' && ch <= 'Z') {
    *pRow = 2;
    *pColumn = ch - 'N';
  } else {
    *pColumn = (m_nPadMode == 1 && m_nValue >= 0) ? 0 : 10;
  }
}

void CGlyphText::MakeGlyphMask(CBitmap* pImage, CBitmap* pMask, COLORREF crKey, int x, int y) {
  MakeTransparencyMask(pImage, pMask, crKey, x, y);
}

void CGlyphText::DrawGlyphs(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  CDC memDC;
  memDC.CreateCompatibleDC(pDC);
  if (m_bmpBack.GetSafeHandle()) {
    CBitmap* pOld = memDC.SelectObject(&m_bmpBack);
    pDC->BitBlt(0, 0, client.Width(), client.Height(), &memDC, 0, 0, SRCCOPY);
    memDC.SelectObject(pOld);
  }
  // A blank display shows only the background.
  if (m_bBlank) return;

  // The mask is rebuilt on every paint. Its key is the strip's pixel at (0, 0).
  MakeGlyphMask(&m_bmpGlyphs, &m_bmpGlyphMask, 0, 0, 0);
  const CString strShown = FormatText();
  CDC maskDC;
  maskDC.CreateCompatibleDC(pDC);
  CBitmap* pOldMask = maskDC.SelectObject(&m_bmpGlyphMask);
  CBitmap* pOldGlyphs = memDC.SelectObject(&m_bmpGlyphs);
  const int nShown = std::min(m_nCells, strShown.GetLength());
  for (int i = 0; i < nShown; ++i) {
    int nRow = 0;
    int nColumn = 0;
    GlyphCell(strShown[i], &nRow, &nColumn);
    // Cell i is drawn at i glyph widths. With 8 x 12 glyphs, 'P' in cell 1 lands at x 8 from the
    // source (16, 24).
    const int x = i * m_nGlyphWidth;
    const int sx = nColumn * m_nGlyphWidth;
    const int sy = nRow * m_nGlyphHeight;
    // The AND with the mask, then the OR with the strip (whose key-coloured pixels were
    // blackened), keep the background where the strip has its key colour. The two steps only work
    // in this order.
    pDC->BitBlt(x, 0, m_nGlyphWidth, m_nGlyphHeight, &maskDC, sx, sy, SRCAND);
    pDC->BitBlt(x, 0, m_nGlyphWidth, m_nGlyphHeight, &memDC, sx, sy, SRCPAINT);
  }
  maskDC.SelectObject(pOldMask);
  memDC.SelectObject(pOldGlyphs);
}

// The CPaintDC validates the update region even when nothing is drawn. Without a strip not even
// the background is painted.
void CGlyphText::OnPaint() {
  CPaintDC dc(this);
  if (!m_bmpGlyphs.GetSafeHandle()) return;
  CWindowDC windowDC(this);
  DrawGlyphs(&windowDC);
}
