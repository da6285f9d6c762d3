// CGlyphText: the glyph text of a skin's BMPTEXTINFO line. It shows a short text in a
// fixed number of character cells, each drawn with a glyph cut from a strip bitmap
// (digits, ".", "-" and "|" in row 0, "A" to "M" in row 1, "N" to "Z" in row 2) over a
// background cut from the skin, the strip's top-left colour transparent. The strip and
// the cell size are the caller's to set (m_bmpGlyphs, m_nGlyphWidth, m_nGlyphHeight);
// without a strip the control draws nothing of its own. User-interface thread only.
#pragma once

#include <qlafx/controls.h>

class CGlyphText : public CStatic {
 public:
  CGlyphText();
  ~CGlyphText() override;

  void SetBackground(int left, int top, int right, int bottom, CBitmap* pScreen);
  // "|" or an empty text blanks the display at the next repaint and keeps the last
  // text; any other is stored in capitals. Invalidates only when bRedraw is 1.
  void SetText(CString strText, int bRedraw);
  void SetPadMode(int nMode, int bRedraw);

  // The string whose first m_nCells characters are drawn.
  CString FormatText();
  void DrawGlyphs(CDC* pDC);
  // The 1-bit mask of the key colour (the pixel at (x, y) when crKey is 0); the
  // key-coloured pixels of the image are blackened.
  void MakeGlyphMask(CBitmap* pImage, CBitmap* pMask, COLORREF crKey, int x, int y);
  // Row and column of the glyph that draws the character.
  void GlyphCell(char ch, int* pRow, int* pColumn) const;

  CString m_strName;
  int m_nIndex = 0;
  CBitmap m_bmpGlyphMask;
  CBitmap m_bmpBack;
  BOOL m_bBlank = FALSE;
  CBitmap m_bmpGlyphs;
  int m_nGlyphWidth = 0;
  int m_nGlyphHeight = 0;
  int m_nCells = 2;
  int m_nValue = 0;
  CString m_strText;
  int m_nPadMode = 0;

  void OnPaint();

 protected:
  DECLARE_MESSAGE_MAP()
};
