// The Connect panel.
#include "connect_panel.h"

#include "monitor_dlg.h"

#include <qlafx/common_controls.h>
#include <qlafx/controls.h>

namespace {

// One row of the enable table: server, user, password, size, connect, disconnect.
struct ControlStates {
  bool bServer, bUser, bPassword, bSize, bConnect, bDisconnect;
};

// Picks the row for the role and remote state; a state outside 0 to 2 gives null, and
// UpdateControls then changes nothing. A bServer of exactly 1 picks the server table, and any
// other value picks the viewer table.
const ControlStates* StatesFor(BOOL bServer, int nState) {
  // Server role: when idle only the user and password are editable; while connecting or connected
  // only Disconnect is on, to end the viewer's connection.
  static const ControlStates kServer[] = {{false, true, true, false, false, false},
                                          {false, false, false, false, false, true},
                                          {false, false, false, false, false, true}};
  // Viewer role: when idle every field and Connect are on; while connecting nothing is on; once
  // connected only Disconnect.
  static const ControlStates kViewer[] = {{true, true, true, true, true, false},
                                          {false, false, false, false, false, false},
                                          {false, false, false, false, false, true}};
  if (nState < 0 || nState > 2) return nullptr;
  return bServer == 1 ? &kServer[nState] : &kViewer[nState];
}

}  // namespace

BEGIN_MESSAGE_MAP(CConnectPanel, CPanelFrame)
ON_CBN_SELCHANGE(IDC_REMOTE_SIZE, OnSelChangeSize)
END_MESSAGE_MAP()

CConnectPanel::CConnectPanel(CWnd*)
    : CPanelFrame(IDD_CONNECT_PANEL, "Connect Setting Pannel", "Skins\\Connect.ini", 352, 448, PANEL_CONNECT) {
  constexpr DWORD kField = ES_AUTOHSCROLL | WS_TABSTOP;
  RegisterPanelTemplate(
      IDD_CONNECT_PANEL, 10,
      {{WC_EDIT, "", IDC_REMOTE_SERVER, 70, 50, 81, 10, kField, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_REMOTE_USER, 70, 70, 81, 10, kField, WS_EX_STATICEDGE},
       {WC_EDIT, "", IDC_REMOTE_PASSWORD, 70, 90, 81, 10, kField | ES_PASSWORD, WS_EX_STATICEDGE},
       {WC_COMBOBOX, "", IDC_REMOTE_SIZE, 70, 109, 81, 56, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP}});
}

BOOL CConnectPanel::OnInitDialog() {
  CPanelFrame::OnInitDialog();
  InitControls();
  return TRUE;
}

void CConnectPanel::InitControls() {
  SetDlgItemText(IDC_REMOTE_SERVER, m_strServer);
  SetDlgItemText(IDC_REMOTE_USER, m_strUser);
  SetDlgItemText(IDC_REMOTE_PASSWORD, m_strPassword);
  // The sizes are added in index order, so row 0 is the 352-wide picture and row 1 the 176-wide
  // one, the same widths OnSelChangeSize passes to the main window.
  m_wndSize.SubclassWindow(::GetDlgItem(m_hWnd, IDC_REMOTE_SIZE));
  m_wndSize.AddString("352 * 288");
  m_wndSize.AddString("176 * 144");
  m_wndSize.SetCurSel(m_nSizeIndex);
  UpdateControls(m_bServer, m_nState);
}

void CConnectPanel::UpdateControls(BOOL bServer, int nState) {
  const ControlStates* pStates = StatesFor(bServer, nState);
  if (!pStates) return;
  GetDlgItem(IDC_REMOTE_SERVER)->EnableWindow(pStates->bServer);
  GetDlgItem(IDC_REMOTE_USER)->EnableWindow(pStates->bUser);
  GetDlgItem(IDC_REMOTE_PASSWORD)->EnableWindow(pStates->bPassword);
  GetDlgItem(IDC_REMOTE_SIZE)->EnableWindow(pStates->bSize);
  EnableButton("BTN_Connect", pStates->bConnect);
  EnableButton("BTN_Disconnect", pStates->bDisconnect);
}

void CConnectPanel::OnSelChangeSize() {
  auto* pDlg = dynamic_cast<CMonitorDlg*>(GetOwner());
  const int nPick = m_wndSize.GetCurSel();
  // Only the two listed rows are taken; no pick (-1) leaves the stored index and the stream size
  // as they were. Example: picking the second row stores index 1 and sets a width of 176.
  if (nPick != 0 && nPick != 1) return;
  m_nSizeIndex = nPick;
  if (pDlg) pDlg->SetStreamSize(nPick == 0 ? 352 : 176);
}

void CConnectPanel::OnSkinButton(CString strName) {
  // Apply copies the three text fields back into the members before closing, so the owner reads
  // them there; the size index is already stored with each pick.
  if (strName == "BTN_Apply") {
    GetDlgItemText(IDC_REMOTE_SERVER, m_strServer);
    GetDlgItemText(IDC_REMOTE_USER, m_strUser);
    GetDlgItemText(IDC_REMOTE_PASSWORD, m_strPassword);
    ClosePanel(ACT_APPLY);
  }
  if (strName == "BTN_Cancel") ClosePanel(ACT_CANCEL);
  // Connect and Disconnect are posted to the owner without closing the panel, so it stays up while
  // the connection state changes.
  if (strName == "BTN_Connect") PostToOwner(ACT_CONNECT);
  if (strName == "BTN_Disconnect") PostToOwner(ACT_DISCONNECT);
}
