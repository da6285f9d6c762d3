// quorbel-live as a process: it comes up with a synthetic camera on the offscreen
// platform, starts the companion from its working folder, and on a termination signal
// tells the companion, saves its settings and exits 0.
#include "main_window_support.h"
#include "server_process.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <qlwin/mailbox.h>
#include <qlwin/registry.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Started without its working folder: one box and one line that name the skin file and the
// folder it was looked for in, then the program ends with status 1 and leaves the settings
// file as it was, also when a signal ends the box.
struct NoWorkingFolderCase {
  const char* name;
  bool bUsedBefore;  // the settings name a working folder that a run used and that is gone since
};

const NoWorkingFolderCase kNoWorkingFolderCases[] = {
    {"empty settings file", false},
    {"working folder removed after use", true},
};

// Every setting as stored: its type and bytes, by name; empty without the settings key.
std::map<std::string, std::pair<DWORD, std::string>> StoredSettings() {
  static const char* const kNames[] = {"WorkDir",          "CurrentDevice",    "VideoSource",    "Mail_MailServer",
                                       "Mail_UserName",    "Mail_Password",    "Mail_MailTo",    "Mail_MailFrom",
                                       "Mail_MailSubject", "Mail_MailContent", "Alarm_Sound",    "Alarm_SoundPath",
                                       "Alarm_Clip",       "Alarm_ClipPath",   "Alarm_Mail",     "Alarm_HasLimit",
                                       "Alarm_LimitSize",  "Alarm_Attach",     "Alarm_Interval", "Sensitive_Interval",
                                       "Sensitive_Level",  "Remote_Username",  "Remote_Password"};
  std::map<std::string, std::pair<DWORD, std::string>> values;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  for (const char* name : kNames) {
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
    std::string data(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS)
      values[name] = {type, data};
  }
  RegCloseKey(key);
  return values;
}

class NoWorkingFolderTest : public MainWindowFixture, public ::testing::WithParamInterface<NoWorkingFolderCase> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
  }
  fs::path ModalLog() const { return m_logDir.Path() / "modal.log"; }
  fs::path ErrorLog() const { return m_logDir.Path() / "stderr.log"; }

  TempFolder m_logDir{"ql-no-workdir-log"};
  TempFolder m_cwd{"ql-no-workdir-cwd"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv m_companionLog{"PLIMSETT_LOG", (m_logDir.Path() / "plimsett.log").c_str()};
  ScopedEnv m_modalLog{"QUORBEL_MODAL_LOG", ModalLog().c_str()};
};

TEST_P(NoWorkingFolderTest, OneBoxAndOneLineNameTheSkinThenItEndsWithStatusOneAndTheSettingsUntouched) {
  const NoWorkingFolderCase& c = GetParam();
  UseCameras(kStillCamera);
  TempRegistry fresh;
  fs::path settingsFolder = fresh.Folder();
  if (c.bUsedBefore) {
    // A run that saves its settings, as after a day's use; then the folder goes.
    ScopedEnv used("QUORBEL_REGISTRY", m_registry.File().c_str());
    settingsFolder = m_registry.Folder();
    const pid_t pid = StartProgram({QL_PROGRAM_PATH});
    ASSERT_GT(pid, 0);
    const bool up = WaitFor([&] { return MailboxExists("Quorbel Live"); });
    kill(pid, up ? SIGTERM : SIGKILL);
    ASSERT_EQ(WaitProgram(pid), 0);
    fs::remove_all(m_workDir.Path());
  } else {
    // An empty settings file, as a fresh machine's first look at the settings leaves it.
    ASSERT_EQ(RunProgram({QL_WORKDIR_PATH}), 1);
  }
  ScopedEnv settings("QUORBEL_REGISTRY", ((settingsFolder / "registry.db").string()).c_str());
  // Opening the file writes a frame of the same content: the settings are compared, not bytes.
  const auto before = StoredSettings();
  EXPECT_EQ(before.size(), c.bUsedBefore ? 23u : 0u);
  fs::remove(ModalLog());

  ASSERT_EQ(chdir(m_cwd.Path().c_str()), 0);
  const pid_t pid = StartProgram({QL_PROGRAM_PATH}, ErrorLog().string());
  ASSERT_GT(pid, 0);
  const std::string box =
      "Quorbel Live cannot read its skin file Skins/Main.ini in the folder " + m_cwd.Path().string();
  const bool shown = WaitFor([&] { return CountOf(ReadTextFile(ModalLog()), "open " + box) == 1; });
  // The box ends on a signal as on its OK button.
  kill(pid, shown ? SIGTERM : SIGKILL);
  EXPECT_EQ(WaitProgram(pid), 1);
  ASSERT_TRUE(shown) << ReadTextFile(ModalLog()) << ReadTextFile(ErrorLog());

  const std::string modal = ReadTextFile(ModalLog());
  // The main window's own loop, which its start-up ended at once, is the other one.
  EXPECT_EQ(CountOf(modal, "open ") - CountOf(modal, "open Quorbel Live\n"), 1) << "one box only:\n" << modal;
  EXPECT_EQ(CountOf(modal, "end " + box), 1) << modal;
  EXPECT_NE(modal.find("scripts/run"), std::string::npos) << modal;
  if (c.bUsedBefore) {
    EXPECT_NE(
        modal.find("Its working folder " + m_workDir.Path().string() + " cannot be opened (No such file or directory)"),
        std::string::npos)
        << modal;
  }
  const std::vector<std::string> lines = LinesWith(ReadTextFile(ErrorLog()), "skin file");
  ASSERT_EQ(lines.size(), 1u) << ReadTextFile(ErrorLog());
  EXPECT_NE(lines[0].find("Skins/Main.ini cannot be read in " + m_cwd.Path().string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("scripts/run"), std::string::npos) << lines[0];

  EXPECT_EQ(StoredSettings(), before) << "the settings changed";
}

INSTANTIATE_TEST_SUITE_P(Starts, NoWorkingFolderTest, ::testing::ValuesIn(kNoWorkingFolderCases),
                         [](const ::testing::TestParamInfo<NoWorkingFolderCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
