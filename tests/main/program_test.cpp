// quorbel-live as a process: it comes up with a synthetic camera on the offscreen
// platform, starts the companion from its working folder, and on a termination signal
// tells the companion, saves its settings and exits 0.
#include "main_window_support.h"
#include "server_process.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <qlwin/mailbox.h>

#include <signal.h>

namespace {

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
  const bool up = WaitFor([&] { return MailboxExists("Quorbel Live") && CountOf(ReadTextFile(log), "started") == 1; });
  if (!up) kill(pid, SIGKILL);
  ASSERT_TRUE(up) << ReadTextFile(log);

  ASSERT_EQ(kill(pid, GetParam()), 0);
  EXPECT_EQ(WaitProgram(pid), 0);

  // The running companion was told, and no second one was started for it.
  EXPECT_TRUE(WaitFor([&] { return CountOf(ReadTextFile(log), "ending") == 1; })) << ReadTextFile(log);
  const std::string text = ReadTextFile(log);
  EXPECT_EQ(CountOf(text, "started"), 1) << text;
  EXPECT_EQ(CountOf(text, "received APP_CLOSING"), 1) << text;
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
