// The detection poll, the alarm episodes reported to the companion, and the alarm code.
#include "monitor_dlg.h"

// Seams: the poll and the alarm code are still to come.
void CMonitorDlg::ToggleDetection() {}
void CMonitorDlg::ComputeAlarmCode() {}
void CMonitorDlg::OnDetectPollTimer() {}
