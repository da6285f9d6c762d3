// The lookup of the companion program: the program file of the working folder is started
// exactly, only from an absolute working folder, and once while it is coming up.
#include "main_window_support.h"

#include "companion_codes.h"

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
  // The next lookups come before the first copy could be up: no second copy.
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

}  // namespace
