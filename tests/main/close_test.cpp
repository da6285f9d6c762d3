// quorbel-live as a process, ended by SIGTERM in each state a user or a service manager
// may find it in: idle, detecting through an alarm, recording by hand, serving a viewer,
// showing a box, with a panel or the folder picker open, with an alarm mail or a test mail
// held by a mail server that never answers; and by the window manager's close of the main
// window while a box, a panel or the picker waits above it. Every time the open boxes and
// dialogs end, then the close runs: the program exits 0, the companion is told, a served
// viewer is told, the settings are written and every clip plays to its last frame; a held
// mail is given up, so the program ends within 2 s. With the settings' disk full, the
// close says that the settings were not saved, and they stay as they were.
#include "main_window_support.h"
#include "program_input.h"
#include "server_process.h"

#include <clip_reader.h>
#include <common/registry_key.h>
#include <common/settings_key.h>
#include <free_port.h>
#include <private_mount.h>
#include <qlwin/mailbox.h>
#include <remote/remote_protocol.h>
#include <loopback_listener.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <iostream>
#include <map>

namespace {

using namespace std::chrono_literals;

constexpr char kUser[] = "guard";
constexpr char kPassword[] = "s3cret";
constexpr char kMainTitle[] = "Quorbel Live";
constexpr char kAlarmPanelTitle[] = "Alarm Panel";
constexpr char kMailPanelTitle[] = "Mail Panel";
// A camera whose square moves: detection sees motion in every poll.
constexpr char kMovingCamera[] = "Desk Camera:speed=8";

enum class State {
  Idle,
  AlarmEpisode,
  HandClip,
  ViewerServed,
  RemoteStopBox,
  ListenFailBox,
  PanelOpen,
  FolderPicker,
  AlarmMailHeld,
  TestMailHeld
};

// What asks the program to close: SIGTERM, or the window manager's close of the main
// window (its task bar entry's Close, a close asked of the window manager).
enum class CloseBy { Signal, WindowManager };

struct CloseCase {
  const char* name;
  State state;
  CloseBy by;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

const CloseCase kCases[] = {
    {"Idle", State::Idle, CloseBy::Signal},
    {"DetectingDuringAnAlarm", State::AlarmEpisode, CloseBy::Signal},
    {"RecordingByHand", State::HandClip, CloseBy::Signal},
    {"ServingAViewer", State::ViewerServed, CloseBy::Signal},
    {"StopRemoteMonitoringBoxOpen", State::RemoteStopBox, CloseBy::Signal},
    {"ListenPortFailBoxOpen", State::ListenFailBox, CloseBy::Signal},
    {"PanelOpen", State::PanelOpen, CloseBy::Signal},
    {"FolderPickerOpen", State::FolderPicker, CloseBy::Signal},
    {"AlarmMailHeldDuringAnAlarm", State::AlarmMailHeld, CloseBy::Signal},
    {"TestMailHeld", State::TestMailHeld, CloseBy::Signal},
    // The main window waits on what is open above it, and is closed all the same.
    {"StopRemoteMonitoringBoxOpenClosedByTheWindowManager", State::RemoteStopBox, CloseBy::WindowManager},
    {"PanelOpenClosedByTheWindowManager", State::PanelOpen, CloseBy::WindowManager},
    {"FolderPickerOpenClosedByTheWindowManager", State::FolderPicker, CloseBy::WindowManager},
    {"MailPanelWithTestMailHeldClosedByTheWindowManager", State::TestMailHeld, CloseBy::WindowManager},
};

sockaddr_in LoopbackAddress(unsigned port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A viewer played by the test over loopback: blocking reads with a time limit, every
// byte the server sent kept in order.
class Viewer {
 public:
  explicit Viewer(unsigned port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in address = LoopbackAddress(port);
    m_bConnected = connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  ~Viewer() { close(m_fd); }

  bool Connected() const { return m_bConnected; }

  bool Send(const std::string& bytes) {
    return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Reads until the bytes received hold `what` from `from` on, or the limit passes.
  bool WaitForBytes(const std::string& what, size_t from = 0, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_bytes.find(what, from) == std::string::npos) {
      if (m_bClosed || std::chrono::steady_clock::now() > end) return false;
      ReadSome(100);
    }
    return true;
  }

  // Reads until the server closes the connection; false when it stays open past the limit.
  bool ReadToEnd(std::chrono::seconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!m_bClosed && std::chrono::steady_clock::now() < end) ReadSome(100);
    return m_bClosed;
  }

  const std::string& Bytes() const { return m_bytes; }

 private:
  void ReadSome(int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[65536];
    const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      m_bClosed = true;
      return;
    }
    m_bytes.append(buffer, static_cast<size_t>(n));
  }

  int m_fd = -1;
  bool m_bConnected = false;
  bool m_bClosed = false;
  std::string m_bytes;
};

std::string Control(BYTE command) { return std::string{char(REMOTE_CONTROL), char(command)}; }

std::string Login() {
  const std::string user = kUser, password = kPassword;
  return Control(REMOTE_CMD_LOGIN) + char(user.size()) + user + char(password.size()) + password + char(STREAM_CIF);
}

// A listener of the test's own on the program's port.
class PortTaker {
 public:
  explicit PortTaker(unsigned port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in address = LoopbackAddress(port);
    m_bListening = bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 1) == 0;
  }
  PortTaker(const PortTaker&) = delete;
  PortTaker& operator=(const PortTaker&) = delete;
  ~PortTaker() { close(m_fd); }
  bool Listening() const { return m_bListening; }

