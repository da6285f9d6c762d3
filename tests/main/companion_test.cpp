// The lookup of the companion program: the program file of the working folder is started
// exactly, only from an absolute working folder, and once while it is coming up; the
// first message after a start reaches the companion.
#include "main_window_support.h"

#include "companion_codes.h"

#include <qlafx/window_mailbox.h>

#include <sys/stat.h>

#include <fstream>

namespace {

int Lines(const fs::path& file) {
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

bool WaitForLines(const fs::path& file, int count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Lines(file) < count && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Lines(file) >= count;
}

class CompanionTest : public ::testing::Test {
 protected:
  // A companion that notes each start in a file and never opens a window.
  void MakeCompanion(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path program = folder / COMPANION_PROGRAM_FILE;
    std::ofstream(program) << "#!/bin/sh\necho started >> '" << m_starts.string() << "'\n";
    chmod(program.c_str(), 0755);
  }

  TempFolder m_folder{"ql-companion"};
  TempFolder m_windowDir{"ql-windows"};
  ScopedEnv m_windowDirEnv{"QUORBEL_WINDOW_DIR", m_windowDir.Path().c_str()};
  fs::path m_starts = m_folder.Path() / "starts";
};

TEST_F(CompanionTest, AMissingWindowStartsTheProgramFileOnceWhileItComesUp) {
  const fs::path workDir = m_folder.Path() / "work dir; with 'odd' $(name)";
  MakeCompanion(workDir);
  CMonitorDlg dlg;
  dlg.m_strWorkDir = workDir.c_str();
  EXPECT_EQ(dlg.GetCompanionWnd(), nullptr);
  ASSERT_TRUE(WaitForLines(m_starts, 1));
  // A copy that opened no window is not started again at once.
  EXPECT_EQ(dlg.GetCompanionWnd(), nullptr);
  dlg.PostToCompanion(ALARM_END, 0);
  // A second copy would have noted its start by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Lines(m_starts), 1);
}

TEST_F(CompanionTest, NothingIsStartedWithoutAnAbsoluteWorkingFolder) {
  MakeCompanion(m_folder.Path() / "relative");
  const std::string relative = fs::relative(m_folder.Path() / "relative", fs::current_path()).string();
  for (const std::string& workDir : {std::string(), relative}) {
    CMonitorDlg dlg;
    dlg.m_strWorkDir = workDir.c_str();
    EXPECT_EQ(dlg.GetCompanionWnd(), nullptr) << "\"" << workDir << "\"";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Lines(m_starts), 0);
}

// The main window reporting motion at every detection poll.
class CMotionDlg : public CMonitorDlg {
 public:
  int GetDetectAlarm() override { return 1; }
};

// The companion program in the working folder, taking snapshots only.
class CompanionRestartTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / COMPANION_PROGRAM_FILE);
    fs::create_directory(SnapshotDir());
    std::ofstream(m_script) << "begin ALARM_SNAPSHOT\nrepeat\nend\n";
  }
  void TearDown() override {
    if (::IsWindow(m_dlg)) m_dlg.Shutdown();
    MainWindowFixture::TearDown();
  }
  fs::path SnapshotDir() const { return m_workDir.Path() / "SnapShot"; }
  static HWND Companion() { return ::FindWindow(nullptr, COMPANION_WINDOW_TITLE); }
  std::string Log() const {
    std::ifstream in(m_log);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path m_script = m_workDir.Path() / "policy";
  fs::path m_log = m_workDir.Path() / "companion.log";
  ScopedEnv m_scriptEnv{"PLIMSETT_SCRIPT", m_script.c_str()};
  ScopedEnv m_logEnv{"PLIMSETT_LOG", m_log.c_str()};
  CMotionDlg m_dlg;
};

// Another copy of the program ends the companion both share as it closes; at the next
// alarm the companion is started again, and the alarm's report reaches it.
TEST_F(CompanionRestartTest, TheAlarmAfterTheCompanionEndedIsCarriedOut) {
  UseCameras(kStillCamera);
  ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
  ASSERT_NE(m_dlg.GetCaptureGraph(), nullptr);
  m_dlg.m_bAlarmMail = TRUE;
  ASSERT_TRUE(PumpUntil([] { return Companion() != nullptr; })) << Log();
  ::PostMessage(Companion(), WM_PANELCMD, APP_CLOSING, 0);
  ASSERT_TRUE(PumpUntil([] { return Companion() == nullptr; })) << Log();

  m_dlg.OnDetectPollTimer();
  EXPECT_TRUE(PumpUntil([&] { return !fs::is_empty(SnapshotDir()); })) << Log();
  EXPECT_NE(Log().find("received ALARM_BEGIN"), std::string::npos) << Log();
}

}  // namespace
