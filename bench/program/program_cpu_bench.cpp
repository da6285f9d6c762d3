// quorbel-live as a user leaves it running: a synthetic camera at 640 x 480 and 30 frames
// a second, the detector comparing every frame, the preview painted on the offscreen
// platform and no viewer connected. The figure is the share of one processor core the
// whole process uses (user and system time) over 60 s, after 5 s in which the program
// starts and its graph settles. Goal: at most 4 %.
//
// QL_PEER_BIN, when set, names the bin folder of another build whose program, plug-in and
// tools are measured instead (the same run's peer: the build of the code before a change).
// The registry, the registered plug-in, the working folder and the window folder are
// the benchmark's own.
#include <process_times.h>
#include <run_program.h>
#include <temp_registry.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kSettle = 5s;
constexpr auto kMeasured = 60s;

// The program, the plug-in and the tools of this build, or of the peer build.
struct Build {
  std::string program = QL_PROGRAM_PATH;
  std::string regsvr = QL_REGSVR_PATH;
  std::string setup = QL_SETUP_PATH;
  std::string plugin = QL_PLUGIN_PATH;

  Build() {
    const char* peer = std::getenv("QL_PEER_BIN");
    if (peer == nullptr || *peer == '\0') return;
    const fs::path bin(peer);
    program = (bin / fs::path(program).filename()).string();
    regsvr = (bin / fs::path(regsvr).filename()).string();
    setup = (bin / fs::path(setup).filename()).string();
    plugin = (bin / fs::path(plugin).filename()).string();
  }
};

// The program process with its registry, working folder and window folder.
class Program {
 public:
  Program() {
    const fs::path workDir = fs::path(m_registry.Folder()) / "work";
    fs::copy(QL_ASSETS_DIR, workDir, fs::copy_options::recursive);
    const fs::path windows = fs::path(m_registry.Folder()) / "windows";
    fs::create_directory(windows);
    fs::permissions(windows, fs::perms::owner_all, fs::perm_options::replace);
    setenv("QUORBEL_WINDOW_DIR", windows.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUORBEL_V4L2", "0", 1);
    setenv("QUORBEL_TEST_CAMERAS", "Bench Camera:fps=30,formats=640x480", 1);
    const Build build;
    if (RunProgram({build.regsvr, build.plugin}) != 0 || RunProgram({build.setup, workDir.string()}) != 0) return;
    m_pid = StartProgram({build.program});
  }
  ~Program() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The process is still there (it has not exited or crashed).
  bool Running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
  pid_t Pid() const { return m_pid; }

 private:
  TempRegistry m_registry;
  pid_t m_pid = -1;
};

void BM_ProgramProcessorShare(benchmark::State& state) {
  Program program;
  std::this_thread::sleep_for(kSettle);
  if (!program.Running()) return state.SkipWithError("the program did not start or did not keep running");
  double cpu = 0;
  double seconds = 0;
  for (auto _ : state) {
    const double before = ProcessorSeconds(program.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kMeasured);
    cpu += ProcessorSeconds(program.Pid()) - before;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (!program.Running()) return state.SkipWithError("the program stopped while it was measured");
  state.counters["cpu_percent"] = 100.0 * cpu / seconds;
}
BENCHMARK(BM_ProgramProcessorShare)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
