// The companion program's window and the messages to it.
#include "companion_codes.h"
#include "monitor_dlg.h"

#include <qlafx/ui_thread_call.h>
#include <qlafx/window_mailbox.h>
#include <qlwin/path.h>
#include <qlwin/process.h>

#include <string>

namespace {

// A companion just started opens its window a moment later: it is looked for every
// step until then, the live picture going on meanwhile.
constexpr auto kCompanionWindowWait = std::chrono::seconds(5);
constexpr DWORD kCompanionLookStepMs = 20;
// A companion that opened no window in that time is not started again for a while, so
// that a broken one holds the messages of that while only once.
constexpr auto kCompanionStartGrace = std::chrono::seconds(30);

}  // namespace

HWND CMonitorDlg::GetCompanionWnd() {
  if (HWND hCompanion = ::FindWindow(nullptr, COMPANION_WINDOW_TITLE)) return hCompanion;
  const auto now = std::chrono::steady_clock::now();
  if (m_tCompanionWithoutWindow && now - *m_tCompanionWithoutWindow < kCompanionStartGrace) return nullptr;
  // Exactly the program file in the working folder; nothing when the folder is not an
  // absolute path, since a relative one would name a file wherever the program runs.
  const std::string strWorkDir = m_strWorkDir.IsEmpty() ? std::string() : ResolvePath(m_strWorkDir);
  if (strWorkDir.empty() || strWorkDir.front() != '/') return nullptr;
  const std::string strProgram = strWorkDir + "/" + COMPANION_PROGRAM_FILE;
  if (WinExec(strProgram.c_str(), SW_SHOWNORMAL) <= 31) return nullptr;
  // Posted before the window is there, a message would be lost.
  HWND hCompanion = nullptr;
  while (!(hCompanion = ::FindWindow(nullptr, COMPANION_WINDOW_TITLE)) &&
         std::chrono::steady_clock::now() - now < kCompanionWindowWait) {
    ::Sleep(kCompanionLookStepMs);
  }
  if (hCompanion) {
    m_tCompanionWithoutWindow.reset();
  } else {
    m_tCompanionWithoutWindow = std::chrono::steady_clock::now();
  }
  return hCompanion;
}

BOOL CMonitorDlg::PostToCompanion(WPARAM nCode, LPARAM lParam) {
  const HWND hCompanion = GetCompanionWnd();
  return hCompanion && ::PostMessage(hCompanion, WM_PANELCMD, nCode, lParam) ? TRUE : FALSE;
}

void CMonitorDlg::KeepCompanionInformed() {
  // Found by its mailbox: a companion that is slow to send its commands is not gone. One
  // that opened its window too late for the begin hears of the episode now.
  if (m_bCompanionToldOfAlarm && ::FindWindow(nullptr, COMPANION_WINDOW_TITLE)) return;
  m_bCompanionToldOfAlarm = PostToCompanion(ALARM_BEGIN, m_nAlarmCode);
}
