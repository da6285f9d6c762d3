// The record graph's throughput: frames per second that the whole graph sustains while
// a clip is written, compressed (MJPEG) and raw, at 640 x 480 and 704 x 576, with a
// synthetic camera that delivers as fast as frames are taken, the detector comparing
// six zones on every frame and the renderer painting an offscreen preview. Each
// iteration records one clip and reads its frame count back from the file; the
// counters give the frames per second and the clip's data rate at the capture's 30
// frames a second.

#include "clip_reader.h"

#include <capture_graph.h>

#include <common/settings_key.h>
#include <qlafx/message_loop.h>
#include <qlafx/window.h>
#include <qlwin/registry.h>

#include <run_program.h>
#include <temp_registry.h>

#include <qlcom/com_ptr.h>
#include <qlmedia/avi_mux.h>
#include <qlmedia/file_sink.h>
#include <qlmedia/synthetic_camera.h>
#include <qlmedia/video_compressor.h>
#include <qlmedia/video_types.h>
#include <test_filters.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr char kCamera[] = "Fast Camera";
constexpr auto kClipTime = std::chrono::milliseconds(1500);
constexpr double kCaptureRate = 30.0;

// The plug-in registered into a registry of the run's own that names the overlays'
// folder, the camera, the preview window and a folder for the clips.
class RecordBench {
 public:
  RecordBench() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QUORBEL_V4L2", "0", 1);
    setenv("QUORBEL_TEST_CAMERAS", "Fast Camera:pace=fast,formats=640x480+704x576", 1);
    HKEY hKey = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                   nullptr, &hKey, nullptr);
    RegSetValueEx(hKey, "WorkDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(QL_ASSETS_DIR),
                  DWORD(sizeof QL_ASSETS_DIR - 1));
    RegCloseKey(hKey);
    m_bReady = RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}) == 0;
    m_hwnd =
        CreateWindowEx(0, WC_GENERIC, "preview", WS_POPUP | WS_VISIBLE, 0, 0, 704, 576, nullptr, 0, nullptr, nullptr);
    m_clips = m_registry.Folder() + "/clip";
  }
  ~RecordBench() { DestroyWindow(m_hwnd); }
  RecordBench(const RecordBench&) = delete;
  RecordBench& operator=(const RecordBench&) = delete;

  bool Ready() const { return m_bReady && m_hwnd != nullptr; }
  HWND Window() const { return m_hwnd; }
  const std::string& ClipPath() const { return m_clips; }

 private:
  TempRegistry m_registry;
  bool m_bReady = false;
  HWND m_hwnd = nullptr;
  std::string m_clips;
};

// The uncompressed graph is what StartRecording builds when no compressor connects.
class CRecordBenchGraph : public CCaptureGraph {
 public:
  using CCaptureGraph::BuildRecordGraphRaw;
};

void PumpFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) PumpWaitingMessages();
}

void BM_RecordGraphFrames(benchmark::State& state) {
  const int width = int(state.range(0));
  const bool bCompressed = state.range(1) != 0;
  RecordBench setup;
  if (!setup.Ready()) return state.SkipWithError("the plug-in or the window is missing");
  auto graph = std::make_unique<CRecordBenchGraph>();
  graph->SetCaptureSize(width);
  if (FAILED(graph->SelectDevice(kCamera, setup.Window()))) return state.SkipWithError("no monitor graph");
  MOTION_ZONE zones[MOTION_ZONE_COUNT];
  zones[0] = MOTION_ZONE{TRUE, 0, 0, width, graph->GetCaptureHeight(), LONG(RGB(255, 0, 0)), MOTION_MODE_AREA, 50};
  for (int i = 1; i < MOTION_ZONE_COUNT; ++i) {
    zones[i] =
        MOTION_ZONE{TRUE, 40 * i, 30 * i, 40 * i + 200, 30 * i + 150, LONG(RGB(0, 255, 0)), MOTION_MODE_AREA, 50};
  }
  const std::string file = setup.ClipPath() + ".avi";
  double frames = 0;
  double bytes = 0;
  for (auto _ : state) {
    HRESULT hr = S_OK;
    if (bCompressed) {
      hr = graph->StartRecording(setup.ClipPath().c_str());
    } else {
      graph->TearDownGraph(FALSE);
      hr = graph->BuildRecordGraphRaw(file.c_str());
    }
    if (FAILED(hr) || FAILED(graph->RunGraph())) return state.SkipWithError("no record graph");
    graph->SetDetectZones(zones);
    graph->SetDetectInterval(1);
    PumpFor(kClipTime);
    graph->TearDownGraph(FALSE);  // the stop finishes the clip
    state.PauseTiming();
    const ClipInfo clip = ReadClip(file);
    if (!clip.bOpened || clip.streams.empty()) return state.SkipWithError("the clip cannot be read");
    frames += clip.streams[0].packets;
    bytes += double(std::filesystem::file_size(file));
    state.ResumeTiming();
  }
  state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["clip_MB_per_second_at_30fps"] = frames > 0 ? bytes / frames * kCaptureRate / 1e6 : 0;
  graph->TearDownGraph(TRUE);
}

