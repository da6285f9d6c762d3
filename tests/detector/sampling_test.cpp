// Which frames the filter samples. The frame and warm-up counters live once per process,
// so each case runs in a process of its own (a re-executed death-test child).

#include "detector_support.h"
#include "kestrum_probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Frame n is uniform grey n, so each grey image handed to the library names its frame.
Picture Numbered(int n) { return Picture(kWidth, kHeight, RGB(BYTE(n), BYTE(n), BYTE(n))); }

std::set<int> SampledFrames() {
  std::set<int> frames;
  for (const ProbeCall& call : ProbeCalls()) {
    frames.insert(call.first.pixels.at(0));
    frames.insert(call.second.pixels.at(0));
  }
  return frames;
}

std::string Text(const std::set<int>& frames) {
  std::ostringstream out;
  for (int frame : frames) out << frame << ' ';
  return out.str();
}

// Ends the child process: 0 when the sampled frames are the expected ones.
[[noreturn]] void Report(const std::set<int>& sampled, const std::set<int>& expected) {
  if (sampled == expected) std::exit(0);
  std::fprintf(stderr, "sampled %s, expected %s\n", Text(sampled).c_str(), Text(expected).c_str());
  std::exit(1);
}

struct Case {
  const char* name;
  int interval;
  int frames;
  std::set<int> sampled;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Sampling : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(Sampling, FollowsTheIntervalAfterTheWarmUp) {
  const Case& c = GetParam();
  EXPECT_EXIT(
      {
        TempWorkspace workspace;
        MotionGraph graph(kWidth, kHeight);
        graph.SetInterval(c.interval);
        for (int n = 1; n <= c.frames; ++n) graph.Push(Numbered(n));
        Report(SampledFrames(), c.sampled);
      },
      ::testing::ExitedWithCode(0), "");
}

// The first 8 frames are never compared; then every frame at which the count since the
// last sample reaches the interval. Only the second sampled frame brings a comparison,
// so the last case sees none.
INSTANTIATE_TEST_SUITE_P(Intervals, Sampling,
                         ::testing::Values(Case{"every_frame", 1, 13, {9, 10, 11, 12, 13}},
                                           Case{"zero", 0, 11, {9, 10, 11}}, Case{"negative", -4, 11, {9, 10, 11}},
                                           Case{"three", 3, 19, {9, 12, 15, 18}}, Case{"nine", 9, 27, {9, 18, 27}},
                                           Case{"ten", 10, 30, {10, 20, 30}}, Case{"twenty", 20, 45, {20, 40}},
                                           Case{"one_sample_only", 5, 13, {}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SamplingAcrossInstances, ASecondFilterGetsNoWarmUpAndContinuesTheCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TempWorkspace workspace;
        int n = 0;
        {
          MotionGraph first(kWidth, kHeight);
          first.SetInterval(5);
          while (n < 12) first.Push(Numbered(++n));  // samples frame 9 only
        }
        MotionGraph second(kWidth, kHeight);
        second.SetInterval(5);
        while (n < 20) second.Push(Numbered(++n));  // the count stood at 3: 14 and 19
        Report(SampledFrames(), {14, 19});
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