 private:
  int m_fd = -1;
  bool m_bListening = false;
};

// Each line "open X" of the log of modal loops against the lines "end X".
std::map<std::string, int> UnendedLoops(const std::string& log) {
  std::map<std::string, int> open;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("open ", 0) == 0) ++open[line.substr(5)];
    if (line.rfind("end ", 0) == 0) --open[line.substr(4)];
  }
  for (auto it = open.begin(); it != open.end();) it = it->second == 0 ? open.erase(it) : std::next(it);
  return open;
}

// A mail server that takes every connection and never says a word.
class SilentMailServer {
 public:
  SilentMailServer() : m_listener(ListenOnLoopback(8, m_port)) {}
  SilentMailServer(const SilentMailServer&) = delete;
  SilentMailServer& operator=(const SilentMailServer&) = delete;
  ~SilentMailServer() {
    for (const int client : m_clients) close(client);
    if (m_listener >= 0) close(m_listener);
  }
  int Port() const { return m_port; }
  // How many connections clients have made to it so far.
  int Taken() {
    for (pollfd entry{m_listener, POLLIN, 0}; poll(&entry, 1, 0) == 1;) {
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) break;
      m_clients.push_back(client);
    }
    return static_cast<int>(m_clients.size());
  }

 private:
  int m_port = 0;
  int m_listener = -1;
  std::vector<int> m_clients;
};

