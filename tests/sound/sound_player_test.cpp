// The alarm sound player with the silent output: short sounds made by the ffmpeg tool
// loop at their own pace through WM_GRAPHNOTIFY and HandleEvents, Stop and deletion end
// them, and files without sound never loop.
#include <record_support.h>
#include <run_program.h>
#include <sound_player.h>
#include <window_support.h>

#include <qlafx/cwnd.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/audio_playback.h>
#include <qlmedia/graph_errors.h>
#include <qlwin/codepage.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSoundSeconds = 0.4;

// The main window's part: each WM_GRAPHNOTIFY goes to the player while there is one.
class COwnerWindow final : public CWnd {
 public:
  COwnerWindow() { CreateEx(0, WC_GENERIC, "owner", WS_POPUP, RECT{0, 0, 40, 40}, nullptr, 0); }
  ~COwnerWindow() override { DestroyWindow(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_GRAPHNOTIFY) return CWnd::WindowProc(message, wParam, lParam);
    notifications.push_back(Clock::now());
    if (pPlayer != nullptr) pPlayer->HandleEvents();
    return 0;
  }

  CSoundPlayer* pPlayer = nullptr;
  std::vector<Clock::time_point> notifications;
};

class SoundPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Tests hear nothing, whatever device the machine has.
    setenv("QUORBEL_ALSA", "0", 1);
    s_folder = std::make_unique<ScratchFolder>();
    const std::string tone = "sine=frequency=440:duration=" + std::to_string(kSoundSeconds);
    ASSERT_EQ(Ffmpeg({"-f", "lavfi", "-i", tone, "-ac", "1", "-ar", "22050", Path("tone.wav")}), 0);
    ASSERT_EQ(Ffmpeg({"-f", "lavfi", "-i", tone, "-ac", "2", "-c:a", "wmav2", "-b:a", "64k", Path("tone.wma")}), 0);
    ASSERT_EQ(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.5", "-an", Path("video.avi")}), 0);
    ASSERT_EQ(Ffmpeg({"-f", "lavfi", "-i", tone, "-frames:a", "0", Path("silent.wav")}), 0);
    // A wave file cut after its first bytes, and bytes of nothing.
    std::ifstream wave(Path("tone.wav"), std::ios::binary);
    std::vector<char> header(44);
    wave.read(header.data(), std::streamsize(header.size()));
    std::ofstream(Path("empty.wav"), std::ios::binary).write(header.data(), std::streamsize(header.size()));
    std::ofstream noise(Path("noise.wav"), std::ios::binary);
    for (int i = 0; i < 20000; ++i) noise.put(char((i * 7919) % 251));
  }
  static void TearDownTestSuite() { s_folder.reset(); }

  static int Ffmpeg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {QL_FFMPEG_PATH, "-v", "error", "-y"});
    return RunProgram(arguments);
  }
  static std::string Path(const std::string& name) { return *s_folder / name; }

  // Opens and runs a player of the file for the owner window.
  std::unique_ptr<CSoundPlayer> Play(const std::string& name, HRESULT* phrOpen = nullptr) {
    auto pPlayer = std::make_unique<CSoundPlayer>();
    pPlayer->SetOwner(&m_owner);
    const HRESULT hr = pPlayer->Open(Path(name).c_str());
    if (phrOpen != nullptr) *phrOpen = hr;
    m_owner.pPlayer = pPlayer.get();
    pPlayer->Run();
    return pPlayer;
  }
  static void PumpFor(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    PumpUntil([&] { return Clock::now() >= end; }, time + std::chrono::milliseconds(100));
  }

  static inline std::unique_ptr<ScratchFolder> s_folder;
  COwnerWindow m_owner;
};

