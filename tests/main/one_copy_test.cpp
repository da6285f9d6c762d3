// quorbel-live as processes on one settings file: a second copy says so on standard error
// and in a box that names the file, and ends with status 1, leaving the first copy's
// window, companion and settings as they were; a copy with settings of its own runs
// beside it; a copy that was killed holds out no later one.
#include "main_window_support.h"
#include "server_process.h"

#include <qlwin/mailbox.h>

#include <signal.h>

#include <map>
#include <string>

namespace {

constexpr char kTitle[] = "Quorbel Live";

// Settings of each kind, as stored: type and bytes, by name.
std::map<std::string, std::pair<DWORD, std::string>> StoredSettings() {
  static const char* const kNames[] = {"WorkDir",    "CurrentDevice", "VideoSource",
                                       "Alarm_Clip", "Mail_Password", "Sensitive_Level"};
  std::map<std::string, std::pair<DWORD, std::string>> values;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  for (const char* name : kNames) {
    BYTE data[1024];
    DWORD type = REG_NONE, size = sizeof data;
    if (RegQueryValueEx(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS)
      values[name] = {type, std::string(reinterpret_cast<const char*>(data), size)};
  }
  RegCloseKey(key);
  return values;
}

// Kills a copy still running when a test ends early, which would otherwise hold the
// test's output open.
class Running {
 public:
  explicit Running(pid_t pid) : m_pid(pid) {}
  ~Running() {
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  pid_t m_pid;
};

class OneCopyTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
    UseCameras(kStillCamera);
  }
  std::string CompanionLog() const { return ReadTextFile(m_logDir.Path() / "plimsett.log"); }
  // Starts a copy and waits until its window has its mailbox and the companion runs.
  pid_t StartUp() {
    const pid_t pid = StartProgram({QL_PROGRAM_PATH});
    const bool up =
        pid > 0 && WaitFor([&] { return MailboxExists(kTitle) && CountOf(CompanionLog(), "started") >= 1; });
    if (!up && pid > 0) {
      kill(pid, SIGKILL);
      WaitProgram(pid);
    }
    return up ? pid : -1;
  }

  TempFolder m_logDir{"ql-one-copy-log"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv m_companionLog{"PLIMSETT_LOG", (m_logDir.Path() / "plimsett.log").c_str()};
  ScopedEnv m_modalLog{"QUORBEL_MODAL_LOG", (m_logDir.Path() / "modal.log").c_str()};
};

TEST_F(OneCopyTest, ASecondCopyOnTheSameSettingsSaysSoAndEndsTouchingNothing) {
  const pid_t first = StartUp();
  ASSERT_GT(first, 0) << CompanionLog();
  const Running firstRunning(first);
  const auto settings = StoredSettings();
  ASSERT_FALSE(settings.empty());

  const fs::path errors = m_logDir.Path() / "second.err";
  const pid_t second = StartProgram({QL_PROGRAM_PATH}, errors.string());
  ASSERT_GT(second, 0);
  const Running secondRunning(second);
  const std::string file = fs::canonical(m_registry.File()).string();
  const std::string box = "open Quorbel Live is already running on the settings file " + file + ".";
  const bool shown = WaitFor([&] { return CountOf(ReadTextFile(m_logDir.Path() / "modal.log"), box) == 1; });
  // The box ends on a signal as on its OK button.
  kill(second, shown ? SIGTERM : SIGKILL);
  EXPECT_EQ(WaitProgram(second), 1);
  ASSERT_TRUE(shown) << ReadTextFile(m_logDir.Path() / "modal.log") << ReadTextFile(errors);
  const std::vector<std::string> lines = LinesWith(ReadTextFile(errors), "quorbel-live:");
  ASSERT_EQ(lines.size(), 1u) << ReadTextFile(errors);
  EXPECT_NE(lines[0].find("another copy runs on the settings file " + file), std::string::npos) << lines[0];
  // Only the first copy's main window and the second's box opened a loop.
  const std::string modal = ReadTextFile(m_logDir.Path() / "modal.log");
  EXPECT_EQ(CountOf(modal, "open "), 2) << modal;

  // The first copy runs on, with its window, its companion and its settings.
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
  EXPECT_TRUE(MailboxExists(kTitle));
  EXPECT_EQ(CountOf(CompanionLog(), "started"), 1) << CompanionLog();
  EXPECT_EQ(CountOf(CompanionLog(), "APP_CLOSING"), 0) << CompanionLog();
  EXPECT_EQ(StoredSettings(), settings);

  // A copy with settings and windows of its own runs beside it.
  {
    TempRegistry registry;
    TempFolder windows("ql-one-copy-windows");
    ScopedEnv windowDir("QUORBEL_WINDOW_DIR", windows.Path().c_str());
    TempFolder logs("ql-one-copy-own-log");
    ScopedEnv companionLog("PLIMSETT_LOG", (logs.Path() / "plimsett.log").c_str());
    ASSERT_EQ(RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}), 0);
    ASSERT_EQ(RunProgram({QL_SETUP_PATH, m_workDir.Path().string()}), 0);
    const pid_t own = StartProgram({QL_PROGRAM_PATH});
    ASSERT_GT(own, 0);
    const Running ownRunning(own);
    const bool up = WaitFor([&] { return MailboxExists(kTitle); });
    kill(own, up ? SIGTERM : SIGKILL);
    EXPECT_EQ(WaitProgram(own), 0);
    EXPECT_TRUE(up);
  }

  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitProgram(first), 0);
  EXPECT_TRUE(WaitFor([&] { return CountOf(CompanionLog(), "received APP_CLOSING") == 1; })) << CompanionLog();
}

TEST_F(OneCopyTest, ACopyThatWasKilledHoldsOutNoLaterOne) {
  const pid_t killed = StartUp();
  ASSERT_GT(killed, 0) << CompanionLog();
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  WaitProgram(killed);
  // Its companion lives on, and holds nothing of it.
  const pid_t next = StartUp();
  ASSERT_GT(next, 0) << CompanionLog();
  const Running nextRunning(next);
  ASSERT_EQ(kill(next, SIGTERM), 0);
  EXPECT_EQ(WaitProgram(next), 0);
}

}  // namespace
