// The Sensitive panel.
#include "sensitive_panel.h"

CSensitivePanel::CSensitivePanel(CWnd*)
    : CPanelFrame(IDD_SENSITIVE_PANEL, "Sensitive Panel", "Skins\\Sensitive.ini", 351, 378, PANEL_SENSITIVE) {
  RegisterPanelTemplate(IDD_SENSITIVE_PANEL, 10);
}

BOOL CSensitivePanel::OnInitDialog() {
  CPanelFrame::OnInitDialog();
  ShowLevel();
  return TRUE;
}

// A level other than 1 or 5 shows as medium, but m_nLevel keeps that value until a level button is
// picked. For example, 2 shows medium and is still 2 on apply.
void CSensitivePanel::ShowLevel() {
  SetAllButtonsCheck(FALSE);
  if (m_nLevel == 1) {
    SetButtonCheck("BTN_High", TRUE);
  } else if (m_nLevel == 5) {
    SetButtonCheck("BTN_Low", TRUE);
  } else {
    SetButtonCheck("BTN_Medium", TRUE);
  }
}

void CSensitivePanel::PickLevel(int nLevel, LPCTSTR lpszButton) {
  m_nLevel = nLevel;
  SetAllButtonsCheck(FALSE);
  SetButtonCheck(lpszButton, TRUE);
}

// The values 1, 3 and 5 are the ones that ShowLevel maps back to high, medium and low.
void CSensitivePanel::OnHigh() { PickLevel(1, "BTN_High"); }

void CSensitivePanel::OnMedium() { PickLevel(3, "BTN_Medium"); }

void CSensitivePanel::OnLow() { PickLevel(5, "BTN_Low"); }

// These are separate ifs, but no name matches two of them, so one click runs at most one branch.
void CSensitivePanel::OnSkinButton(CString strName) {
  if (strName == "BTN_High") OnHigh();
  if (strName == "BTN_Medium") OnMedium();
  if (strName == "BTN_Low") OnLow();
  if (strName == "BTN_Apply") ClosePanel(ACT_APPLY);
  if (strName == "BTN_Cancel") ClosePanel(ACT_CANCEL);
}
