// CSensitivePanel: the settings panel that picks how sensitive detection is, high,
// medium or low. The three level buttons act as one radio group. The level (and the
// sampling interval, carried through untouched) go back to the main window on apply,
// which turns the level into zone thresholds for the detector.
#pragma once

#include "panel_frame.h"

class CSensitivePanel : public CPanelFrame {
 public:
  explicit CSensitivePanel(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnSkinButton(CString strName) override;

  // Checks the button of m_nLevel: 1 high, 5 low, anything else medium.
  void ShowLevel();
  void OnHigh();
  void OnMedium();
  void OnLow();

  int m_nInterval = 1;
  int m_nLevel = 3;

 private:
  void PickLevel(int nLevel, LPCTSTR lpszButton);
};
