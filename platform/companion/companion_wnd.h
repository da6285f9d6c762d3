// The companion's window "Plimsett": it takes the alarm reports of the main window
// "Quorbel Live" from its mailbox and answers with the policy's commands. It ends on
// APP_CLOSING and when the main window's mailbox is gone, so that a companion started
// by a closing program does not run on. Everything runs on the one thread of the
// program's message loop.
#pragma once

#include "companion_log.h"
#include "companion_policy.h"

#include <qlafx/cwnd.h>

class CCompanionWnd : public CWnd {
 public:
  CCompanionWnd(const CCompanionPolicy& policy, CCompanionLog& log, HWND mainWindow);

  // The hidden window with its title and mailbox; FALSE when another companion holds it.
  BOOL CreateCompanion();

 protected:
  LRESULT OnPanelCommand(WPARAM code, LPARAM argument);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void Send(const std::vector<WPARAM>& commands);
  void End(const std::string& reason);

  const CCompanionPolicy& m_policy;
  CCompanionLog& m_log;
  HWND m_mainWindow;
  bool m_episode = false;
};
