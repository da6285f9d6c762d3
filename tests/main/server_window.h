// The main window as a remote server inside a test: a still camera unless told otherwise,
// the credentials it accepts, listening on a free port of its own.
#pragma once

#include "main_window_support.h"

// The credentials of the server, and of the viewers that log in to it.
inline constexpr char kUser[] = "guard";
inline constexpr char kPassword[] = "s3cret";

class ServerWindowFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    UseCameras(Cameras());
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    PumpWaitingMessages();
    ASSERT_TRUE(m_dlg.m_pListenSocket);
    CString address;
    ASSERT_TRUE(m_dlg.m_pListenSocket->GetSockName(address, m_port));
    m_dlg.m_strRemoteUsername = kUser;
    m_dlg.m_strRemotePassword = kPassword;
  }
  virtual const char* Cameras() const { return kStillCamera; }
  void TearDown() override {
    m_dlg.DestroyWindow();
    MainWindowFixture::TearDown();
  }

  CMonitorDlg m_dlg;
  UINT m_port = 0;
};
