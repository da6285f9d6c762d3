// What the run script's preparation leaves behind: a working folder with the skins, the
// overlay bitmaps, the program's icon, an empty SnapShot folder and the companion; the
// settings key naming it; the detector plug-in registered. A second run reuses all of it.
// A damaged settings file is set aside and all of it made again; settings that cannot be
// written at all cost the settings key, never the plug-in's registration.
#include "main_window_support.h"
#include "program_input.h"
#include "server_process.h"

#include <companion_codes.h>
#include <smtp_peer.h>

#include <common/registry_key.h>
#include <common/settings_key.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace {

constexpr char QL_PLUGIN_KEY[] = "CLSID\\{C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}\\InprocServer32";

class RunScriptTest : public ::testing::Test {
 protected:
  int Prepare() { return RunProgram({"/bin/bash", QL_RUN_SCRIPT, "--prepare-only"}); }

  static std::string StoredWorkDir() {
    CRegistryKey key;
    std::string workDir;
    const BOOL found = key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE) && key.QueryString("WorkDir", &workDir);
    key.Close();
    return found ? workDir : "<missing>";
  }
  static std::string PluginServer() {
    CRegistryKey key;
    std::string path;
    const BOOL found = key.Open(HKEY_CLASSES_ROOT, QL_PLUGIN_KEY, TRUE) && key.QueryString("", &path);
    key.Close();
    return found ? path : "<missing>";
  }

  static DWORD StoredSensitiveLevel() {
    CRegistryKey key;
    DWORD level = 0;
    const BOOL found =
        key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE) && key.QueryDWORD("Sensitive_Level", &level);
    key.Close();
    return found ? level : 0;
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

// A settings path that is no file: the preparation names it, still makes the working
// folder and the companion's link, and the plug-in stays registered.
TEST_F(RunScriptTest, SettingsThatCannotBeWrittenLeaveThePluginRegistered) {
  ASSERT_EQ(mkfifo(m_registry.File().c_str(), 0600), 0);
  TempFolder logDir("ql-run-log");
  const fs::path errors = logDir.Path() / "prepare.err";
  ASSERT_EQ(WaitProgram(StartProgram({"/bin/bash", QL_RUN_SCRIPT, "--prepare-only"}, errors.string())), 0)
      << ReadTextFile(errors);
  const std::string text = ReadTextFile(errors);
  EXPECT_NE(text.find("settings file " + m_registry.File() + " cannot be read (a FIFO, not a file)"), std::string::npos)
      << text;
  const fs::path workDir = m_data.Path() / "quorbel-live";
  EXPECT_TRUE(fs::is_regular_file(workDir / "Skins/Main.ini"));
  EXPECT_EQ(fs::canonical(workDir / "plimsett"), fs::canonical(QL_COMPANION_PATH));
  EXPECT_EQ(StoredWorkDir(), "<missing>");
  EXPECT_EQ(fs::canonical(PluginServer()), fs::canonical(QL_PLUGIN_PATH));
  EXPECT_EQ(fs::status(m_registry.File()).type(), fs::file_type::fifo);
}

// The program as the run script starts it, with a still camera, on the offscreen platform,
// taking clicks through its mailboxes; its companion logs what it receives.
class DamagedSettingsTest : public RunScriptTest {
 protected:
  fs::path CompanionLog() const { return m_logDir.Path() / "plimsett.log"; }

  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      WaitProgram(m_pid);
    }
  }

  // Starts the program and waits until its start-up has started the companion for the
  // n-th time: the live graph is up.
  void StartProgramUntilUp(int n) {
    m_pid = StartProgram({QL_PROGRAM_PATH}, (m_logDir.Path() / "program.err").string());
    ASSERT_GT(m_pid, 0);
    ASSERT_TRUE(WaitFor([&] { return CountOf(ReadTextFile(CompanionLog()), "started") == n; }))
        << ReadTextFile(CompanionLog());
  }

  // Closes the program as a service manager would; the close saves the settings.
  void CloseProgram() {
    ASSERT_EQ(kill(m_pid, SIGTERM), 0);
    EXPECT_EQ(WaitProgram(m_pid), 0);
    m_pid = -1;
  }

  std::vector<fs::path> KeptCopies() const {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(m_registry.Folder())) {
      if (entry.path().filename().string().rfind("registry.db.damaged-", 0) == 0) kept.push_back(entry.path());
    }
    return kept;
  }

  pid_t m_pid = -1;

  TempFolder m_logDir{"ql-damaged-log"};
  TempFolder m_windowDir{"ql-windows"};
  ScopedEnv m_windowDirEnv{"QUORBEL_WINDOW_DIR", m_windowDir.Path().c_str()};
  ScopedEnv m_log{"PLIMSETT_LOG", CompanionLog().c_str()};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv m_input{"QUORBEL_TEST_INPUT", "1"};
  ScopedEnv m_cameras{"QUORBEL_TEST_CAMERAS", kStillCamera};
  ScopedEnv m_v4l2{"QUORBEL_V4L2", "0"};
  ScopedEnv m_remotePort{"QUORBEL_REMOTE_PORT", "0"};
};

