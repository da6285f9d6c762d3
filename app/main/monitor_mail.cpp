// The alarm mail with the newest snapshots attached.
#include "monitor_dlg.h"

// Seam: the alarm mail is still to come.
void CMonitorDlg::SendAlarmMail() {}
