// CDeviceTree: the tree view of a skin's DEVICETREEINFO line. The platform tree paints
// itself into a memory context; the control lays that picture over a background cut
// from the skin so that the tree's own white becomes transparent, and repaints
// completely on every scroll, wheel turn and expansion, since the tree's own
// scrolling would move the background with it. Until it is marked populated
// (m_bPopulated) it draws a busy bar whose block moves one step at every repaint.
// User-interface thread only.
#pragma once

#include <qlafx/controls.h>
#include <qlafx/setupapi.h>

class CDeviceTree : public CTreeCtrl {
 public:
  CDeviceTree();
  ~CDeviceTree() override;

  BOOL SetBackground(int left, int top, int right, int bottom, CBitmap* pScreen, COLORREF crText);
  void PreSubclassWindow() override;

  CString m_strName;
  int m_nIndex = 0;
  BOOL m_bPopulated = FALSE;
  COLORREF m_crText = RGB(0, 0, 0);
  int m_nBusyStep = 0;
  LOGFONT m_lfBusy{};
  SP_CLASSIMAGELIST_DATA m_classImages{sizeof(SP_CLASSIMAGELIST_DATA), nullptr, 0};
  CPalette m_palette;
  CBitmap m_bmpBack;
  int m_cxBack = 0;
  int m_cyBack = 0;

  void OnPaint();
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  BOOL OnEraseBkgnd(CDC* pDC);
  BOOL OnQueryNewPalette();
  void OnPaletteChanged(CWnd* pFocusWnd);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  void OnReflectItemExpanding(NMHDR* pNMHDR, LRESULT* pResult);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void DrawBusyBar(CDC* pDC, const CRect& rcClip);
};
