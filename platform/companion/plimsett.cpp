// plimsett: the companion of Quorbel Live, which turns alarm reports into action
// commands. One runs at a time; it needs the main window running. Environment:
// PLIMSETT_SCRIPT names a script that replaces the policy (companion_policy.h),
// PLIMSETT_LOG a log file (else standard error); the window folder is the one of every
// mailbox (QUORBEL_WINDOW_DIR, else $XDG_RUNTIME_DIR/quorbel-windows).
#include "companion_log.h"
#include "companion_policy.h"
#include "companion_wnd.h"

#include <qlafx/message_loop.h>
#include <qlafx/window_mailbox.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool ReadScript(const char* path, CCompanionPolicy* policy, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "cannot read the script " + std::string(path);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (policy->LoadScript(text.str(), error)) return true;
  *error = std::string(path) + ": " + *error;
  return false;
}

}  // namespace

int main() {
  // The companion's window is never shown: it needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  CCompanionLog log(std::getenv("PLIMSETT_LOG"));
  CCompanionPolicy policy;
  const char* script = std::getenv("PLIMSETT_SCRIPT");
  std::string error;
  if (script && *script && !ReadScript(script, &policy, &error)) {
    log.Write(error);
    return 2;
  }
  if (FindWindow(nullptr, COMPANION_TITLE)) {
    log.Write("ending: another companion is running");
    return 0;
  }
  const HWND mainWindow = FindWindow(nullptr, MAIN_WINDOW_TITLE);
  if (!mainWindow) {
    log.Write("ending: the main window is not running");
    return 0;
  }
  CCompanionWnd window(policy, log, mainWindow);
  if (!window.CreateCompanion()) {
    log.Write("ending: another companion is running");
    return 0;
  }
  log.Write("started");
  return RunMessageLoop();
}