class CloseTest : public MainWindowFixture, public ::testing::WithParamInterface<CloseCase> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
    // Only the clip on an alarm: no sound, snapshots or mail to wait for.
    std::ofstream(m_logDir.Path() / "policy") << "begin ALARM_CLIP_START\nrepeat\nend ALARM_CLIP_STOP\n";
    // A device that is gone: the start-up binds the camera there is, and only the close
    // writes its name.
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    ASSERT_TRUE(key.SetString("CurrentDevice", "Gone Camera"));
    ASSERT_TRUE(key.SetString("Remote_Username", kUser));
    ASSERT_TRUE(key.SetString("Remote_Password", kPassword));
    ASSERT_TRUE(key.SetString("Alarm_ClipPath", (m_clips.Path().string() + "/").c_str()));
    ASSERT_TRUE(key.SetDWORD("Alarm_Clip", 1));
    ASSERT_TRUE(key.SetDWORD("Alarm_Mail", 1));
    ASSERT_TRUE(key.SetString("Mail_MailServer", "127.0.0.1"));
    ASSERT_TRUE(key.SetString("Mail_MailTo", "guard@example.org"));
    key.Close();
  }

  fs::path CompanionLog() const { return m_logDir.Path() / "plimsett.log"; }
  fs::path ModalLog() const { return m_logDir.Path() / "modal.log"; }

  bool ModalLoopOpen(const std::string& name) const { return CountOf(ReadTextFile(ModalLog()), "open " + name) > 0; }

  // The program up: its window has its mailbox and its start-up has started the companion.
  bool WaitUp() const {
    return WaitFor([&] { return MailboxExists(kMainTitle) && CountOf(ReadTextFile(CompanionLog()), "started") == 1; });
  }

  // The clip folder's clips.
  std::vector<fs::path> Clips() const {
    std::vector<fs::path> clips;
    for (const auto& entry : fs::directory_iterator(m_clips.Path()))
      if (entry.path().extension() == ".avi") clips.push_back(entry.path());
    return clips;
  }

  bool ClipHasFrames() const {
    const std::vector<fs::path> clips = Clips();
    std::error_code error;
    return clips.size() == 1 && fs::file_size(clips[0], error) > 100 * 1024 && !error;
  }

  TempFolder m_logDir{"ql-close-log"};
  TempFolder m_clips{"ql-close-clips"};
  ScopedEnv m_log{"PLIMSETT_LOG", CompanionLog().c_str()};
  ScopedEnv m_script{"PLIMSETT_SCRIPT", (m_logDir.Path() / "policy").c_str()};
  ScopedEnv m_modalLog{"QUORBEL_MODAL_LOG", ModalLog().c_str()};
  ScopedEnv m_input{"QUORBEL_TEST_INPUT", "1"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
  const unsigned m_port = FreeLoopbackPort();
  ScopedEnv m_portEnv{"QUORBEL_REMOTE_PORT", std::to_string(m_port).c_str()};
  SilentMailServer m_silentMailServer;
  ScopedEnv m_smtpPortEnv{"QUORBEL_SMTP_PORT", std::to_string(m_silentMailServer.Port()).c_str()};
};

