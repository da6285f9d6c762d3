// The multi-region motion test on six zones (the whole frame and five areas) at each
// capture size, against the same chain built from OpenCV (absdiff, threshold, 3 x 3
// erosion, bounding box of the nonzero pixels, zone by zone) on the same frames.
// After the run it prints the ratio OpenCV time / Kestrum time per size.
//
// OpenCV runs on one thread, as the detector's call does: pass --opencv-threads=N to
// let it use more.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "kestrum/kestrum.h"

namespace {

// Eight frames give seven consecutive pairs; both benchmarks cycle k through 0 to 6 and compare
// frames k and k + 1.
constexpr int kFrames = 8;
// Must equal the number of zones MakeZones returns, since the result arrays are sized by it and
// loops index zones up to it.
constexpr int kZones = 6;
// Used both as each zone's diffThreshold and as cv::threshold's limit; THRESH_BINARY keeps only
// differences above 50.
constexpr int kThreshold = 50;

struct Size {
  int width;
  int height;
};
const Size kSizes[] = {{176, 144}, {352, 288}, {640, 480}, {704, 576}, {1280, 720}, {1920, 1080}};

std::string Label(const Size& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// A still textured background with camera noise and speckles, and two objects that
// move across it from frame to frame.
std::vector<cv::Mat> MakeFrames(const Size& size) {
  // A fixed seed makes the frames identical in every run and for both benchmarks of a size.
  std::mt19937 rng(704576);
  std::uniform_int_distribution<int> noise(-12, 12);
  std::uniform_int_distribution<int> speckle(0, 999);
  cv::Mat background(size.height, size.width, CV_8UC1);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // Values run from 60 to 149 on the diagonal ramp, plus 20 on alternate 16 x 16 squares; at
      // (0, 0) 60, at (16, 0) 60 + 48 + 20 = 128.
      background.at<std::uint8_t>(y, x) =
          static_cast<std::uint8_t>(60 + (x * 3 + y * 5) % 90 + (x / 16 + y / 16) % 2 * 20);
    }
  }
  std::vector<cv::Mat> frames;
  for (int k = 0; k < kFrames; ++k) {
    cv::Mat frame = background.clone();
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // Noise of at most 12 each way differs by at most 24 between frames, below the threshold;
        // a one-in-a-thousand speckle adds 90 and can pass it.
        int value = frame.at<std::uint8_t>(y, x) + noise(rng);
        if (speckle(rng) == 0) {
          value += 90;
        }
        frame.at<std::uint8_t>(y, x) = cv::saturate_cast<std::uint8_t>(value);
      }
    }
    // The person moves right by width / 12 a frame and is lightened by 80; the car moves left by
    // width / 20 and is darkened by 55. At 704 wide the person starts at x 70 and steps by 58.
    const cv::Rect person(size.width / 10 + k * size.width / 12, size.height / 3, size.width / 8, size.height / 3);
    frame(person) += cv::Scalar(80);
    const cv::Rect car(size.width - size.width / 5 - k * size.width / 20, size.height * 3 / 4, size.width / 6,
                       size.height / 10);
    frame(car) -= cv::Scalar(55);
    frames.push_back(frame);
  }
  return frames;
}

std::vector<MotionRegion> MakeZones(const Size& size) {
  const auto zone = [&](double x, double y, double w, double h, int mode) {
    MotionRegion region{};
    // Fractions are truncated to pixels; at 352 wide, 0.6 gives x 211.
    region.rect = Rect2d{static_cast<std::int16_t>(x * size.width), static_cast<std::int16_t>(y * size.height),
                         static_cast<std::int16_t>(w * size.width), static_cast<std::int16_t>(h * size.height)};
    region.diffThreshold = kThreshold;
    region.alarmMode = static_cast<std::int8_t>(mode);
    return region;
  };
  return {zone(0, 0, 1, 1, MOTION_MODE_AREA),
          zone(0.05, 0.05, 0.3, 0.3, MOTION_MODE_AREA),
          zone(0.6, 0.05, 0.35, 0.3, MOTION_MODE_BORDER),
          zone(0.05, 0.55, 0.4, 0.4, MOTION_MODE_AREA),
          zone(0.55, 0.55, 0.4, 0.4, MOTION_MODE_BORDER),
          zone(0.3, 0.3, 0.4, 0.4, MOTION_MODE_AREA)};
}

// Only the data pointer, width and height are passed; the frames here come from clone, whose rows
// are continuous.
Buf2d AsBuf(const cv::Mat& frame) {
  return Buf2d{const_cast<std::uint8_t*>(frame.ptr<std::uint8_t>()), static_cast<std::int16_t>(frame.cols),
               static_cast<std::int16_t>(frame.rows)};
}

struct KestrumResults {
  std::uint8_t alarms[kZones];
  std::uint8_t found[kZones];
  Point2d centres[kZones];
  Rect2d targets[kZones];
};

KestrumResults RunKestrum(const cv::Mat& prev, const cv::Mat& cur, const std::vector<MotionRegion>& zones) {
  // Zero-initialised, so a zone the call leaves untouched reads as no alarm and nothing found.
  KestrumResults results{};
  const Buf2d a = AsBuf(prev), b = AsBuf(cur);
  NUVARO_Detect_Motion_Multiple(&a, &b, kZones, zones.data(), results.alarms, results.centres, results.targets,
                                results.found);
  return results;
}

