// Remote monitoring: the server role (listening, login, streaming) and the viewer role
// (connecting, drawing the server's picture).
#include "monitor_dlg.h"

// Seams: the remote roles are still to come. Without them the server does not listen,
// which start-up does not report as a failure.
BOOL CMonitorDlg::CreateListenSocket() { return TRUE; }
BOOL CMonitorDlg::ConnectToServer() { return FALSE; }
void CMonitorDlg::StopRemote(BOOL) {}
void CMonitorDlg::SendFrame() {}
void CMonitorDlg::OnRemoteAckTimer() {}