// Ends the process when the test leaves early.
struct ProgramGuard {
  pid_t pid;
  ~ProgramGuard() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST_P(CloseTest, ASignalOrTheWindowManagersCloseEndsTheOpenLoopsThenTheCloseRunsAndTheProgramExitsZero) {
  const State state = GetParam().state;
  const bool alarm = state == State::AlarmEpisode || state == State::AlarmMailHeld;
  UseCameras(alarm ? kMovingCamera : kStillCamera);
  // The alarm mail on every repeat, too: mails pile up behind the held one.
  if (state == State::AlarmMailHeld)
    std::ofstream(m_logDir.Path() / "policy")
        << "begin ALARM_CLIP_START ALARM_MAIL\nrepeat ALARM_MAIL\nminute 100\nend ALARM_CLIP_STOP\n";
  std::unique_ptr<PortTaker> taker;
  if (state == State::ListenFailBox) {
    taker = std::make_unique<PortTaker>(m_port);
    ASSERT_TRUE(taker->Listening());
  }
  ProgramGuard program{StartProgram({QL_PROGRAM_PATH})};
  ASSERT_GT(program.pid, 0);
  const fs::path mainSkin = m_workDir.Path() / "Skins" / "Main.ini";
  std::unique_ptr<Viewer> viewer;

  switch (state) {
    case State::Idle: ASSERT_TRUE(WaitUp()) << ReadTextFile(CompanionLog()); break;
    case State::AlarmEpisode:
    case State::AlarmMailHeld:
      ASSERT_TRUE(WaitUp());
      ASSERT_TRUE(Click(kMainTitle, ButtonCentre(mainSkin, "BTN_Full")));
      ASSERT_TRUE(Click(kMainTitle, ButtonCentre(mainSkin, "BTN_Detect")));
      ASSERT_TRUE(WaitFor([&] { return CountOf(ReadTextFile(CompanionLog()), "received ALARM_BEGIN") == 1; }))
          << ReadTextFile(CompanionLog());
      ASSERT_TRUE(WaitFor([&] { return ClipHasFrames(); })) << "the alarm's clip";
      if (state == State::AlarmMailHeld) {
        ASSERT_TRUE(WaitFor([&] { return m_silentMailServer.Taken() == 1; })) << "the alarm mail";
        // Repeats come meanwhile.
        ASSERT_TRUE(WaitFor([&] { return CountOf(ReadTextFile(CompanionLog()), "sent ALARM_MAIL") >= 3; },
                            std::chrono::seconds(5)))
            << ReadTextFile(CompanionLog());
      }
      break;
    case State::HandClip:
      ASSERT_TRUE(WaitUp());
      ASSERT_TRUE(Click(kMainTitle, ButtonCentre(mainSkin, "BTN_Record")));
      ASSERT_TRUE(WaitFor([&] { return ClipHasFrames(); }));
      break;
    case State::ViewerServed:
    case State::RemoteStopBox:
      ASSERT_TRUE(WaitUp());
      viewer = std::make_unique<Viewer>(m_port);
      ASSERT_TRUE(viewer->Connected());
      ASSERT_TRUE(viewer->WaitForBytes(Control(REMOTE_CMD_HELLO)));
      ASSERT_TRUE(viewer->Send(Login()));
      ASSERT_TRUE(viewer->WaitForBytes(Control(REMOTE_CMD_START), REMOTE_CONTROL_SIZE));
      ASSERT_TRUE(viewer->Send(Control(REMOTE_CMD_START)));
      // Streaming: a frame's first packet came (and is never acknowledged).
      ASSERT_TRUE(viewer->WaitForBytes(std::string(1, char(REMOTE_FRAME)), 2 * REMOTE_CONTROL_SIZE));
      if (state == State::RemoteStopBox) {
        ASSERT_TRUE(viewer->Send(Control(REMOTE_CMD_STOP)));
        ASSERT_TRUE(WaitFor([&] { return ModalLoopOpen(MSG_REMOTE_STOPPED); })) << ReadTextFile(ModalLog());
      }
      break;
    case State::ListenFailBox:
      ASSERT_TRUE(WaitFor([&] { return ModalLoopOpen(MSG_LISTEN_FAIL); })) << ReadTextFile(ModalLog());
      break;
    case State::TestMailHeld:
      ASSERT_TRUE(WaitUp());
      ASSERT_TRUE(Click(kMainTitle, ButtonCentre(mainSkin, "BTN_Mail")));
      ASSERT_TRUE(WaitFor([&] { return MailboxExists(kMailPanelTitle) != FALSE; }));
      ASSERT_TRUE(Click(kMailPanelTitle, ButtonCentre(m_workDir.Path() / "Skins" / "Mail.ini", "BTN_TrySend")));
      ASSERT_TRUE(WaitFor([&] { return m_silentMailServer.Taken() == 1; })) << "the test mail";
      break;
    case State::PanelOpen:
    case State::FolderPicker:
      ASSERT_TRUE(WaitUp());
      ASSERT_TRUE(Click(kMainTitle, ButtonCentre(mainSkin, "BTN_Alarm")));
      ASSERT_TRUE(WaitFor([&] { return MailboxExists(kAlarmPanelTitle) != FALSE; }));
      if (state == State::FolderPicker) {
        ASSERT_TRUE(Click(kAlarmPanelTitle, ButtonCentre(m_workDir.Path() / "Skins" / "Alarm.ini", "BTN_BrowseClip")));
        // A loop besides the main window's own: the picker's.
        ASSERT_TRUE(WaitFor([&] {
          return CountOf(ReadTextFile(ModalLog()), "open ") > CountOf(ReadTextFile(ModalLog()), "open Quorbel Live");
        })) << ReadTextFile(ModalLog());
      }
      break;
  }

  const bool bySignal = GetParam().by == CloseBy::Signal;
  const char* const request = bySignal ? "SIGTERM" : "the window manager's close";
  const auto signalled = std::chrono::steady_clock::now();
  if (bySignal) {
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  } else {
    ASSERT_TRUE(PostToMailbox(kMainTitle, MailboxRecord{WM_CLOSE, 0, 0}));
  }
  int status = 0;
  bool exited = false;
  ASSERT_TRUE(WaitFor([&] { return exited = exited || waitpid(program.pid, &status, WNOHANG) == program.pid; }, 20s))
      << "still running 20 s after " << request << "; loops: " << ReadTextFile(ModalLog());
  program.pid = -1;
  const auto exitMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
  std::cout << "[ exit time ] " << GetParam().name << ": " << exitMs << " ms after " << request << "\n";
  RecordProperty("exit_ms", static_cast<int>(exitMs));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The mail server is given up at once.
  if (state == State::AlarmMailHeld || state == State::TestMailHeld) {
    EXPECT_LT(exitMs, 2000);
  }
  EXPECT_LE(m_silentMailServer.Taken(), 1) << "another login after the close";

  // Every box and dialog that opened has ended.
  EXPECT_TRUE(UnendedLoops(ReadTextFile(ModalLog())).empty()) << ReadTextFile(ModalLog());
  // The companion was told once.
  EXPECT_TRUE(WaitFor([&] { return CountOf(ReadTextFile(CompanionLog()), "received APP_CLOSING") == 1; }))
      << ReadTextFile(CompanionLog());
  // The settings hold what the program ran with.
  CRegistryKey key;
  char device[REG_VALUE_BUFFER] = {};
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  EXPECT_TRUE(key.QueryString("CurrentDevice", device));
  key.Close();
  EXPECT_STREQ(device, "Desk Camera");
  // A served viewer heard the stop as the last thing before the connection closed.
  if (state == State::ViewerServed) {
    ASSERT_TRUE(viewer->ReadToEnd());
    const std::string& bytes = viewer->Bytes();
    EXPECT_EQ(bytes.substr(bytes.size() >= 2 ? bytes.size() - 2 : 0), Control(REMOTE_CMD_STOP));
  }
  // A clip being recorded was finished: its header counts every frame and each decodes.
  const std::vector<fs::path> clips = Clips();
  const bool recording = alarm || state == State::HandClip;
  EXPECT_EQ(clips.size(), recording ? 1u : 0u);
  for (const fs::path& clip : clips) {
    const ClipInfo info = ReadClip(clip.string());
    ASSERT_TRUE(info.bOpened) << clip;
    ASSERT_FALSE(info.streams.empty()) << clip;
    const ClipStream& video = info.streams[0];
    EXPECT_TRUE(video.bVideo);
    EXPECT_GE(video.packets, 2) << clip;
    EXPECT_EQ(video.decoded, video.packets) << clip;
    EXPECT_EQ(video.headerFrames, video.packets) << clip << ": the file was not finished";
  }
}

INSTANTIATE_TEST_SUITE_P(States, CloseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// The settings on a small file system of their own, which fills while the program runs.
class FullSettingsDiskCloseTest : public CloseTest {
 protected:
  void SetUp() override {
    if (!m_small.Mounted()) GTEST_SKIP() << "no small file system for the settings here: " << m_small.Why();
    CloseTest::SetUp();
  }
  // Room for the registration of the plug-in and the settings, little more.
  PrivateMount m_small{m_registry.Folder(), PrivateMount::kSmallFileSystem, 1024};
};

TEST_F(FullSettingsDiskCloseTest, TheCloseSaysTheSettingsWereNotSavedAndKeepsTheOldOnes) {
  UseCameras(kStillCamera);
  const fs::path errors = m_logDir.Path() / "stderr";
  ProgramGuard program{StartProgram({QL_PROGRAM_PATH}, errors.string())};
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUp()) << ReadTextFile(CompanionLog());
  ASSERT_GT(FillFileSystem(m_registry.Folder()), 0u);
  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  int status = 0;
  bool exited = false;
  ASSERT_TRUE(WaitFor([&] { return exited = exited || waitpid(program.pid, &status, WNOHANG) == program.pid; }, 20s));
  program.pid = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string text = ReadTextFile(errors);
  const std::string line =
      "settings file " + m_registry.File() + " cannot be written (No space left on device); " + "settings not saved\n";
  EXPECT_EQ(CountOf(text, line), 1) << text;
  EXPECT_EQ(CountOf(text, "settings file"), 1) << text;
  // With room again, the settings are those from before the start: the device the
  // program bound was not saved, and nothing else was lost.
  fs::remove(m_registry.Folder() + "/fill");
  CRegistryKey key;
  char device[REG_VALUE_BUFFER] = {};
  char user[REG_VALUE_BUFFER] = {};
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  EXPECT_TRUE(key.QueryString("CurrentDevice", device));
  EXPECT_TRUE(key.QueryString("Remote_Username", user));
  key.Close();
  EXPECT_STREQ(device, "Gone Camera");
  EXPECT_STREQ(user, kUser);
}

}  // namespace
