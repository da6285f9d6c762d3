// CImageButton: a push button drawn from four state images cut from the skin, with a
// hover look tracked by holding the mouse capture, a tooltip and an optional check
// (toggle) behaviour.
#pragma once

#include <qlafx/controls.h>

class CImageButton : public CButton {
 public:
  CImageButton();
  ~CImageButton() override;

  void SetTooltipText(LPCTSTR lpszText, BOOL bActivate);
  void EnsureTooltip();
  // Repaints only when the state changes.
  void SetCheck(BOOL bCheck);
  // Cuts the four state images from the screen images at the rectangle (dialog client
  // coordinates) and removes the border and tab-stop styles.
  void SetSkin(RECT rect, CBitmap* pMain, CBitmap* pOver, CBitmap* pDown, CBitmap* pDisabled);

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  CToolTipCtrl m_wndTooltip;
  BOOL m_bChecked = FALSE;
  BOOL m_bToggle = FALSE;
  BOOL m_bMouseOver = FALSE;
  CBitmap m_imgNormal;
  CBitmap m_imgOver;
  CBitmap m_imgDown;
  CBitmap m_imgDisabled;

  void OnMouseMove(UINT nFlags, CPoint point);
  void OnKillFocus(CWnd* pNewWnd);
  void OnCaptureChanged(CWnd* pWnd);
  BOOL OnEraseBkgnd(CDC* pDC);

 protected:
  void PreSubclassWindow() override;

  DECLARE_MESSAGE_MAP()
};
