// The companion program's window and the messages to it.
#include "companion_codes.h"
#include "monitor_dlg.h"

#include <qlafx/window_mailbox.h>
#include <qlwin/path.h>
#include <qlwin/process.h>

#include <string>

namespace {

// A companion just started needs a moment before its window can be found; until then
// the lookups before the next messages start no further copy.
constexpr auto kCompanionStartGrace = std::chrono::seconds(5);

}  // namespace

HWND CMonitorDlg::GetCompanionWnd() {
  if (HWND hCompanion = ::FindWindow(nullptr, COMPANION_WINDOW_TITLE)) return hCompanion;
  const auto now = std::chrono::steady_clock::now();
  if (!m_tCompanionStarted || now - *m_tCompanionStarted >= kCompanionStartGrace) {
    // Exactly the program file in the working folder; nothing when the folder is not
    // an absolute path, since a relative one would name a file wherever the program runs.
    const std::string strWorkDir = m_strWorkDir.IsEmpty() ? std::string() : ResolvePath(m_strWorkDir);
    if (!strWorkDir.empty() && strWorkDir.front() == '/') {
      const std::string strProgram = strWorkDir + "/" + COMPANION_PROGRAM_FILE;
      if (WinExec(strProgram.c_str(), SW_SHOWNORMAL) > 31) m_tCompanionStarted = now;
    }
  }
  return ::FindWindow(nullptr, COMPANION_WINDOW_TITLE);
}

void CMonitorDlg::PostToCompanion(WPARAM nCode, LPARAM lParam) {
  if (HWND hCompanion = GetCompanionWnd()) ::PostMessage(hCompanion, WM_PANELCMD, nCode, lParam);
}
