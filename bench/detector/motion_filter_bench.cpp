// The motion filter's whole cost per frame (Transform): with interval 1 every frame is
// copied, turned grey and compared in six enabled zones, then drawn; against that, a
// frame that is only drawn. Reported as microseconds per frame and as the share of one
// core that a 30 fps stream takes.

#include "test_filters.h"

#include <common/settings_key.h>
#include <dravent/motion_filter.h>
#include <qlwin/registry.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A registry of its own whose working folder holds the default overlay bitmaps.
class BenchRegistry {
 public:
  BenchRegistry() {
    char pattern[] = "/tmp/dravent-bench-XXXXXX";
    m_root = mkdtemp(pattern);
    setenv("QUORBEL_REGISTRY", (m_root + "/registry.db").c_str(), 1);
    HKEY hKey = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                   nullptr, &hKey, nullptr);
    const std::string workDir = QL_ASSETS_DIR;
    RegSetValueEx(hKey, "WorkDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(workDir.c_str()), DWORD(workDir.size()));
    RegCloseKey(hKey);
  }
  ~BenchRegistry() {
    unsetenv("QUORBEL_REGISTRY");
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
  }

 private:
  std::string m_root;
};

// A grey frame holding a bright square at x.
std::vector<BYTE> PaintFrame(int width, int height, int squareX) {
  std::vector<BYTE> frame(size_t(width) * size_t(height) * 3, 90);
  for (int y = height / 3; y < height / 3 + 40; ++y) {
    std::memset(&frame[(size_t(y) * size_t(width) + size_t(squareX)) * 3], 230, 40 * 3);
  }
  return frame;
}

// Puts a camera frame into the sample, as a source does before the filter sees it.
void Fill(IMediaSample* pSample, const std::vector<BYTE>& frame) {
  BYTE* p = nullptr;
  pSample->GetPointer(&p);
  std::memcpy(p, frame.data(), frame.size());
  pSample->SetActualDataLength(LONG(frame.size()));
}

void RunFilter(benchmark::State& state, bool bCompare) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  BenchRegistry registry;

  HRESULT hr = S_OK;
  auto* pFilter = static_cast<CMotionFilter*>(CMotionFilter::CreateInstance(nullptr, &hr));
  pFilter->AddRef();
  CTestSource* pSource = CTestSource::Create({MakeRgb24Type(width, height)}, width * height * 3, 2);
  pSource->AddRef();
  pSource->Output()->Connect(pFilter->GetPin(0), nullptr);
  pSource->Pause();

  MOTION_ZONE zones[MOTION_ZONE_COUNT];
  const int w = width / 3;
  const int h = height / 3;
  zones[0] = MOTION_ZONE{TRUE, 0, 0, width, height, LONG(RGB(255, 0, 0)), 1, 30};
  for (int i = 1; i < MOTION_ZONE_COUNT; ++i) {
    const int left = (i - 1) % 3 * w;
    const int top = (i - 1) / 3 * h * 2;
    zones[i] = MOTION_ZONE{TRUE, left, top, left + w, top + h, LONG(RGB(0, 255, 0)), 1, 30};
  }
  IMotionControl* pControl = pFilter;
  pControl->SetParam(MOTION_PARAM_ZONES, zones);
  // Without comparisons the interval is never reached.
  pControl->SetParam(MOTION_PARAM_INTERVAL, reinterpret_cast<void*>(intptr_t(bCompare ? 1 : 1 << 30)));

  IMemAllocator* pAllocator = nullptr;
  IMemInputPin* pInput = nullptr;
  pFilter->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput));
  pInput->GetAllocator(&pAllocator);
  IMediaSample* pSample = nullptr;
  pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
  const std::vector<BYTE> frames[2] = {PaintFrame(width, height, width / 4), PaintFrame(width, height, width / 4 + 24)};
  // Past the warm-up, so that the measured frames are compared when asked.
  for (int i = 0; i < 12; ++i) {
    Fill(pSample, frames[i % 2]);
    pFilter->Transform(pSample);
  }

  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(pSample, frames[n++ % 2]);
    state.ResumeTiming();
    pFilter->Transform(pSample);
  }
  // Seconds of one core per second of a 30 fps stream.
  state.counters["share_30fps"] =
      benchmark::Counter(double(state.iterations()) / 30.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  int nAlarm = 0;
  pControl->GetParam(MOTION_PARAM_ALARM, &nAlarm);
  if (bCompare && nAlarm != 1) state.SkipWithError("the moving square raised no alarm: nothing was compared");

  pSample->Release();
  pAllocator->Release();
  pInput->Release();
  pSource->Stop();
  pSource->Output()->Disconnect();
  pFilter->GetPin(0)->Disconnect();
  pSource->Release();
  pFilter->Release();
}

void BM_TransformCompared(benchmark::State& state) { RunFilter(state, true); }
void BM_TransformDrawnOnly(benchmark::State& state) { RunFilter(state, false); }

void CaptureSizes(benchmark::internal::Benchmark* b) {
  b->Args({352, 288})->Args({640, 480})->Args({704, 576})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_TransformCompared)->Apply(CaptureSizes);
BENCHMARK(BM_TransformDrawnOnly)->Apply(CaptureSizes);

}  // namespace

BENCHMARK_MAIN();
