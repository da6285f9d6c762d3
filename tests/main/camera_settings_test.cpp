// quorbel-live as a process whose settings file cannot be used: set aside as damaged, a
// FIFO or a device in its place, its folder read-only, its disk full, or the class keys
// taken out of it; or a settings path of /dev/null from the start; or settings that name
// no working folder. The plug-in was registered (for /dev/null, under that path); the
// camera runs all the same: no capture failure box, and detection over the whole picture
// sees the moving square and tells the companion, which the program starts from the
// folder it was started in, of an alarm.
#include "main_window_support.h"
#include "program_input.h"
#include "server_process.h"

#include <private_mount.h>
#include <qlwin/mailbox.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr char kMainTitle[] = "Quorbel Live";
constexpr char kMovingCamera[] = "Desk Camera:speed=8";

enum class Spoil { kDamaged, kFifo, kDevice, kReadOnlyFolder, kFullDisk, kClassKeysDeleted, kDevNull, kNoWorkDir };

struct UnusableSettingsCase {
  const char* name;
  Spoil spoil;
  const char* says;  // what the line on standard error says of the settings file; NULL: no line
};

const UnusableSettingsCase kCases[] = {
    {"DamagedAndSetAside", Spoil::kDamaged, "cannot be read (file is not a database); it is kept as "},
    {"AFifoInItsPlace", Spoil::kFifo, "cannot be read (a FIFO, not a file)"},
    {"ADeviceInItsPlace", Spoil::kDevice, "cannot be read (a device, not a file)"},
    {"ItsFolderReadOnly", Spoil::kReadOnlyFolder, "cannot be opened (Read-only file system)"},
    {"ItsDiskFull", Spoil::kFullDisk, "cannot be opened (No space left on device)"},
    {"TheClassKeysDeletedFromIt", Spoil::kClassKeysDeleted, nullptr},
    {"DevNullFromTheStart", Spoil::kDevNull, "cannot be read (a device, not a file)"},
    {"NoWorkingFolderNamed", Spoil::kNoWorkDir, nullptr},
};

// A case is named by its name in test output.
void PrintTo(const UnusableSettingsCase& c, std::ostream* out) { *out << c.name; }

void RemoveWithJournals(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix);
}

// Takes every key under HKEY_CLASSES_ROOT out of a settings file that is otherwise sound.
void DeleteClassKeys(const std::string& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const int rc = sqlite3_exec(db,
                              "DELETE FROM reg_values WHERE key LIKE 'HKEY_CLASSES_ROOT\\%';"
                              "DELETE FROM reg_keys WHERE path LIKE 'HKEY_CLASSES_ROOT\\%';",
                              nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK);
}

// Brings every change of a settings file into the file itself and removes its journal
// files, as a last close does: without them SQLite cannot open the file where it cannot
// make them (a read-only folder, a full disk).
void WithoutJournals(const std::string& file) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_FALSE(fs::exists(file + "-wal"));
  fs::remove(file + "-shm");
}

class UnusableSettingsTest : public MainWindowFixture, public ::testing::WithParamInterface<UnusableSettingsCase> {
 protected:
  void SetUp() override {
    // A full disk's file system is there before the installation writes to it.
    if (GetParam().spoil == Spoil::kFullDisk) {
      m_mount = std::make_unique<PrivateMount>(m_registry.Folder(), PrivateMount::kSmallFileSystem, 1024);
      if (!m_mount->Mounted()) GTEST_SKIP() << "no small file system for the settings here: " << m_mount->Why();
    }
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    // The working folder is the current one, with the companion and the snapshot folder:
    // settings that cannot be read name none.
    ASSERT_EQ(chdir(m_workDir.Path().c_str()), 0);
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
    fs::create_directories(SnapshotDir());
  }

