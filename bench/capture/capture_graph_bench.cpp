// The live graph's costs at 640 x 480: one rebuild (teardown, build and run, as a
// camera or size change, a remote login or a clip's start and end make one), and the
// frames per second that pass the whole graph when a synthetic camera delivers as
// fast as frames are taken, with the detector comparing six zones on every frame, the
// grabber handing each frame on and the renderer painting an offscreen window.
//
// The detector plug-in is registered with qlregsvr into a registry of the benchmark's
// own, whose working folder holds the overlay bitmaps, so every overlay is drawn.

#include <capture_graph.h>
#include <grabber_cb.h>

#include <common/settings_key.h>
#include <qlafx/message_loop.h>
#include <qlafx/window.h>
#include <qlwin/registry.h>

#include <run_program.h>
#include <temp_registry.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr char kCameras[] = "Realtime Camera:formats=640x480+352x288;Fast Camera:pace=fast,formats=640x480";
constexpr LONG kFrameBytes = 640 * 480 * 3;

std::atomic<int> g_frames{0};
void CountFrame(BYTE*, LONG lLength) {
  if (lLength == kFrameBytes) ++g_frames;
}

// Registry, plug-in, cameras and preview window for one benchmark.
class BenchSetup {
 public:
  BenchSetup() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QUORBEL_V4L2", "0", 1);
    setenv("QUORBEL_TEST_CAMERAS", kCameras, 1);
    HKEY hKey = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                   nullptr, &hKey, nullptr);
    const std::string workDir = QL_ASSETS_DIR;
    RegSetValueEx(hKey, "WorkDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(workDir.c_str()), DWORD(workDir.size()));
    RegCloseKey(hKey);
    m_bRegistered = RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}) == 0;
    m_hwnd =
        CreateWindowEx(0, WC_GENERIC, "preview", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, 0, nullptr, nullptr);
    PumpWaitingMessages();
    g_pfnFrameSample = CountFrame;
  }
  ~BenchSetup() {
    g_pfnFrameSample = nullptr;
    DestroyWindow(m_hwnd);
  }
  BenchSetup(const BenchSetup&) = delete;
  BenchSetup& operator=(const BenchSetup&) = delete;

  bool Ready() const { return m_bRegistered && m_hwnd != nullptr; }
  HWND Window() const { return m_hwnd; }

 private:
  TempRegistry m_registry;
  bool m_bRegistered = false;
  HWND m_hwnd = nullptr;
};

// Pumps the event loop until the grabber has handed on count more frames; false when
// they do not come within the limit.
bool WaitForFrames(int count) {
  const int target = g_frames + count;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_frames < target) {
    if (std::chrono::steady_clock::now() > limit) return false;
    PumpWaitingMessages();
  }
  return true;
}

void BM_Rebuild(benchmark::State& state) {
  BenchSetup setup;
  if (!setup.Ready()) return state.SkipWithError("the plug-in or the window is missing");
  auto graph = std::make_unique<CCaptureGraph>();
  for (auto _ : state) {
    if (FAILED(graph->SelectDevice("Realtime Camera", setup.Window())) || FAILED(graph->RunGraph())) {
      return state.SkipWithError("a rebuild failed");
    }
    // The renderer's hand-overs and anything else the rebuild queued.
    PumpWaitingMessages();
  }
  if (!WaitForFrames(2)) state.SkipWithError("the last graph delivers no frames");
  graph->TearDownGraph(TRUE);
}

void BM_LiveGraphFrames(benchmark::State& state) {
  BenchSetup setup;
  if (!setup.Ready()) return state.SkipWithError("the plug-in or the window is missing");
  auto graph = std::make_unique<CCaptureGraph>();
  if (FAILED(graph->SelectDevice("Fast Camera", setup.Window())) || FAILED(graph->RunGraph())) {
    return state.SkipWithError("the graph cannot be built");
  }
  MOTION_ZONE zones[MOTION_ZONE_COUNT];
  zones[0] = MOTION_ZONE{TRUE, 0, 0, 640, 480, LONG(RGB(255, 0, 0)), MOTION_MODE_AREA, 50};
  for (int i = 1; i < MOTION_ZONE_COUNT; ++i) {
    const int left = (i - 1) % 3 * 213;
    const int top = (i - 1) / 3 * 320;
    zones[i] = MOTION_ZONE{TRUE, left, top, left + 213, top + 160, LONG(RGB(0, 255, 0)), MOTION_MODE_AREA, 50};
  }
  graph->SetDetectZones(zones);
  graph->SetDetectInterval(1);
  if (!WaitForFrames(10)) return state.SkipWithError("no frames pass the graph");

  constexpr int kFramesPerIteration = 30;
  const int start = g_frames;
  for (auto _ : state) {
    if (!WaitForFrames(kFramesPerIteration)) return state.SkipWithError("the stream stalled");
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(g_frames - start), benchmark::Counter::kIsRate);
  if (graph->GetDetectAlarm() < 0) state.SkipWithError("the detector cannot be reached");
  graph->TearDownGraph(TRUE);
}

}  // namespace

BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveGraphFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
