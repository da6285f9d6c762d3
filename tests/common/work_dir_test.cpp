// The working folder as the program and the detector plug-in find it.
#include <common/registry_key.h>
#include <common/settings_key.h>
#include <common/work_dir.h>

#include <temp_registry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

void MakeKey() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void StoreWorkDir(const char* folder) {
  MakeKey();
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetString("WorkDir", folder));
  ASSERT_TRUE(key.Close());
}

// The folder the settings name, whatever its length; else the folder this process was
// started in (it has not changed folder), never nothing and never the root.
TEST(WorkDirTest, TheSettingsFolderElseTheStartFolder) {
  const std::string start = std::filesystem::current_path().string();
  ASSERT_NE(start, "/");
  const std::string longFolder = "/srv/" + std::string(400, 'w');
  const struct {
    const char* what;
    std::function<void(const TempRegistry&)> make;
    std::string found;
  } cases[] = {
      {"named", [](const TempRegistry&) { StoreWorkDir("/srv/quorbel"); }, "/srv/quorbel"},
      {"named with a long path", [&](const TempRegistry&) { StoreWorkDir(longFolder.c_str()); }, longFolder},
      {"the value empty", [](const TempRegistry&) { StoreWorkDir(""); }, start},
      {"the value missing", [](const TempRegistry&) { MakeKey(); }, start},
      {"the key absent", [](const TempRegistry&) {}, start},
      {"the settings file a FIFO",
       [](const TempRegistry& registry) { ASSERT_EQ(mkfifo(registry.File().c_str(), 0600), 0); }, start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempRegistry registry;
    c.make(registry);
    EXPECT_EQ(GetWorkDir(), c.found);
  }
  EXPECT_EQ(GetDefaultWorkDir(), start);
}

}  // namespace