  void SpoilSettings(Spoil spoil) {
    const std::string file = m_registry.File();
    switch (spoil) {
      case Spoil::kDamaged: {
        RemoveWithJournals(file);
        std::mt19937 random(44);
        std::string bytes(4096, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        std::ofstream(file, std::ios::binary) << bytes;
        break;
      }
      case Spoil::kFifo:
        RemoveWithJournals(file);
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        break;
      case Spoil::kDevice:
        RemoveWithJournals(file);
        fs::create_symlink("/dev/null", file);
        break;
      case Spoil::kReadOnlyFolder:
        WithoutJournals(file);
        m_mount = std::make_unique<PrivateMount>(m_registry.Folder(), PrivateMount::kReadOnly);
        if (!m_mount->Mounted()) GTEST_SKIP() << "no read-only mount for the settings here: " << m_mount->Why();
        break;
      case Spoil::kFullDisk:
        WithoutJournals(file);
        ASSERT_GT(FillFileSystem(m_registry.Folder()), 0u);
        break;
      case Spoil::kClassKeysDeleted: DeleteClassKeys(file); break;
      case Spoil::kDevNull:
        // As scripts/run does with that settings path: the plug-in registered under it.
        m_devNull = std::make_unique<ScopedEnv>("QUORBEL_REGISTRY", "/dev/null");
        m_settingsFile = "/dev/null";
        ASSERT_EQ(RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}), 0);
        break;
      case Spoil::kNoWorkDir: {
        CRegistryKey key;
        ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
        ASSERT_TRUE(key.SetString("WorkDir", ""));
        // Snapshots are taken, into the working folder.
        ASSERT_TRUE(key.SetDWORD("Alarm_Mail", 1));
        ASSERT_TRUE(key.Close());
        break;
      }
    }
  }

  fs::path SnapshotDir() const { return m_workDir.Path() / "SnapShot"; }
  size_t Snapshots() const {
    std::error_code error;
    return static_cast<size_t>(std::distance(fs::directory_iterator(SnapshotDir(), error), fs::directory_iterator()));
  }

  fs::path CompanionLog() const { return m_logDir.Path() / "plimsett.log"; }
  fs::path ModalLog() const { return m_logDir.Path() / "modal.log"; }
  fs::path ErrorLog() const { return m_logDir.Path() / "stderr.log"; }

  TempFolder m_logDir{"ql-unusable-settings-log"};
  std::unique_ptr<PrivateMount> m_mount;
  std::unique_ptr<ScopedEnv> m_devNull;
  std::string m_settingsFile = m_registry.File();
  ScopedEnv m_log{"PLIMSETT_LOG", CompanionLog().c_str()};
  ScopedEnv m_modalLog{"QUORBEL_MODAL_LOG", ModalLog().c_str()};
  ScopedEnv m_input{"QUORBEL_TEST_INPUT", "1"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_P(UnusableSettingsTest, TheCameraRunsAndDetectionSeesTheMovingPicture) {
  const UnusableSettingsCase& c = GetParam();
  const bool devFilesBefore = fs::exists("/dev/classes.db") || fs::exists("/dev/machine.key");
  SpoilSettings(c.spoil);
  if (IsSkipped() || HasFatalFailure()) return;
  UseCameras(kMovingCamera);
  const pid_t pid = StartProgram({QL_PROGRAM_PATH}, ErrorLog().string());
  ASSERT_GT(pid, 0);
  const bool up = WaitFor([&] { return MailboxExists(kMainTitle); });
  const fs::path mainSkin = m_workDir.Path() / "Skins" / "Main.ini";
  bool alarm = false;
  if (up) {
    // The program started the companion from its working folder.
    EXPECT_TRUE(WaitFor([&] { return CountOf(ReadTextFile(CompanionLog()), "started") == 1; }))
        << ReadTextFile(CompanionLog());
    // The whole picture watched, detection on: the moving square gives an alarm.
    EXPECT_TRUE(Click(kMainTitle, ButtonCentre(mainSkin, "BTN_Full")));
    EXPECT_TRUE(Click(kMainTitle, ButtonCentre(mainSkin, "BTN_Detect")));
    alarm = WaitFor([&] { return CountOf(ReadTextFile(CompanionLog()), "received ALARM_BEGIN") >= 1; }, 10s);
    // The begin's burst: with the alarm mail on, its snapshots land in the working folder.
    if (alarm && c.spoil == Spoil::kNoWorkDir) {
      EXPECT_TRUE(WaitFor([&] { return Snapshots() > 0; }, 10s));
    }
  }
  kill(pid, up ? SIGTERM : SIGKILL);
  EXPECT_EQ(WaitProgram(pid), up ? 0 : -1);

  const std::string errors = ReadTextFile(ErrorLog());
  std::printf("%s: standard error:\n%s", c.name, errors.c_str());
  ASSERT_TRUE(up) << errors;
  EXPECT_EQ(CountOf(ReadTextFile(ModalLog()), MSG_CAPTURE_FAIL), 0) << ReadTextFile(ModalLog());
  EXPECT_TRUE(alarm) << ReadTextFile(CompanionLog());
  EXPECT_TRUE(LinesWith(errors, "snapshot").empty()) << errors;
  const std::vector<std::string> lines = LinesWith(errors, "settings file " + m_settingsFile + " ");
  if (c.says) {
    ASSERT_EQ(lines.size(), 1u) << errors;
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
  } else {
    EXPECT_TRUE(lines.empty()) << errors;
  }
  if (c.spoil == Spoil::kDevNull) {
    // Nothing is made beside a device: the registration is in the per-user folder.
    EXPECT_TRUE(fs::is_regular_file(m_registry.ConfigHome() + "/quorbel-live/classes.db"));
    if (!devFilesBefore) {
      EXPECT_FALSE(fs::exists("/dev/classes.db"));
      EXPECT_FALSE(fs::exists("/dev/machine.key"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, UnusableSettingsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnusableSettingsCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
