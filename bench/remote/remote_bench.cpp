// The server's per-frame work at CIF: the RGB24 to YUV 4:2:0 conversion against libyuv's
// RGB24ToI420 on the same frame (and each of the conversion's paths that this processor
// runs), and H.263 coding and decoding of one picture. After the run it prints the ratio
// RgbToYuv420 time / libyuv time.

#include <benchmark/benchmark.h>

#include <libyuv.h>

#include "picture_test_support.h"
#include "remote/colour_conversion.h"
#include "remote/picture_coding.h"
#include "remote/rgb_to_yuv_paths.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

const std::vector<BYTE>& CameraFrame() {
  static const std::vector<BYTE> frame = picturetest::MakeBgrFrame(kWidth, kHeight, 3);
  return frame;
}

// Into the server's own YUV frame, as the frame callback converts.
void BM_RgbToYuv420(benchmark::State& state) {
  BuildRgbToYuvTables();
  for (auto _ : state) {
    RgbToYuv420(kWidth, kHeight, CameraFrame().data(), g_YuvCif);
    benchmark::DoNotOptimize(g_YuvCif);
  }
}
BENCHMARK(BM_RgbToYuv420);

void BM_RgbToYuv420Path(benchmark::State& state, RgbToYuvPath path) {
  if (!IsRgbToYuvPathSupported(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  BuildRgbToYuvTables();
  for (auto _ : state) {
    RgbToYuv420On(path, kWidth, kHeight, CameraFrame().data(), g_YuvCif);
    benchmark::DoNotOptimize(g_YuvCif);
  }
}
BENCHMARK_CAPTURE(BM_RgbToYuv420Path, tables, RgbToYuvPath::Scalar);
BENCHMARK_CAPTURE(BM_RgbToYuv420Path, avx2, RgbToYuvPath::Avx2);
BENCHMARK_CAPTURE(BM_RgbToYuv420Path, avx512, RgbToYuvPath::Avx512);

void BM_LibyuvRGB24ToI420(benchmark::State& state) {
  std::vector<uint8_t> y(kWidth * kHeight), u(kWidth * kHeight / 4), v(kWidth * kHeight / 4);
  for (auto _ : state) {
    libyuv::RGB24ToI420(CameraFrame().data(), kWidth * 3, y.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2,
                        kWidth, kHeight);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_LibyuvRGB24ToI420);

// The encoder as the server opens it, on the converted scene.
struct CifEncoder {
  CifEncoder() {
    BuildRgbToYuvTables();
    RgbToYuv420(kWidth, kHeight, CameraFrame().data(), g_YuvCif);
    g_EncodeParams.nFormat = 1;
    VideoEncoderOpen(&g_EncodeParams);
    g_EncodeParams.pFrame = g_YuvCif;
    g_pfnPutByte = PutEncodedByte;
  }
  ~CifEncoder() { VideoEncoderClose(&g_EncodeParams); }
  bool Encode() {
    g_nEncodedLen = 1;
    H263EncodeStats stats;
    return VideoEncodeFrame(&g_EncodeParams, &stats) == 0;
  }
};

void BM_H263EncodeCif(benchmark::State& state) {
  CifEncoder encoder;
  for (auto _ : state) {
    if (!encoder.Encode()) state.SkipWithError("encoding failed");
  }
  state.counters["bytes"] = g_nEncodedLen;
}
BENCHMARK(BM_H263EncodeCif)->Unit(benchmark::kMicrosecond);

void BM_H263DecodeCif(benchmark::State& state) {
  {
    CifEncoder encoder;
    encoder.Encode();
  }
  const std::vector<BYTE> frame(g_EncodedFrame, g_EncodedFrame + g_nEncodedLen);
  VideoDecoderOpen();
  std::vector<BYTE> rgb(327680);
  for (auto _ : state) {
    if (!VideoDecodeFrame(frame.data(), static_cast<int>(frame.size()), rgb.data(), static_cast<int>(rgb.size())))
      state.SkipWithError("decoding failed");
  }
  VideoDecoderClose();
}
BENCHMARK(BM_H263DecodeCif)->Unit(benchmark::kMicrosecond);

// Keeps the time of every run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // With repetitions, the medians.
  void PrintRatio() const {
    const double ours = Time("BM_RgbToYuv420"), libyuv = Time("BM_LibyuvRGB24ToI420");
    if (ours > 0 && libyuv > 0)
      std::printf("RgbToYuv420 / libyuv RGB24ToI420 at CIF: %.2f (below 1: faster than libyuv)\n", ours / libyuv);
  }

 private:
  double Time(const std::string& name) const {
    for (const std::string& key : {name + "_median", name}) {
      const auto found = m_Times.find(key);
      if (found != m_Times.end()) return found->second;
    }
    return 0;
  }

  std::map<std::string, double> m_Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