TEST_F(SoundPlayerTest, ShortSoundsLoopAtTheirOwnPaceUntilStopped) {
  for (const char* name : {"tone.wav", "tone.wma"}) {
    SCOPED_TRACE(name);
    m_owner.notifications.clear();
    HRESULT hrOpen = E_FAIL;
    const auto start = Clock::now();
    std::unique_ptr<CSoundPlayer> pPlayer = Play(name, &hrOpen);
    EXPECT_EQ(hrOpen, S_OK);
    ASSERT_TRUE(PumpUntil([&] { return m_owner.notifications.size() >= 3; }, std::chrono::seconds(10)));

    // Each end comes a whole sound after the one before: the rewind ran it again.
    Clock::time_point previous = start;
    for (size_t i = 0; i < m_owner.notifications.size(); ++i) {
      const double gap = std::chrono::duration<double>(m_owner.notifications[i] - previous).count();
      EXPECT_GE(gap, kSoundSeconds * 0.9) << "end " << i << " of " << m_owner.notifications.size();
      previous = m_owner.notifications[i];
    }

    EXPECT_EQ(pPlayer->Stop(), S_OK);
    PumpFor(std::chrono::milliseconds(200));
    const size_t stopped = m_owner.notifications.size();
    PumpFor(std::chrono::milliseconds(3 * 400));
    EXPECT_EQ(m_owner.notifications.size(), stopped) << "the sound went on after Stop";
    m_owner.pPlayer = nullptr;
  }
}

TEST_F(SoundPlayerTest, ACompletionQueuedBeforeStopDoesNotStartTheSoundAgain) {
  std::unique_ptr<CSoundPlayer> pPlayer = Play("tone.wav");
  ASSERT_TRUE(PumpUntil([&] { return !m_owner.notifications.empty(); }, std::chrono::seconds(5)));
  // The rewound sound ends while nothing handles its completion: it waits in the queue.
  std::this_thread::sleep_for(std::chrono::duration<double>(kSoundSeconds * 2));
  EXPECT_EQ(pPlayer->Stop(), S_OK);
  PumpFor(std::chrono::milliseconds(200));
  const size_t stopped = m_owner.notifications.size();
  PumpFor(std::chrono::milliseconds(3 * 400));
  EXPECT_EQ(m_owner.notifications.size(), stopped) << "the stale completion ran the sound again";
  m_owner.pPlayer = nullptr;
}

TEST_F(SoundPlayerTest, DeletingThePlayerEndsTheSoundAndLateNotificationsAreIgnored) {
  std::unique_ptr<CSoundPlayer> pPlayer = Play("tone.wav");
  ASSERT_TRUE(PumpUntil([&] { return !m_owner.notifications.empty(); }, std::chrono::seconds(5)));
  m_owner.pPlayer = nullptr;
  pPlayer.reset();
  PumpFor(std::chrono::milliseconds(50));
  const size_t deleted = m_owner.notifications.size();
  PumpFor(std::chrono::milliseconds(3 * 400));
  EXPECT_EQ(m_owner.notifications.size(), deleted);
}

TEST_F(SoundPlayerTest, FilesWithoutSoundNeverLoop) {
  // A file that opens but gives no sound reports once that its stream was given up;
  // the others give no graph to run at all.
  const struct {
    const char* name;
    size_t notifications;
  } cases[] = {{"video.avi", 0}, {"silent.wav", 1}, {"empty.wav", 0}, {"noise.wav", 0}, {"missing.wav", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_owner.notifications.clear();
    std::unique_ptr<CSoundPlayer> pPlayer = Play(c.name);
    PumpFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(m_owner.notifications.size(), c.notifications);
    EXPECT_EQ(pPlayer->HandleEvents(), S_OK) << "nothing waits";
    EXPECT_EQ(pPlayer->Stop(), S_OK);
    m_owner.pPlayer = nullptr;
  }
}

TEST_F(SoundPlayerTest, APositionPastTheEndGivesUpInsteadOfSpinning) {
  std::unique_ptr<CSoundPlayer> pPlayer = Play("tone.wav");
  EXPECT_EQ(pPlayer->SetPosition(10.0), S_OK);
  PumpFor(std::chrono::milliseconds(1000));
  EXPECT_EQ(m_owner.notifications.size(), 1u) << "one report that the stream was given up";
  m_owner.pPlayer = nullptr;
}

// A web server on the loopback address that answers every request with one file, for
// at most ten seconds, and notes that a request came.
class OneFileWebServer {
 public:
  explicit OneFileWebServer(std::string body) : m_body(std::move(body)) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 4) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  OneFileWebServer(const OneFileWebServer&) = delete;
  OneFileWebServer& operator=(const OneFileWebServer&) = delete;
  ~OneFileWebServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) close(m_listener);
  }

  int Port() const { return m_port; }
  bool Requested() const { return m_requested; }

 private:
  void Serve() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!m_stop && Clock::now() < end) {
      pollfd waiting{m_listener, POLLIN, 0};
      if (poll(&waiting, 1, 50) != 1) continue;
      const int client = accept(m_listener, nullptr, nullptr);
      if (client < 0) continue;
      m_requested = true;
      const std::string reply =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) + "\r\n\r\n" + m_body;
      (void)!write(client, reply.data(), reply.size());
      close(client);
    }
  }

  const std::string m_body;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_requested{false};
  std::thread m_thread;
};

