// The Tools panel of the full-screen view.
#include "tools_panel.h"

namespace {

constexpr const char* kZoneButtons[5] = {"BTN_Zone1", "BTN_Zone2", "BTN_Zone3", "BTN_Zone4", "BTN_Zone5"};

}  // namespace

CToolsPanel::CToolsPanel(CWnd*) : CPanelFrame(IDD_TOOLS_PANEL, "Tools Panel", "Skins\\Bar.ini", 134, 60, PANEL_TOOLS) {
  RegisterPanelTemplate(IDD_TOOLS_PANEL, 10);
}

BOOL CToolsPanel::OnInitDialog() {
  CPanelFrame::OnInitDialog();
  ShowState();
  return TRUE;
}

void CToolsPanel::ShowState() {
  if (m_bViewer) {
    EnableAllButtons(FALSE);
    EnableButton("BTN_ZoomOut", TRUE);
    EnableButton("BTN_Cancel", TRUE);
    return;
  }
  for (int i = 0; i < 5; ++i)
    if (m_bAreaOn[i] == 1) SetButtonCheck(kZoneButtons[i], TRUE);
  if (m_bFullZoneOn == 1) SetButtonCheck("BTN_FullZone", TRUE);
  // While detecting, the zone checks set above are cleared again, so only the detection button
  // shows as checked.
  if (m_bDetecting != 1) return;
  EnableAllButtons(FALSE);
  EnableButton("BTN_StartDetect", TRUE);
  EnableButton("BTN_ZoomOut", TRUE);
  EnableButton("BTN_Property", TRUE);
  EnableButton("BTN_Cancel", TRUE);
  SetAllButtonsCheck(FALSE);
  SetButtonCheck("BTN_StartDetect", TRUE);
}

// The cancel is queued first, so the owner handles the panel's close before the command. The
// command may name another source; BTN_ZoomOut, for example, sends PANEL_VIEW.
void CToolsPanel::CloseAndSend(WPARAM wParam, LPARAM lParam) {
  PostToOwner(ACT_CANCEL);
  if (CWnd* pOwner = GetOwner()) pOwner->PostMessage(WM_PANELCMD, wParam, lParam);
  EndDialog(1);
}

void CToolsPanel::OnSkinButton(CString strName) {
  for (int i = 0; i < 5; ++i)
    if (strName == kZoneButtons[i]) CloseAndSend(PANEL_TOOLS, ZONE_AREA1 + i);
  if (strName == "BTN_FullZone") CloseAndSend(PANEL_TOOLS, ZONE_FULL);
  if (strName == "BTN_ClearZone") CloseAndSend(PANEL_TOOLS, ACT_CLEARZONE);
  if (strName == "BTN_StartDetect") CloseAndSend(PANEL_TOOLS, ACT_STARTDETECT);
  if (strName == "BTN_ZoomOut") CloseAndSend(PANEL_VIEW, ACT_APPLY);
  if (strName == "BTN_Property") CloseAndSend(PANEL_TOOLS, ACT_APPLY);
  // Close sends only the panel's own cancel, with no command after it.
  if (strName == "BTN_Cancel") ClosePanel(ACT_CANCEL);
}
