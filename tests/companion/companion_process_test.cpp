// The companion as a process beside a main window of this test: found when running and
// started when missing, one at a time, its commands for an episode in order, and its end
// on APP_CLOSING or when the main window goes away.
#include "companion_codes.h"

#include <qlafx/cwnd.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_mailbox.h>
#include <qlwin/process.h>

#include "../mailbox/window_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <vector>

extern char** environ;

namespace {

using Commands = std::vector<WPARAM>;

// Stands for Quorbel Live's main window: it takes from outside only the commands.
class MainWnd : public CWnd {
 public:
  BOOL Create() {
    if (!CreateEx(0, WC_GENERIC, MAIN_WINDOW_TITLE, WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) return FALSE;
    return SetOutsideMessageFilter(m_hWnd, WM_PANELCMD, ALARM_SNAPSHOT, ALARM_SNAPSHOT_BURST);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PANELCMD) {
      commands.push_back(wParam);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  Commands commands;
};

const auto pump = [] { PumpWaitingMessages(); };

class CompanionProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The companion is started detached; as the subreaper this test still gets it back
    // as a child when it ends, and can tell that its process is gone.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_log = m_folder.path() + "/plimsett.log";
    m_script = m_folder.path() + "/plimsett.script";
    setenv("PLIMSETT_LOG", m_log.c_str(), 1);
    setenv("PLIMSETT_SCRIPT", m_script.c_str(), 1);
    WriteScript("minute 30\n");
  }
  void TearDown() override {
    // A companion still running ends with the main window's mailbox; wait for it.
    m_main.reset();
    for (pid_t pid : StartedCompanions()) WaitForEnd(pid);
    unsetenv("PLIMSETT_LOG");
    unsetenv("PLIMSETT_SCRIPT");
  }

  void WriteScript(const std::string& text) { std::ofstream(m_script) << text; }

  // What the main window does before each message: find the companion, else start it
  // and look once more.
  HWND FindOrStartCompanion() {
    if (HWND found = FindWindow(nullptr, COMPANION_TITLE)) return found;
    WinExec(QL_PLIMSETT_PATH, 1);
    return FindWindow(nullptr, COMPANION_TITLE);
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream file(m_log);
    for (std::string line; std::getline(file, line);) lines.push_back(line.substr(line.find(": ") + 2));
    return lines;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : LogLines())
      if (line == text) return true;
    return false;
  }
  std::set<pid_t> StartedCompanions() const {
    std::set<pid_t> pids;
    std::ifstream file(m_log);
    for (std::string line; std::getline(file, line);)
      if (line.size() > 9 && line.compare(0, 9, "plimsett[") == 0) pids.insert(std::stoi(line.substr(9)));
    return pids;
  }
  // Commands the log says were sent, in order.
  Commands SentCommands() const {
    static const std::pair<const char*, WPARAM> names[] = {
        {"sent ALARM_SOUND_START", ALARM_SOUND_START}, {"sent ALARM_SNAPSHOT_BURST", ALARM_SNAPSHOT_BURST},
        {"sent ALARM_MAIL_ATTACH", ALARM_MAIL_ATTACH}, {"sent ALARM_CLIP_START", ALARM_CLIP_START},
        {"sent ALARM_CLIP_STOP", ALARM_CLIP_STOP},     {"sent ALARM_SOUND_STOP", ALARM_SOUND_STOP},
        {"sent ALARM_SNAPSHOT", ALARM_SNAPSHOT},       {"sent ALARM_MAIL", ALARM_MAIL},
    };
    Commands sent;
    for (const std::string& line : LogLines())
      for (const auto& name : names)
        if (line == name.first) sent.push_back(name.second);
    return sent;
  }
  static bool WaitForEnd(pid_t pid) {
    // Reaped here or already before: either way the process is gone.
    return WaitFor([pid] {
      int status;
      const pid_t reaped = waitpid(pid, &status, WNOHANG);
      return reaped == pid || (reaped < 0 && errno == ECHILD && kill(pid, 0) != 0);
    });
  }

  TemporaryWindowFolder m_folder;
  std::string m_log;
  std::string m_script;
  std::unique_ptr<MainWnd> m_main = std::make_unique<MainWnd>();
};

TEST_F(CompanionProcessTest, StartedWhenMissingFoundWhenRunningAndEndedByAppClosing) {
  ASSERT_TRUE(m_main->Create());
  EXPECT_EQ(FindWindow(nullptr, COMPANION_TITLE), nullptr);
  FindOrStartCompanion();
  ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, COMPANION_TITLE) != nullptr; }, pump));
  ASSERT_TRUE(WaitFor([&] { return Logged("started"); }));

  // Found before every message: no second start.
  for (int i = 0; i < 5; ++i) ASSERT_NE(FindOrStartCompanion(), nullptr);
  EXPECT_EQ(StartedCompanions().size(), 1u);

  // One started anyway sees the first one's window and ends at once.
  ASSERT_GT(WinExec(QL_PLIMSETT_PATH, 1), 31u);
  ASSERT_TRUE(WaitFor([&] { return Logged("ending: another companion is running"); }));
  const std::set<pid_t> both = StartedCompanions();
  ASSERT_EQ(both.size(), 2u);

  ASSERT_TRUE(PostMessage(FindOrStartCompanion(), WM_PANELCMD, APP_CLOSING, 0));
  ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, COMPANION_TITLE) == nullptr; }, pump));
  EXPECT_TRUE(Logged("received APP_CLOSING"));
  EXPECT_TRUE(Logged("ending: the main window closes"));
  for (pid_t pid : both) EXPECT_TRUE(WaitForEnd(pid)) << pid;
  EXPECT_TRUE(m_main->commands.empty());
}

