// Starting a program file exactly as named, and opening an address with the desktop's opener.
#include <qlafx/shell.h>
#include <qlwin/error.h>
#include <qlwin/process.h>

#include "window_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each test gets its own temporary window folder, and the scripts made here and the files they
// leave go with it when the fixture ends.
class ProgramStartTest : public ::testing::Test {
 protected:
  // A program that leaves a file named after itself (and its first argument) when it runs.
  std::string MakeProgram(const std::string& name) {
    const std::string path = m_folder.path() + "/" + name;
    // The script makes an empty file named by its own path plus ".ran" and its first argument, so
    // a test sees which file ran and with what; "prog" started with "-a b;c" leaves "prog.ran-a
    // b;c".
    std::ofstream(path) << "#!/bin/sh\n: > \"$0.ran$1\"\n";
    // Without the execute bit the script would be refused as no program file.
    chmod(path.c_str(), 0700);
    return path;
  }
  TemporaryWindowFolder m_folder;
};

TEST_F(ProgramStartTest, StartsExactlyTheNamedFile) {
  // Were the path split at its spaces or read by a shell, the decoy would run, or the
  // command after the ';'.
  const std::string decoy = MakeProgram("plim");
  // The name holds a space and a ';': splitting at the space would start "plim", and a shell would
  // also run "touch injected".
  const std::string program = MakeProgram("plim sett;touch injected");
  // WinExec reports success with a value above 31; smaller values are error numbers.
  ASSERT_GT(WinExec(program.c_str(), 1), 31u);
  EXPECT_TRUE(WaitFor([&] { return FileExists(program + ".ran"); }));
  EXPECT_FALSE(FileExists(decoy + ".ran"));
  EXPECT_FALSE(FileExists(m_folder.path() + "/injected"));
  // Checked in the current folder too, since a shell would have run the touch there.
  EXPECT_FALSE(FileExists("injected"));
}

TEST_F(ProgramStartTest, RefusesWhatIsNoProgramFile) {
  const std::string plain = m_folder.path() + "/plain";
  std::ofstream(plain) << "not a program\n";
  // Bare and relative names, and the empty one, give path-not-found; a missing absolute file gives
  // file-not-found; a plain file or a folder gives bad format.
  const struct {
    std::string path;
    UINT result;
  } cases[] = {
      {"", ERROR_PATH_NOT_FOUND},
      {"plimsett", ERROR_PATH_NOT_FOUND},
      {"./plimsett", ERROR_PATH_NOT_FOUND},
      {m_folder.path() + "/missing", ERROR_FILE_NOT_FOUND},
      {plain, ERROR_BAD_FORMAT},
      {m_folder.path(), ERROR_BAD_FORMAT},
  };
  for (const auto& c : cases) EXPECT_EQ(WinExec(c.path.c_str(), 1), c.result) << c.path;
  EXPECT_EQ(WinExec(nullptr, 1), ERROR_PATH_NOT_FOUND);
  // StartDetachedProcess refuses a relative program path as well.
  EXPECT_FALSE(StartDetachedProcess("relative/program", {}));
}

TEST_F(ProgramStartTest, ArgumentsTravelAsTheyStand) {
  const std::string program = MakeProgram("prog");
  // The argument goes over as one word, so its space and ';' reach the script as written.
  ASSERT_TRUE(StartDetachedProcess(program, {"-a b;c"}));
  EXPECT_TRUE(WaitFor([&] { return FileExists(program + ".ran-a b;c"); }));
}

TEST_F(ProgramStartTest, OpenerGetsTheAddressAsOneArgument) {
  const std::string opener = MakeProgram("xdg-open");
  // PATH is saved to be put back after the calls; an unset PATH comes back as empty.
  const char* saved = std::getenv("PATH");
  const std::string savedPath = saved ? saved : "";
  // Only the temporary folder is searched, so the fake xdg-open made above is the opener found.
  setenv("PATH", m_folder.path().c_str(), 1);
  // ShellExecute's result is an error number dressed as a handle: above 32 means started, at most
  // 32 names the failure.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", "-x y", nullptr, nullptr, 10));
  const auto otherVerb = reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "print", "file", nullptr, nullptr, 10));
  const auto empty = reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", "", nullptr, nullptr, 10));
  setenv("PATH", "/nonexistent", 1);
  // With no opener anywhere on PATH, even a null verb ends in file-not-found.
  const auto noOpener = reinterpret_cast<INT_PTR>(ShellExecute(nullptr, nullptr, "file", nullptr, nullptr, 10));
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_GT(result, 32);
  EXPECT_TRUE(WaitFor([&] { return FileExists(opener + ".ran-x y"); }));
  // Only "open" goes to the opener: another verb, or an empty file, gives no-association.
  EXPECT_EQ(otherVerb, SE_ERR_NOASSOC);
  EXPECT_EQ(empty, SE_ERR_NOASSOC);
  EXPECT_EQ(noOpener, SE_ERR_FNF);
}

}  // namespace