// The alarm sound is a local file: a URL in its place is never fetched, neither directly
// nor through a protocol that reads what other names point to.
TEST_F(SoundPlayerTest, OnlyLocalFilesAreOpenedAsSound) {
  std::ifstream tone(Path("tone.wav"), std::ios::binary);
  OneFileWebServer server{std::string(std::istreambuf_iterator<char>(tone), std::istreambuf_iterator<char>())};
  ASSERT_NE(server.Port(), 0);
  struct Case {
    std::string name;
    bool bOpens;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(server.Port()) + "/tone.wav", false},
      {"concat:" + Path("tone.wav") + "|" + Path("tone.wav"), false},
      {"file:" + Path("tone.wav"), true},
      {Path("tone.wav"), true},
  };
  for (const Case& c : cases) {
    CComPtr<IFileSourceFilter> pSource;
    ASSERT_EQ(CoCreateInstance(CLSID_AudioFileSource, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSourceFilter,
                               reinterpret_cast<void**>(&pSource)),
              S_OK);
    WCHAR wideName[MAX_PATH] = {};
    MultiByteToWideChar(CP_UTF8, 0, c.name.c_str(), -1, wideName, MAX_PATH);
    EXPECT_EQ(pSource->Load(wideName, nullptr), c.bOpens ? S_OK : VFW_E_NOT_FOUND) << c.name;
  }
  EXPECT_FALSE(server.Requested());
}

// What the process writes to standard error while the object lives.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : m_saved(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    m_file = std::tmpfile();
    dup2(fileno(m_file), STDERR_FILENO);
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
  ~StandardErrorCapture() {
    Restore();
    std::fclose(m_file);
  }

  // Ends the capture and gives back its lines.
  std::vector<std::string> Lines() {
    Restore();
    std::rewind(m_file);
    std::vector<std::string> lines;
    char line[1024];
    while (std::fgets(line, sizeof line, m_file) != nullptr) lines.emplace_back(line);
    return lines;
  }

 private:
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
  }

  int m_saved;
  std::FILE* m_file = nullptr;
};

// A sound device that cannot be opened: instead of the sound library's own messages at
// every alarm sound, one line of the program's says so, once.
TEST_F(SoundPlayerTest, AMissingSoundDeviceIsReportedInOneLineOnce) {
  // A configuration of the sound library that names no default device at all.
  const std::string config = Path("asound.conf");
  std::ofstream(config) << "# no devices\n";
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  unsetenv("QUORBEL_ALSA");
  StandardErrorCapture capture;
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<CSoundPlayer> pPlayer = Play("tone.wav");
    pPlayer->Stop();
  }
  const std::vector<std::string> lines = capture.Lines();
  setenv("QUORBEL_ALSA", "0", 1);
  unsetenv("ALSA_CONFIG_PATH");
  std::string all;
  for (const std::string& line : lines) all += line;
  ASSERT_EQ(lines.size(), 1u) << all;
  EXPECT_NE(lines[0].find("sound"), std::string::npos) << all;
  EXPECT_EQ(lines[0].find("ALSA lib"), std::string::npos) << all;
}

TEST_F(SoundPlayerTest, APlayerNeverOpenedHasNothingToRunOrHandle) {
  CSoundPlayer player;
  EXPECT_EQ(player.Run(), E_FAIL);
  EXPECT_EQ(player.Stop(), E_FAIL);
  EXPECT_EQ(player.SetPosition(0), E_FAIL);
  EXPECT_EQ(player.HandleEvents(), 0);
}

}  // namespace
