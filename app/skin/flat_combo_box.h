// CFlatComboBox: the combo box of a skin's COMBOBOXINFO line. The platform combo box
// keeps the list and the input; its 3-D border gives way to a flat frame the control
// draws itself, flat while the mouse is away, raised while the mouse is over it or it
// has the focus, pressed while the left button is held. A 10 ms timer polls the cursor
// to notice the mouse leaving. A changed selection reaches the skinned dialog as
// CSkinDialog::OnSkinComboIndex with the control's index. User-interface thread only.
#pragma once

#include <qlafx/controls.h>

constexpr int FLAT_NORMAL = 1;
constexpr int FLAT_RAISED = 2;
constexpr int FLAT_PRESSED = 3;
constexpr UINT_PTR FLAT_TIMER_ID = 1;
constexpr UINT FLAT_TIMER_MS = 10;

class CFlatComboBox : public CComboBox {
 public:
  CFlatComboBox();
  ~CFlatComboBox() override;

  void SetBackground(int left, int top, int right, int bottom, CBitmap* pScreen);
  void DrawFlatFrame(int nState, COLORREF crTopLeft, COLORREF crBottomRight);
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void PreSubclassWindow() override;

  CString m_strName;
  int m_nIndex = 0;
  CBitmap m_bmpBack;
  int m_cxButton;
  BOOL m_bMouseDown = FALSE;
  BOOL m_bHotDrawn = FALSE;
  BOOL m_bFocused = FALSE;
  BOOL m_bAutoComplete = TRUE;
  COLORREF m_crHighlight;
  COLORREF m_crShadow;
  COLORREF m_crFace;

  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnTimer(UINT_PTR nIDEvent);
  void OnPaint();
  void OnSysColorChange();
  void OnReflectSetFocus();
  void OnReflectKillFocus();
  void OnReflectEditUpdate();
  void OnReflectSelChange();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // The cursor lies on the control's window.
  BOOL IsCursorOver() const;
  void ReadSystemColours();
};
