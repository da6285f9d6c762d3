// Opening and closing the panels. Each toggle opens its panel when it is closed and
// closes it when it is open. The values a panel edits are copied in before its window
// is created and back only when it closes with apply.
#include "monitor_dlg.h"

#include "preview_wnd.h"

#include <utility>

namespace {

// A settings panel or the Tools panel: owned by the main window, centred over it, shown;
// the main window waits disabled until the panel closes.
void OpenPanel(CMonitorDlg& dlg, CPanelFrame& panel) {
  panel.m_strWorkDir = dlg.m_strWorkDir;
  panel.CreatePanel(&dlg);
  panel.CenterOverParent();
  panel.ShowWindow(SW_SHOW);
  dlg.EnableWindow(FALSE);
}

template <class Panel>
void ClosePanel(CMonitorDlg& dlg, std::unique_ptr<Panel>& pPanel) {
  pPanel.reset();
  dlg.EnableWindow(TRUE);
}

}  // namespace

void CMonitorDlg::ToggleDevicePanel() {
  if (!m_pDevicePanel) {
    // The panel reads the rest from this window and changes things at once.
    m_pDevicePanel = std::make_unique<CDevicePanel>();
    OpenPanel(*this, *m_pDevicePanel);
    return;
  }
  ClosePanel(*this, m_pDevicePanel);
}

void CMonitorDlg::ToggleMailPanel(BOOL bApply) {
  // The eight mail values, in the order they travel.
  static constexpr std::pair<CString CMonitorDlg::*, CString CMailPanel::*> kMailValues[] = {
      {&CMonitorDlg::m_strMailServer, &CMailPanel::m_strMailServer},
      {&CMonitorDlg::m_strMailUserName, &CMailPanel::m_strMailUserName},
      {&CMonitorDlg::m_strMailPassword, &CMailPanel::m_strMailPassword},
      {&CMonitorDlg::m_strMailTo, &CMailPanel::m_strMailTo},
      {&CMonitorDlg::m_strMailFrom, &CMailPanel::m_strMailFrom},
      {&CMonitorDlg::m_strMailSubject, &CMailPanel::m_strMailSubject},
      {&CMonitorDlg::m_strMailAttachment, &CMailPanel::m_strMailAttachment},
      {&CMonitorDlg::m_strMailContent, &CMailPanel::m_strMailContent}};
  if (!m_pMailPanel) {
    m_pMailPanel = std::make_unique<CMailPanel>();
    for (const auto& value : kMailValues) (*m_pMailPanel).*value.second = this->*value.first;
    OpenPanel(*this, *m_pMailPanel);
    return;
  }
  if (bApply)
    for (const auto& value : kMailValues) this->*value.first = (*m_pMailPanel).*value.second;
  ClosePanel(*this, m_pMailPanel);
}

void CMonitorDlg::ToggleConnectPanel(BOOL bApply) {
  if (!m_pConnectPanel) {
    m_pConnectPanel = std::make_unique<CConnectPanel>();
    CConnectPanel& panel = *m_pConnectPanel;
    panel.m_strServer = m_strRemoteServer;
    panel.m_strUser = m_strRemoteUsername;
    panel.m_strPassword = m_strRemotePassword;
    panel.m_nSizeIndex = g_StreamSize.GetSizeCode();
    panel.m_bServer = m_bServerMode;
    panel.m_nState = GetRemoteState();
    OpenPanel(*this, panel);
    return;
  }
  if (bApply) {
    const CConnectPanel& panel = *m_pConnectPanel;
    m_strRemoteServer = panel.m_strServer;
    m_strRemoteUsername = panel.m_strUser;
    m_strRemotePassword = panel.m_strPassword;
  }
  ClosePanel(*this, m_pConnectPanel);
}

void CMonitorDlg::UpdateConnectPanel() {
  // The Device panel's camera and size lists are off while a viewer is served.
  if (m_pDevicePanel) m_pDevicePanel->UpdateControls();
  if (!m_pConnectPanel) return;
  m_pConnectPanel->m_nState = GetRemoteState();
  m_pConnectPanel->UpdateControls(m_pConnectPanel->m_bServer, m_pConnectPanel->m_nState);
}

void CMonitorDlg::TakeConnectPanelValues() {
  if (!m_pConnectPanel) return;
  // What is typed counts, applied or not.
  m_pConnectPanel->GetDlgItemText(IDC_REMOTE_SERVER, m_strRemoteServer);
  m_pConnectPanel->GetDlgItemText(IDC_REMOTE_USER, m_strRemoteUsername);
  m_pConnectPanel->GetDlgItemText(IDC_REMOTE_PASSWORD, m_strRemotePassword);
}