// The record branch alone, on the caller's thread: camera frames (the synthetic scene,
// noise included) pushed through the compressor, when there is one, the multiplexer and
// the file writer.
void BM_RecordBranchFrames(benchmark::State& state) {
  const LONG width = LONG(state.range(0));
  const LONG height = width == 704 ? 576 : 480;
  const bool bCompressed = state.range(1) != 0;
  TempRegistry folder;
  const std::string file = folder.Folder() + "/branch.avi";
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> pCompressor, pMux, pWriter;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  CoCreateInstance(CLSID_IndeoVideoCompressor, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&pCompressor));
  CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pMux));
  CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&pWriter));
  CTestSource* pSource =
      CTestSource::Create({MakeVideoType(MEDIASUBTYPE_RGB24, width, height, 333333)}, DibRowBytes(width) * height);
  CComPtr<IBaseFilter> source(pSource);
  CComPtr<IFileSinkFilter> pSink;
  pWriter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&pSink));
  const std::u16string wide(file.begin(), file.end());
  pSink->SetFileName(wide.c_str(), nullptr);
  for (IBaseFilter* pFilter : {source.p(), pCompressor.p(), pMux.p(), pWriter.p()}) graph->AddFilter(pFilter, nullptr);
  CComPtr<IPin> pOut = pSource->Output();
  if (bCompressed) {
    graph->Connect(pOut, PinOf(pCompressor, PINDIR_INPUT));
    pOut = PinOf(pCompressor, PINDIR_OUTPUT);
  }
  HRESULT hr = graph->Connect(pOut, PinOf(pMux, PINDIR_INPUT));
  if (SUCCEEDED(hr)) hr = graph->Connect(PinOf(pMux, PINDIR_OUTPUT), PinOf(pWriter, PINDIR_INPUT));
  CComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (FAILED(hr) || FAILED(control->Run())) return state.SkipWithError("the branch cannot be built");

  std::vector<std::string> errors;
  const SyntheticCameraConfig camera = ParseTestCameras("Bench Camera", &errors).at(0);
  std::vector<BYTE> scene(size_t(width) * size_t(height) * 3);
  std::vector<BYTE> frames[2];
  for (int n = 0; n < 2; ++n) {
    // Bottom-up DIB rows of two different frames, so that the encoder never sees a repeat.
    RenderScene(camera, SceneSettings{}, width, height, n * 7, scene.data());
    frames[n].resize(size_t(DibRowBytes(width)) * size_t(height));
    for (LONG row = 0; row < height; ++row) {
      std::copy_n(scene.begin() + ptrdiff_t(row) * width * 3, width * 3,
                  frames[n].begin() + ptrdiff_t(height - 1 - row) * DibRowBytes(width));
    }
  }
  int64_t pushed = 0;
  for (auto _ : state) {
    const std::vector<BYTE>& frame = frames[pushed % 2];
    if (FAILED(pSource->Push(frame.data(), LONG(frame.size())))) return state.SkipWithError("a frame was refused");
    ++pushed;
  }
  control->Stop();
  state.counters["frames_per_second"] = benchmark::Counter(double(pushed), benchmark::Counter::kIsRate);
  state.counters["clip_MB_per_second_at_30fps"] =
      pushed > 0 ? double(std::filesystem::file_size(file)) / double(pushed) * kCaptureRate / 1e6 : 0;
  for (IBaseFilter* pFilter : {source.p(), pCompressor.p(), pMux.p(), pWriter.p()}) graph->RemoveFilter(pFilter);
}

}  // namespace

// Both sizes, compressed and raw.
void RecordCases(benchmark::internal::Benchmark* pBenchmark) {
  pBenchmark->ArgNames({"width", "compressed"});
  for (const int compressed : {1, 0}) {
    for (const int width : {640, 704}) pBenchmark->Args({width, compressed});
  }
  pBenchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RecordBranchFrames)->Apply(RecordCases)->MinTime(2.0);
BENCHMARK(BM_RecordGraphFrames)->Apply(RecordCases)->Iterations(3);

BENCHMARK_MAIN();
