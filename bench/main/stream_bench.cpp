// quorbel-live as a remote-monitoring server process with a moving synthetic camera at
// 30 frames a second, streaming to a viewer played by the benchmark that acknowledges
// every frame at once: frames per second at CIF and QCIF, and the server's processor
// time per frame (user and system time of the whole process).
#include <benchmark/benchmark.h>

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <free_port.h>
#include <process_times.h>
#include <remote/frame_assembler.h>
#include <remote/remote_message_reader.h>
#include <run_program.h>
#include <temp_registry.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Written to the server's registry and sent at login; sizeof - 1 drops the terminator, giving
// length 5.
constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench";

// A folder of its own, removed at the end.
struct TempFolder {
  fs::path path;
  // mkdtemp replaces the X's in place, so pattern holds the created path.
  explicit TempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The server process with its registry, working folder and window folder.
class Server {
 public:
  // All environment settings, the copied working folder and the companion link are in place before
  // the register and setup tools and the server are run.
  Server() : m_port(FreeLoopbackPort()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUORBEL_V4L2", "0", 1);
    setenv("QUORBEL_WINDOW_DIR", m_windows.path.c_str(), 1);
    setenv("QUORBEL_REMOTE_PORT", std::to_string(m_port).c_str(), 1);
    setenv("QUORBEL_TEST_CAMERAS", "Bench Camera:fps=30", 1);
    fs::copy(QL_ASSETS_DIR, m_workDir.path, fs::copy_options::recursive);
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.path / "plimsett");
    setenv("PLIMSETT_LOG", (m_workDir.path / "plimsett.log").c_str(), 1);
    // If a step fails the constructor returns with m_pid still -1, which BM_StreamFrames reports
    // as a skip.
    if (RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}) != 0 || RunProgram({QL_SETUP_PATH, m_workDir.path.string()}) != 0)
      return;
    CRegistryKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE)) return;
    key.SetString("Remote_Username", kUser);
    key.SetString("Remote_Password", kPassword);
    key.Close();
    m_pid = StartProgram({QL_PROGRAM_PATH});
  }
  ~Server() {
    if (m_pid <= 0) return;
    // SIGKILL then waitpid reaps the child; this runs in the body, before the folders and registry
    // members are destroyed.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  pid_t Pid() const { return m_pid; }
  UINT Port() const { return m_port; }

 private:
  // Members are built in this order, so the registry and both folders exist when the constructor
  // body uses them.
  TempRegistry m_registry;
  TempFolder m_workDir{"ql-bench-workdir"};
  TempFolder m_windows{"ql-bench-windows"};
  UINT m_port;
  pid_t m_pid = -1;
};

// The viewer: logs in and acknowledges every whole frame at once.
class Viewer {
 public:
  bool Start(UINT port, int sizeCode) {
    // Retries every 100 ms for up to 30 s, since the server may not be listening yet.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
      close(m_fd);
      m_fd = -1;
      std::this_thread::sleep_for(100ms);
    }
    if (m_fd < 0 || !Expect(REMOTE_CMD_HELLO)) return false;
    // Login layout: control byte, login command, user length, user, password length, password,
    // then the stream size code.
    const std::string login = std::string{char(REMOTE_CONTROL), char(REMOTE_CMD_LOGIN), char(sizeof kUser - 1)} +
                              kUser + char(sizeof kPassword - 1) + kPassword + char(sizeCode);
    Send(login);
    // The server must answer with START, which the viewer then sends back.
    if (!Expect(REMOTE_CMD_START)) return false;
    Send(std::string{char(REMOTE_CONTROL), char(REMOTE_CMD_START)});
    return true;
  }
  ~Viewer() {
    if (m_fd >= 0) close(m_fd);
  }

  // Waits for the next whole frame and acknowledges it; false when none comes.
  bool NextFrame() {
    const BYTE* message = nullptr;
    int length = 0;
    // Non-frame messages and incomplete frames are skipped; the acknowledgement goes out as soon
    // as a frame completes.
    while (Next(message, length)) {
      if (message[0] == REMOTE_FRAME && m_Frame.AddPacket(message, length) == FramePacketResult::Complete) {
        Send(std::string{char(REMOTE_CONTROL), char(REMOTE_CMD_ACK)});
        return true;
      }
    }
    return false;
  }

 private:
  void Send(const std::string& bytes) { send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  bool Expect(BYTE command) {
    const BYTE* message = nullptr;
    int length = 0;
    return Next(message, length) && message[0] == REMOTE_CONTROL && message[1] == command;
  }

  bool Next(const BYTE*& message, int& length) {
    // Reads until the reader holds a whole message; ten seconds without data or a closed
    // connection gives false.
    while (!m_Reader.NextMessage(message, length)) {
      pollfd entry{m_fd, POLLIN, 0};
      if (poll(&entry, 1, 10000) <= 0) return false;
      BYTE buffer[65536];
      const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      m_Reader.Append(buffer, static_cast<int>(n));
    }
    return true;
  }

  int m_fd = -1;
  CRemoteMessageReader m_Reader;
  CFrameAssembler m_Frame;
};

void BM_StreamFrames(benchmark::State& state) {
  Server server;
  Viewer viewer;
  if (server.Pid() <= 0 || !viewer.Start(server.Port(), static_cast<int>(state.range(0)))) {
    state.SkipWithError("the server did not come up or refused the login");
    return;
  }
  // The graph rebuilt at the stream size settles first.
  for (int i = 0; i < 5; ++i) viewer.NextFrame();
  const double cpuBefore = ProcessorSeconds(server.Pid());
  const auto start = std::chrono::steady_clock::now();
  int64_t frames = 0;
  for (auto _ : state) {
    if (!viewer.NextFrame()) {
      state.SkipWithError("the stream stopped");
      return;
    }
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Server time is the difference over the loop: 90 frames in 3 s with 0.45 s of processor time
  // give 30 fps, 5 ms per frame and 15 percent.
  const double cpu = ProcessorSeconds(server.Pid()) - cpuBefore;
  state.counters["fps"] = static_cast<double>(frames) / seconds;
  state.counters["server_cpu_ms_per_frame"] = 1000.0 * cpu / static_cast<double>(frames);
  state.counters["server_cpu_percent"] = 100.0 * cpu / seconds;
}
// The argument is the size code sent at login; real time is used because the benchmark thread
// mostly waits on the socket.
BENCHMARK(BM_StreamFrames)
    ->Arg(STREAM_CIF)
    ->Arg(STREAM_QCIF)
    ->Iterations(90)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