void CMonitorDlg::ToggleAlarmPanel(BOOL bApply) {
  if (!m_pAlarmPanel) {
    m_pAlarmPanel = std::make_unique<CAlarmPanel>();
    CAlarmPanel& panel = *m_pAlarmPanel;
    panel.m_bSound = m_bAlarmSound;
    panel.m_strSoundPath = m_strAlarmSoundPath;
    panel.m_bClip = m_bAlarmClip;
    panel.m_strClipPath = m_strAlarmClipPath;
    panel.m_bMail = m_bAlarmMail;
    panel.m_bHasLimit = m_bAlarmHasLimit;
    panel.m_nLimitSize = m_nAlarmLimitSize;
    panel.m_nAttach = m_nAlarmAttach;
    panel.m_nInterval = m_nAlarmInterval;
    OpenPanel(*this, panel);
    return;
  }
  if (bApply) {
    const CAlarmPanel& panel = *m_pAlarmPanel;
    m_bAlarmSound = panel.m_bSound;
    m_strAlarmSoundPath = panel.m_strSoundPath;
    m_bAlarmClip = panel.m_bClip;
    m_strAlarmClipPath = panel.m_strClipPath;
    m_bAlarmMail = panel.m_bMail;
    m_bAlarmHasLimit = panel.m_bHasLimit;
    m_nAlarmLimitSize = panel.m_nLimitSize;
    m_nAlarmAttach = panel.m_nAttach;
    m_nAlarmInterval = panel.m_nInterval;
    // The next alarm reports the new interval and attachment count.
    ComputeAlarmCode();
  }
  ClosePanel(*this, m_pAlarmPanel);
}

void CMonitorDlg::ToggleSensitivePanel(BOOL bApply) {
  if (!m_pSensitivePanel) {
    m_pSensitivePanel = std::make_unique<CSensitivePanel>();
    m_pSensitivePanel->m_nInterval = m_nSensitiveInterval;
    m_pSensitivePanel->m_nLevel = m_nSensitiveLevel;
    OpenPanel(*this, *m_pSensitivePanel);
    return;
  }
  if (bApply) {
    m_nSensitiveInterval = m_pSensitivePanel->m_nInterval;
    m_nSensitiveLevel = m_pSensitivePanel->m_nLevel;
    // The only apply that reaches the detector at once.
    ApplySensitivity();
  }
  ClosePanel(*this, m_pSensitivePanel);
}

void CMonitorDlg::ToggleToolsPanel() {
  if (!m_pToolsPanel) {
    m_pToolsPanel = std::make_unique<CToolsPanel>();
    m_pToolsPanel->m_bViewer = !m_bServerMode;
    for (int i = 0; i < 5; ++i) m_pToolsPanel->m_bAreaOn[i] = m_bAreaOn[i];
    m_pToolsPanel->m_bFullZoneOn = m_bFullZoneOn;
    m_pToolsPanel->m_bDetecting = m_bDetecting;
    OpenPanel(*this, *m_pToolsPanel);
    if (m_pPreviewWnd) m_pPreviewWnd->EnableWindow(FALSE);
    return;
  }
  ClosePanel(*this, m_pToolsPanel);
  if (m_pPreviewWnd) m_pPreviewWnd->EnableWindow(TRUE);
}

void CMonitorDlg::ToggleRecPanel() {
  if (!m_pRecPanel) {
    m_pRecPanel = std::make_unique<CRecPanel>();
    CRecPanel& panel = *m_pRecPanel;
    panel.m_strWorkDir = m_strWorkDir;
    panel.CreatePanel(this);
    panel.SetWindowPos(nullptr, 0, 0, panel.m_nWidth, panel.m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    panel.PlaceOverParent();
    // It takes no input, and never takes the activation from the main window.
    panel.EnableWindow(FALSE);
    panel.ShowWindow(SW_SHOWNA);
    m_bRecPanelShown = TRUE;
    m_nBlinkTimer = SetTimer(IDT_REC_BLINK, 500, nullptr);
    return;
  }
  KillTimer(IDT_REC_BLINK);
  m_nBlinkTimer = 0;
  m_bRecPanelShown = FALSE;
  m_pRecPanel.reset();
}

void CMonitorDlg::OnRecBlinkTimer() {
  if (!m_pRecPanel) return;
  m_bRecPanelShown = !m_bRecPanelShown;
  m_pRecPanel->ShowWindow(m_bRecPanelShown ? SW_SHOWNA : SW_HIDE);
}
