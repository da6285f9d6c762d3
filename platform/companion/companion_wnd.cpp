/*
 * Runs the companion's hidden window. CreateCompanion makes it and starts a 500 ms watch on the
 * main window. OnPanelCommand turns ALARM_BEGIN and ALARM_END into the policy's command lists and
 * ends on APP_CLOSING, and OnTimer sends the repeat list while an episode lasts. Send posts each
 * command to the main window, and End destroys the window and posts the quit message that lets the
 * message loop return.
 */
#include "companion_wnd.h"

#include <qlafx/message_loop.h>
#include <qlafx/window_mailbox.h>

namespace {

constexpr UINT_PTR IDT_REPEAT = 1;
constexpr UINT_PTR IDT_WATCH_MAIN = 2;
constexpr UINT WATCH_PERIOD_MS = 500;

}  // namespace

BEGIN_MESSAGE_MAP(CCompanionWnd, CWnd)
ON_MESSAGE(WM_PANELCMD, OnPanelCommand)
ON_WM_TIMER()
END_MESSAGE_MAP()

CCompanionWnd::CCompanionWnd(const CCompanionPolicy& policy, CCompanionLog& log, HWND mainWindow)
    : m_policy(policy), m_log(log), m_mainWindow(mainWindow) {}

BOOL CCompanionWnd::CreateCompanion() {
  if (!CreateEx(0, WC_GENERIC, COMPANION_TITLE, WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0)) return FALSE;
  // Lost a race with another companion started at the same moment.
  if (!HasWindowMailbox(m_hWnd)) return FALSE;
  SetOutsideMessageFilter(m_hWnd, WM_PANELCMD, ALARM_BEGIN, APP_CLOSING);
  SetTimer(IDT_WATCH_MAIN, WATCH_PERIOD_MS, nullptr);
  return TRUE;
}

LRESULT CCompanionWnd::OnPanelCommand(WPARAM code, LPARAM argument) {
  if (code == ALARM_BEGIN) {
    m_log.Write("received ALARM_BEGIN " + std::to_string(argument));
    // A begin inside an episode starts it over.
    m_episode = true;
    Send(m_policy.BeginCommands());
    // Send may already have ended the companion because the main window vanished. In that case no
    // window is left, so no repeat timer is set.
    if (m_hWnd) SetTimer(IDT_REPEAT, m_policy.RepeatInterval(argument), nullptr);
  } else if (code == ALARM_END) {
    m_log.Write("received ALARM_END");
    if (!m_episode) return 0;  // detection switched off while quiet: nothing runs
    m_episode = false;
    // The repeat timer stops before the end commands go out, so no repeat follows them.
    KillTimer(IDT_REPEAT);
    Send(m_policy.EndCommands());
  } else if (code == APP_CLOSING) {
    m_log.Write("received APP_CLOSING");
    End("the main window closes");
  } else {
    m_log.Write("ignored " + CodeName(code));
  }
  return 0;
}

void CCompanionWnd::OnTimer(UINT_PTR id) {
  // A repeat tick arriving after the episode ended sends nothing.
  if (id == IDT_REPEAT && m_episode) {
    Send(m_policy.RepeatCommands());
  } else if (id == IDT_WATCH_MAIN && !::IsWindow(m_mainWindow)) {
    End("the main window is gone");
  }
}

void CCompanionWnd::Send(const std::vector<WPARAM>& commands) {
  for (WPARAM command : commands) {
    // An End during an earlier iteration destroys the window, so the remaining commands are not
    // posted.
    if (!m_hWnd) return;
    if (::PostMessage(m_mainWindow, WM_PANELCMD, command, 0)) {
      m_log.Write("sent " + CodeName(command));
    } else if (!::IsWindow(m_mainWindow)) {
      End("the main window is gone");
    } else {
      m_log.Write("dropped " + CodeName(command) + ": the main window's queue is full");
    }
  }
}

void CCompanionWnd::End(const std::string& reason) {
  m_log.Write("ending: " + reason);
  DestroyWindow();
  // The quit message makes the message loop return, which ends the program.
  PostQuitMessage(0);
}