// The same work per zone with OpenCV; its matrices are kept between calls.
struct OpenCvChain {
  // Kept between calls so that, after the first frame, OpenCV reuses these matrices instead of
  // allocating them again.
  cv::Mat difference[kZones], mask[kZones], eroded[kZones];
  cv::Rect boxes[kZones];

  void Run(const cv::Mat& prev, const cv::Mat& cur, const std::vector<MotionRegion>& zones) {
    for (int i = 0; i < kZones; ++i) {
      const Rect2d& r = zones[static_cast<std::size_t>(i)].rect;
      const cv::Rect zone(r.x, r.y, r.width, r.height);
      // prev(zone) and cur(zone) are views of the frames, not copies.
      cv::absdiff(prev(zone), cur(zone), difference[i]);
      cv::threshold(difference[i], mask[i], kThreshold, 255, cv::THRESH_BINARY);
      // An empty kernel means OpenCV's default 3 x 3 rectangle.
      cv::erode(mask[i], eroded[i], cv::Mat());
      boxes[i] = cv::boundingRect(eroded[i]);
    }
  }
};

// Both chains must find the same boxes, or the comparison means nothing.
bool SameAnswers(const std::vector<cv::Mat>& frames, const std::vector<MotionRegion>& zones) {
  OpenCvChain chain;
  for (int k = 0; k + 1 < kFrames; ++k) {
    const KestrumResults ours = RunKestrum(frames[k], frames[k + 1], zones);
    chain.Run(frames[k], frames[k + 1], zones);
    for (int i = 0; i < kZones; ++i) {
      const cv::Rect& box = chain.boxes[i];
      const Rect2d& zone = zones[static_cast<std::size_t>(i)].rect;
      // boundingRect of an all-zero mask has zero area, which is read as nothing found.
      const bool found = box.area() > 0;
      if (found != (ours.found[i] == 1)) {
        return false;
      }
      const Rect2d& target = ours.targets[i];
      // OpenCV's box is relative to the zone and Kestrum's target to the frame, and Kestrum's
      // width and height are one less: a box 40 wide at x 10 must match target x zone.x + 10,
      // width 39.
      if (found && (target.x != zone.x + box.x || target.y != zone.y + box.y || target.width != box.width - 1 ||
                    target.height != box.height - 1)) {
        return false;
      }
    }
  }
  return true;
}

void BenchKestrum(benchmark::State& state, Size size) {
  const std::vector<cv::Mat> frames = MakeFrames(size);
  const std::vector<MotionRegion> zones = MakeZones(size);
  // The check runs before the timed loop and does not count in the measured time.
  if (!SameAnswers(frames, zones)) {
    state.SkipWithError("Kestrum and OpenCV disagree");
    return;
  }
  int k = 0;
  for (auto _ : state) {
    KestrumResults results = RunKestrum(frames[k], frames[k + 1], zones);
    benchmark::DoNotOptimize(results);
    k = (k + 1) % (kFrames - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BenchOpenCv(benchmark::State& state, Size size) {
  const std::vector<cv::Mat> frames = MakeFrames(size);
  const std::vector<MotionRegion> zones = MakeZones(size);
  OpenCvChain chain;
  int k = 0;
  for (auto _ : state) {
    chain.Run(frames[k], frames[k + 1], zones);
    benchmark::DoNotOptimize(chain.boxes);
    k = (k + 1) % (kFrames - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// Prints as the console does, then the ratio OpenCV / Kestrum for each size: of the
// median times when the run has repetitions, else of the single times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(int openCvThreads) : openCvThreads_(openCvThreads) {}

  // Results are stored by function name; errored runs are skipped, so their size prints no ratio.
  // With repetitions each repetition overwrites singles_, but Time prefers the median.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[name] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration) {
        singles_[name] = run.GetAdjustedRealTime();
      }
    }
  }

  // Sizes where either time is missing are left out of the table.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nOpenCV time / Kestrum time, six zones, OpenCV on %d thread(s):\n", openCvThreads_);
    for (const Size& size : kSizes) {
      // These names must match those registered in main.
      const double ours = Time("Kestrum/" + Label(size));
      const double theirs = Time("OpenCV/" + Label(size));
      if (ours > 0 && theirs > 0) {
        std::printf("  %-8s %6.2f\n", Label(size).c_str(), theirs / ours);
      }
    }
  }

 private:
  double Time(const std::string& name) const {
    const auto median = medians_.find(name);
    if (median != medians_.end()) {
      return median->second;
    }
    const auto single = singles_.find(name);
    // Zero stands for no recorded time.
    return single != singles_.end() ? single->second : 0;
  }

  int openCvThreads_;
  std::map<std::string, double> medians_;
  std::map<std::string, double> singles_;
};

}  // namespace

int main(int argc, char** argv) {
  int openCvThreads = 1;
  for (int i = 1; i < argc; ++i) {
    // 17 is the length of the prefix; atoi yields 0 for a value that is not a number.
    if (std::strncmp(argv[i], "--opencv-threads=", 17) == 0) {
      openCvThreads = std::atoi(argv[i] + 17);
    }
  }
  // Set once before any benchmark runs; it also covers the untimed OpenCV chain inside
  // SameAnswers.
  cv::setNumThreads(openCvThreads);
  for (const Size& size : kSizes) {
    benchmark::RegisterBenchmark(("Kestrum/" + Label(size)).c_str(), BenchKestrum, size);
    benchmark::RegisterBenchmark(("OpenCV/" + Label(size)).c_str(), BenchOpenCv, size);
  }
  // This main never calls ReportUnrecognizedArguments, so --opencv-threads left in argv raises no
  // error.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(openCvThreads);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
