// The alarm actions: snapshots, clips with their free-space guard, the alarm sound.
#include "monitor_dlg.h"

// Seams: the actions are still to come.
void CMonitorDlg::TakeSnapshot() {}
void CMonitorDlg::RecordClip(BOOL) {}
void CMonitorDlg::ToggleRecording() {}
void CMonitorDlg::PlayAlarmSound(BOOL) {}
void CMonitorDlg::OnClipSpaceTimer() {}
