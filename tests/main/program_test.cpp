// quorbel-live as a process: it comes up with a synthetic camera on the offscreen
// platform, starts the companion from its working folder, and on a termination signal
// tells the companion, saves its settings and exits 0.
#include "main_window_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <qlwin/mailbox.h>

#include <signal.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Waits, a bounded time, until done() holds.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

class ProgramTest : public MainWindowFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // A link, as the run script makes it: the program finds its libraries beside its real file.
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
  }
  TempFolder m_logDir{"ql-companion-log"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv m_log{"PLIMSETT_LOG", (m_logDir.Path() / "plimsett.log").c_str()};
};

TEST_P(ProgramTest, ComesUpAndOnASignalTellsTheCompanionSavesAndExitsZero) {
  UseCameras(kStillCamera);
  const fs::path log = m_logDir.Path() / "plimsett.log";
  const pid_t pid = StartProgram({QL_PROGRAM_PATH});
  ASSERT_GT(pid, 0);
  // Up: its window has its mailbox, and its start-up has started the companion.
  const bool up = WaitFor([&] { return MailboxExists("Quorbel Live") && Count(ReadFile(log), "started") == 1; });
  if (!up) kill(pid, SIGKILL);
  ASSERT_TRUE(up) << ReadFile(log);

  ASSERT_EQ(kill(pid, GetParam()), 0);
  EXPECT_EQ(WaitProgram(pid), 0);

  // The running companion was told, and no second one was started for it.
  EXPECT_TRUE(WaitFor([&] { return Count(ReadFile(log), "ending") == 1; })) << ReadFile(log);
  const std::string text = ReadFile(log);
  EXPECT_EQ(Count(text, "started"), 1) << text;
  EXPECT_EQ(Count(text, "received APP_CLOSING"), 1) << text;
  EXPECT_FALSE(MailboxExists("Quorbel Live"));

  CRegistryKey key;
  char device[REG_VALUE_BUFFER] = {};
  DWORD level = 0;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  EXPECT_TRUE(key.QueryString("CurrentDevice", device));
  EXPECT_TRUE(key.QueryDWORD("Sensitive_Level", &level));
  key.Close();
  EXPECT_STREQ(device, "Desk Camera");
  EXPECT_EQ(level, 3u);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
