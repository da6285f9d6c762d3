// Detection zones: the full-frame zone, the five drawn areas, their editing with the
// mouse on the preview, and the sensitivity.
#include "monitor_dlg.h"

// Seams: the zone editing and the sensitivity are still to come.
void CMonitorDlg::ClearZones() {}
void CMonitorDlg::SetFullZone() {}
void CMonitorDlg::EditAreaZone(int) {}
void CMonitorDlg::BeginZoneDrag() {}
void CMonitorDlg::TrackZoneDrag() {}
void CMonitorDlg::EndZoneDrag() {}
void CMonitorDlg::ApplySensitivity() {}
