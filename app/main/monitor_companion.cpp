// The companion program's window and the messages to it.
#include "companion_codes.h"
#include "monitor_dlg.h"

HWND CMonitorDlg::GetCompanionWnd() { return nullptr; }

void CMonitorDlg::PostToCompanion(WPARAM nCode, LPARAM lParam) {
  if (HWND hCompanion = GetCompanionWnd()) ::PostMessage(hCompanion, WM_PANELCMD, nCode, lParam);
}

void CMonitorDlg::OpenWebSite() {}
