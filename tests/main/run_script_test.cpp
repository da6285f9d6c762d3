// What the run script's preparation leaves behind: a working folder with the skins, the
// overlay bitmaps, the program's icon, an empty SnapShot folder and the companion; the
// settings key naming it; the detector plug-in registered. A second run reuses all of it.
#include "main_window_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>

#include <fstream>

namespace {

constexpr char QL_PLUGIN_KEY[] = "CLSID\\{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}\\InprocServer32";

class RunScriptTest : public ::testing::Test {
 protected:
  int Prepare() { return RunProgram({"/bin/bash", QL_RUN_SCRIPT, "--prepare-only"}); }

  static std::string StoredWorkDir() {
    CRegistryKey key;
    char workDir[REG_VALUE_BUFFER] = {};
    const BOOL found = key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE) && key.QueryString("WorkDir", workDir);
    key.Close();
    return found ? workDir : "<missing>";
  }
  static std::string PluginServer() {
    CRegistryKey key;
    char path[REG_VALUE_BUFFER] = {};
    const BOOL found = key.Open(HKEY_CLASSES_ROOT, QL_PLUGIN_KEY, TRUE) && key.QueryString("", path);
    key.Close();
    return found ? path : "<missing>";
  }

  TempRegistry m_registry;
  TempFolder m_data{"ql-data"};
  ScopedEnv m_dataHome{"XDG_DATA_HOME", m_data.Path().c_str()};
  ScopedEnv m_tree{"QL_RUN_TREE", QL_BUILD_TREE};
};

TEST_F(RunScriptTest, MakesTheWorkingFolderTheSettingsKeyAndRegistersThePlugin) {
  ASSERT_EQ(Prepare(), 0);
  const fs::path workDir = m_data.Path() / "quorbel-live";
  EXPECT_EQ(StoredWorkDir(), workDir.string());
  for (const char* file : {"Skins/Main.ini", "Skins/Client.ini", "Skins/Bar.ini", "Skins/Rec.ini", "Target16.bmp",
                           "Target32.bmp", "logo32.bmp", "logo64.bmp", "QuorbelLive.ico"})
    EXPECT_TRUE(fs::is_regular_file(workDir / file)) << file;
  EXPECT_TRUE(fs::is_directory(workDir / "SnapShot"));
  EXPECT_TRUE(fs::is_empty(workDir / "SnapShot"));
  EXPECT_EQ(fs::canonical(workDir / "plimsett"), fs::canonical(QL_COMPANION_PATH));
  EXPECT_EQ(fs::canonical(PluginServer()), fs::canonical(QL_PLUGIN_PATH));

  // A second run keeps what the user changed there.
  { std::ofstream(workDir / "Skins/Main.ini") << "[Screen]\n"; }
  { std::ofstream(workDir / "SnapShot/20260101120000.jpg") << "jpeg"; }
  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(fs::file_size(workDir / "Skins/Main.ini"), 9u);
  EXPECT_TRUE(fs::exists(workDir / "SnapShot/20260101120000.jpg"));
  EXPECT_EQ(StoredWorkDir(), workDir.string());
}

TEST_F(RunScriptTest, AWorkingFolderTheSettingsNameIsUsedAsItIs) {
  TempFolder own("ql-own-workdir");
  ASSERT_EQ(RunProgram({QL_SETUP_PATH, own.Path().string()}), 0);
  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(StoredWorkDir(), own.Path().string());
  EXPECT_FALSE(fs::exists(m_data.Path() / "quorbel-live"));
  EXPECT_EQ(fs::canonical(own.Path() / "plimsett"), fs::canonical(QL_COMPANION_PATH));
  // A folder made before the program had an icon gets it.
  EXPECT_TRUE(fs::is_regular_file(own.Path() / "QuorbelLive.ico"));
}

}  // namespace