TEST_F(CompanionProcessTest, EpisodeCommandsComeInOrder) {
  ASSERT_TRUE(m_main->Create());
  FindOrStartCompanion();
  ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, COMPANION_TITLE) != nullptr; }, pump));
  HWND companion = FindWindow(nullptr, COMPANION_TITLE);

  // Detection switched off while quiet: an end without an episode commands nothing.
  ASSERT_TRUE(PostMessage(companion, WM_PANELCMD, ALARM_END, 0));
  // Interval 1 (code 1604): a repeat every script minute of 30 ms.
  ASSERT_TRUE(PostMessage(companion, WM_PANELCMD, ALARM_BEGIN, 1604));
  const Commands begin{ALARM_SOUND_START, ALARM_SNAPSHOT_BURST, ALARM_MAIL_ATTACH, ALARM_CLIP_START};
  const Commands repeat{ALARM_SNAPSHOT_BURST, ALARM_MAIL_ATTACH};
  ASSERT_TRUE(WaitFor([&] { return m_main->commands.size() >= begin.size() + 2 * repeat.size(); }, pump));
  ASSERT_TRUE(PostMessage(companion, WM_PANELCMD, ALARM_END, 0));
  ASSERT_TRUE(WaitFor([&] { return Logged("sent ALARM_SOUND_STOP"); }, pump));
  ASSERT_TRUE(PostMessage(companion, WM_PANELCMD, APP_CLOSING, 0));
  ASSERT_TRUE(WaitFor([&] { return Logged("ending: the main window closes"); }, pump));

  // Everything the companion sent arrived, in the order it was sent.
  const Commands sent = SentCommands();
  ASSERT_TRUE(WaitFor([&] { return m_main->commands.size() >= sent.size(); }, pump));
  EXPECT_EQ(m_main->commands, sent);

  // begin, then whole repeats, then the end, and nothing after it.
  const Commands& got = m_main->commands;
  ASSERT_GE(got.size(), begin.size() + 2 * repeat.size() + 2);
  EXPECT_EQ(Commands(got.begin(), got.begin() + 4), begin);
  const size_t repeats = got.size() - begin.size() - 2;
  ASSERT_EQ(repeats % repeat.size(), 0u);
  for (size_t i = begin.size(); i < got.size() - 2; i += repeat.size())
    EXPECT_EQ(Commands(got.begin() + i, got.begin() + i + repeat.size()), repeat) << i;
  EXPECT_EQ(Commands(got.end() - 2, got.end()), (Commands{ALARM_CLIP_STOP, ALARM_SOUND_STOP}));
  const auto lines = LogLines();
  EXPECT_EQ(lines[1], "received ALARM_END");
  EXPECT_EQ(lines[2], "received ALARM_BEGIN 1604");
}

TEST_F(CompanionProcessTest, ScriptChangesTheAnswers) {
  WriteScript("minute 600000\nbegin ALARM_SNAPSHOT ALARM_MAIL\nend ALARM_SOUND_STOP\n");
  ASSERT_TRUE(m_main->Create());
  FindOrStartCompanion();
  ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, COMPANION_TITLE) != nullptr; }, pump));
  HWND companion = FindWindow(nullptr, COMPANION_TITLE);
  ASSERT_TRUE(PostMessage(companion, WM_PANELCMD, ALARM_BEGIN, 1612));
  ASSERT_TRUE(PostMessage(companion, WM_PANELCMD, ALARM_END, 0));
  ASSERT_TRUE(WaitFor([&] { return m_main->commands.size() >= 3; }, pump));
  EXPECT_EQ(m_main->commands, (Commands{ALARM_SNAPSHOT, ALARM_MAIL, ALARM_SOUND_STOP}));
}

TEST_F(CompanionProcessTest, EndsWhenTheMainWindowGoesAway) {
  ASSERT_TRUE(m_main->Create());
  FindOrStartCompanion();
  ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, COMPANION_TITLE) != nullptr; }, pump));
  ASSERT_TRUE(WaitFor([&] { return Logged("started"); }));
  const pid_t companion = *StartedCompanions().begin();
  m_main->DestroyWindow();
  ASSERT_TRUE(WaitFor([&] { return Logged("ending: the main window is gone"); }));
  EXPECT_TRUE(WaitForEnd(companion));
  EXPECT_EQ(FindWindow(nullptr, COMPANION_TITLE), nullptr);
}

// Runs plimsett as a child of the test and gives its exit status.
int RunToEnd() {
  char* argv[] = {const_cast<char*>(QL_PLIMSETT_PATH), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  bool ended = false;
  if (!WaitFor([&] { return ended = ended || waitpid(pid, &status, WNOHANG) == pid; })) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CompanionProcessTest, WithoutTheMainWindowItEndsAtOnce) {
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_TRUE(Logged("ending: the main window is not running"));
  EXPECT_EQ(FindWindow(nullptr, COMPANION_TITLE), nullptr);
}

TEST_F(CompanionProcessTest, BadScriptIsReportedAndNothingRuns) {
  ASSERT_TRUE(m_main->Create());
  WriteScript("minute 30\nbegin ALARM_SNAPSHOT ALARM_BEGIN\n");
  EXPECT_EQ(RunToEnd(), 2);
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], m_script + ": line 2: \"ALARM_BEGIN\" is no command to the main window");
  unlink(m_script.c_str());
  EXPECT_EQ(RunToEnd(), 2);
  EXPECT_TRUE(Logged("cannot read the script " + m_script));
}

}  // namespace
