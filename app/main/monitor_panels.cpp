// Opening and closing the panels. Each toggle opens its panel when it is closed and
// closes it when it is open; the panels themselves come with their own classes.
#include "monitor_dlg.h"

// Seams: the panel classes and their copy-in and copy-back are still to come.
void CMonitorDlg::ToggleDevicePanel() {}
void CMonitorDlg::ToggleMailPanel(BOOL) {}
void CMonitorDlg::ToggleAlarmPanel(BOOL) {}
void CMonitorDlg::ToggleSensitivePanel(BOOL) {}
void CMonitorDlg::ToggleConnectPanel(BOOL) {}
void CMonitorDlg::ToggleToolsPanel() {}
void CMonitorDlg::ToggleRecPanel() {}