TEST_F(DamagedSettingsTest, IsNamedKeptAndReplacedAndTheNextCloseSavesTheSettings) {
  std::mt19937 random(35);
  std::string damaged(4096, '\0');
  for (char& byte : damaged) byte = static_cast<char>(random());
  std::ofstream(m_registry.File(), std::ios::binary) << damaged;

  const fs::path prepareErrors = m_logDir.Path() / "prepare.err";
  ASSERT_EQ(WaitProgram(StartProgram({"/bin/bash", QL_RUN_SCRIPT, "--prepare-only"}, prepareErrors.string())), 0)
      << ReadTextFile(prepareErrors);
  // One line names the file and says what happens next.
  const std::string message = ReadTextFile(prepareErrors);
  EXPECT_EQ(CountOf(message, "\n"), 1) << message;
  EXPECT_NE(message.find(m_registry.File() + " cannot be read"), std::string::npos) << message;
  const std::vector<fs::path> kept = KeptCopies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(message.find("kept as " + kept[0].string()), std::string::npos) << message;
  EXPECT_EQ(ReadTextFile(kept[0]), damaged);
  // The new file names the working folder; the plug-in's registration is kept apart.
  EXPECT_EQ(StoredWorkDir(), (m_data.Path() / "quorbel-live").string());
  EXPECT_EQ(fs::canonical(PluginServer()), fs::canonical(QL_PLUGIN_PATH));

  // The program comes up on it with the defaults; the user picks the lowest sensitivity.
  StartProgramUntilUp(1);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path skins = m_data.Path() / "quorbel-live" / "Skins";
  ASSERT_TRUE(Click("Quorbel Live", ButtonCentre(skins / "Main.ini", "BTN_Sensitive")));
  ASSERT_TRUE(WaitFor([] { return MailboxExists("Sensitive Panel") != FALSE; }));
  ASSERT_TRUE(Click("Sensitive Panel", ButtonCentre(skins / "Sensitive.ini", "BTN_Low")));
  ASSERT_TRUE(Click("Sensitive Panel", ButtonCentre(skins / "Sensitive.ini", "BTN_Apply")));
  ASSERT_TRUE(WaitFor([] { return MailboxExists("Sensitive Panel") == FALSE; }));
  CloseProgram();
  EXPECT_EQ(CountOf(ReadTextFile(m_logDir.Path() / "program.err"), "settings file"), 0);
  EXPECT_EQ(StoredSensitiveLevel(), 5u);

  // The next start reads it: its close writes back what it read.
  StartProgramUntilUp(2);
  ASSERT_FALSE(HasFatalFailure());
  CloseProgram();
  EXPECT_EQ(StoredSensitiveLevel(), 5u);
  EXPECT_EQ(KeptCopies().size(), 1u);
}

// A relative settings path names a file from the folder where the run script, its tools
// or the program were started, whatever folder the program makes current afterwards:
// one settings file and one registration, the camera's graph built, nothing made in the
// working folder.
TEST_F(DamagedSettingsTest, ARelativeSettingsPathIsTakenFromWhereTheProgramStarted) {
  TempFolder start("ql-start");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(start.Path().c_str()), 0);
  {
    ScopedEnv relative("QUORBEL_REGISTRY", "my.db");
    const int prepared = Prepare();
    StartProgramUntilUp(1);
    if (!HasFatalFailure()) CloseProgram();
    EXPECT_EQ(chdir(previous), 0);
    ASSERT_EQ(prepared, 0);
  }
  const fs::path workDir = m_data.Path() / "quorbel-live";
  EXPECT_TRUE(fs::is_regular_file(start.Path() / "my.db"));
  EXPECT_TRUE(fs::is_regular_file(start.Path() / "classes.db"));
  for (const char* file : {"my.db", "classes.db"}) EXPECT_FALSE(fs::exists(workDir / file)) << file;
  ScopedEnv absolute("QUORBEL_REGISTRY", (start.Path() / "my.db").c_str());
  EXPECT_EQ(StoredWorkDir(), workDir.string());
  EXPECT_EQ(fs::canonical(PluginServer()), fs::canonical(QL_PLUGIN_PATH));
  // The program read and saved that file.
  EXPECT_EQ(StoredSensitiveLevel(), 3u);
  EXPECT_EQ(CountOf(ReadTextFile(m_logDir.Path() / "program.err"), "settings file"), 0);
}

// A message text of any length is read whole at the next start, kept by the close, and
// goes out whole with the alarm mail.
TEST_F(DamagedSettingsTest, ALongMessageSurvivesACloseAndAStartAndGoesOutWhole) {
  SmtpPeer peer("{}");
  ASSERT_TRUE(peer.Running()) << peer.Error();
  ScopedEnv port("QUORBEL_SMTP_PORT", std::to_string(peer.Port()).c_str());
  ASSERT_EQ(Prepare(), 0);
  std::string message;
  for (int line = 1; message.size() < 400; ++line)
    message += "Line " + std::to_string(line) + " of the alarm message: motion at the door, Größe geprüft.\n";
  message.pop_back();
  {
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    ASSERT_TRUE(key.SetString("Mail_MailServer", "127.0.0.1"));
    ASSERT_TRUE(key.SetString("Mail_MailTo", "guard@example.org"));
    ASSERT_TRUE(key.SetString("Mail_MailFrom", "camera@example.org"));
    ASSERT_TRUE(key.SetString("Mail_MailContent", message.c_str()));
    ASSERT_TRUE(key.SetDWORD("Alarm_Mail", 1));
    ASSERT_TRUE(key.Close());
  }

  StartProgramUntilUp(1);
  ASSERT_FALSE(HasFatalFailure());
  CloseProgram();
  StartProgramUntilUp(2);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(PostToMailbox("Quorbel Live", MailboxRecord{WM_PANELCMD, ALARM_MAIL, 0}));
  const std::optional<SmtpPeer::Event> mail = peer.WaitFor("mail", 20000);
  CloseProgram();
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->Get("text"), message + "\n");
}

}  // namespace
