// CConnectPanel: the panel of remote monitoring. On the camera machine (server role) it
// holds the user name and password a viewer must present and can end a viewer's
// connection; on a machine without a camera (viewer role) it holds the server address,
// the login and the picture size, and starts and ends the connection. Connect and
// disconnect leave the panel open; the main window keeps its state current.
#pragma once

#include "panel_frame.h"

#include <qlafx/controls.h>

constexpr int IDC_REMOTE_SERVER = 1024;
constexpr int IDC_REMOTE_USER = 1025;
constexpr int IDC_REMOTE_PASSWORD = 1026;
constexpr int IDC_REMOTE_SIZE = 1031;

class CConnectPanel : public CPanelFrame {
 public:
  explicit CConnectPanel(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnSkinButton(CString strName) override;

  void InitControls();
  // Enables the controls and the two skin buttons for the role and the remote state
  // (0 idle, 1 connecting, 2 connected); another state changes nothing.
  void UpdateControls(BOOL bServer, int nState);
  void OnSelChangeSize();

  BOOL m_bServer = FALSE;
  int m_nState = 0;
  CString m_strServer;
  CString m_strUser;
  CString m_strPassword;
  int m_nSizeIndex = 0;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CComboBox m_wndSize;
};
