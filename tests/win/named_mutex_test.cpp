// The named mutex of a settings file: one holder for a name and a settings file however
// the file is named, none shared between names or settings files, free again once its
// holder lets go; a settings file in a device's place still gives one holder and makes
// nothing beside the device; without a window folder there is no mutex to hold.
#include "temp_registry.h"

#include <qlwin/named_mutex.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kName[] = "TESSARO QUORBEL ONLY";

// An environment variable set (or unset, for NULL) while the object lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { m_old ? setenv(m_name.c_str(), m_old->c_str(), 1) : unsetenv(m_name.c_str()); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// A private folder of the test's own.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = fs::temp_directory_path().string() + "/ql-mutex-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = fs::canonical(pattern);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

class NamedMutexTest : public ::testing::Test {
 protected:
  TempRegistry m_registry;
  ScratchFolder m_windows;
  ScopedVariable m_windowDir{"QUORBEL_WINDOW_DIR", m_windows.Path().c_str()};
};

TEST_F(NamedMutexTest, OneHolderForANameAndASettingsFileHoweverTheFileIsNamed) {
  const fs::path settings = fs::canonical(m_registry.Folder()) / "registry.db";
  ScratchFolder links;
  fs::create_directory_symlink(m_registry.Folder(), links.Path() / "linked");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);

  auto first = std::make_unique<CNamedMutex>(kName);
  ASSERT_TRUE(first->Held());
  EXPECT_FALSE(first->AlreadyExists());
  EXPECT_EQ(first->SettingsFile(), settings.string()) << "named before the file exists";

  const struct {
    const char* name;
    const char* mutex;
    std::string settings;  // as QUORBEL_REGISTRY names it
    bool bMeets;
  } cases[] = {
      {"the same", kName, settings.string(), true},
      {"relative to the folder the process started in", kName, fs::relative(settings, cwd).string(), true},
      {"through a linked folder", kName, (links.Path() / "linked" / "registry.db").string(), true},
      {"another name", "ANOTHER MUTEX", settings.string(), false},
      {"another settings file", kName, (links.Path() / "registry.db").string(), false},
  };
  // A folder made current later changes nothing.
  ASSERT_EQ(chdir(links.Path().c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVariable file("QUORBEL_REGISTRY", c.settings.c_str());
    const CNamedMutex second(c.mutex);
    EXPECT_EQ(second.AlreadyExists(), c.bMeets ? TRUE : FALSE);
    EXPECT_EQ(second.Held(), c.bMeets ? FALSE : TRUE);
  }
  ASSERT_EQ(chdir(cwd), 0);

  first.reset();
  const CNamedMutex next(kName);
  EXPECT_TRUE(next.Held()) << "not let go by its holder";
}

TEST_F(NamedMutexTest, ADeviceInTheSettingsFilesPlaceStillHasOneHolderAndNothingBesideIt) {
  ScopedVariable file("QUORBEL_REGISTRY", "/dev/null");
  const auto devices = [] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/dev")) names.push_back(entry.path().filename());
    return names.size();
  };
  const size_t before = devices();
  const CNamedMutex first(kName);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(first.SettingsFile(), "/dev/null");
  const CNamedMutex second(kName);
  EXPECT_TRUE(second.AlreadyExists());
  EXPECT_EQ(devices(), before);
}

TEST_F(NamedMutexTest, WithoutAWindowFolderThereIsNoMutexToHold) {
  ScopedVariable windows("QUORBEL_WINDOW_DIR", nullptr);
  ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  const CNamedMutex first(kName);
  const CNamedMutex second(kName);
  EXPECT_FALSE(first.Held());
  EXPECT_FALSE(second.AlreadyExists());
}

}  // namespace
