// qlsetup: the installation step that records the working folder.
#include <qlwin/registry.h>

#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Key under HKEY_LOCAL_MACHINE where the setup tool writes WorkDir.
const char kSettingsKey[] = "Software\\Tessaro\\Quorbel Live";

// The WorkDir value as stored; empty when there is none.
std::string StoredWorkDir() {
  HKEY key = nullptr;
  // A missing key gives the same empty result as a missing value, so tests that expect nothing
  // stored pass either way.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
  char text[PATH_MAX];
  DWORD size = sizeof text;
  DWORD type = REG_NONE;
  // size goes in as the buffer's capacity and comes back as the bytes the value takes; any error
  // or non-string type yields an empty string.
  const LONG error = RegQueryValueEx(key, "WorkDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return error == ERROR_SUCCESS && type == REG_SZ ? std::string(text, size) : std::string();
}

TEST(SetupToolTest, RecordsTheAbsoluteWorkingFolder) {
  TempRegistry registry;
  const std::string work = registry.Folder() + "/work";
  std::filesystem::create_directory(work);
  // The argument goes up through ".." and ends with a slash, yet the stored value must equal the
  // plain absolute path, so the tool normalizes it before writing.
  ASSERT_EQ(RunProgram({QL_SETUP_PATH, work + "/../work/"}), 0);
  EXPECT_EQ(StoredWorkDir(), work);
  // Again over an existing key, with another folder.
  ASSERT_EQ(RunProgram({QL_SETUP_PATH, registry.Folder()}), 0);
  EXPECT_EQ(StoredWorkDir(), registry.Folder());
}

// The program reads the value whole, however long.
TEST(SetupToolTest, RecordsALongWorkingFolderWhole) {
  TempRegistry registry;
  std::string deep = registry.Folder();
  while (deep.size() <= 400) deep += "/" + std::string(60, 'd');
  std::filesystem::create_directories(deep);
  ASSERT_EQ(RunProgram({QL_SETUP_PATH, deep}), 0);
  EXPECT_EQ(StoredWorkDir(), deep);
}

TEST(SetupToolTest, RefusesWhatTheProgramCouldNotUse) {
  TempRegistry registry;
  const std::string file = registry.Folder() + "/file";
  std::FILE* created = std::fopen(file.c_str(), "w");
  ASSERT_NE(created, nullptr);
  std::fclose(created);
  const struct {
    const char* what;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no folder", {QL_SETUP_PATH}},
      {"two folders", {QL_SETUP_PATH, registry.Folder(), registry.Folder()}},
      {"a missing folder", {QL_SETUP_PATH, registry.Folder() + "/missing"}},
      {"a file", {QL_SETUP_PATH, file}},
  };
  for (const auto& c : cases) {
    // Each bad argument list must exit with status 1; the separate file above makes the "a file"
    // case a path that exists but is no folder.
    EXPECT_EQ(RunProgram(c.arguments), 1) << c.what;
    // The registry is new for this test and no case succeeds, so WorkDir must stay absent after
    // every one.
    EXPECT_EQ(StoredWorkDir(), "") << c.what;
  }
}

}  // namespace
