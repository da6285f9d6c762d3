// The library keeps no state: several threads run the motion test at once on shared
// frames and each gets the answers of a lone call.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kestrum/kestrum.h"
#include "motion_scene.h"
#include "test_image.h"

namespace {

// Holds six entries per output, one per region passed to the multi-region test. Each entry starts
// at zero, so an entry the library never writes still compares equal between calls.
struct Results {
  std::vector<std::uint8_t> alarms = std::vector<std::uint8_t>(6, 0);
  std::vector<std::uint8_t> found = std::vector<std::uint8_t>(6, 0);
  std::vector<Point2d> centres = std::vector<Point2d>(6, Point2d{0, 0});
  std::vector<Rect2d> targets = std::vector<Rect2d>(6, Rect2d{0, 0, 0, 0});

  bool operator==(const Results& other) const {
    return alarms == other.alarms && found == other.found && centres == other.centres && targets == other.targets;
  }
};

// Each call fills its own fresh Results, so the threads share only the read-only frames and
// regions. The library's return value is ignored here.
Results Detect(const Buf2d& prev, const Buf2d& cur, const std::vector<MotionRegion>& regions) {
  Results results;
  NUVARO_Detect_Motion_Multiple(&prev, &cur, 6, regions.data(), results.alarms.data(), results.centres.data(),
                                results.targets.data(), results.found.data());
  return results;
}

TEST(Concurrency, ParallelCallsOnSharedFramesAgreeWithALoneCall) {
  MotionScene scene(352, 288, {{40, 30, 20, 16}, {200, 150, 60, 40}, {340, 0, 12, 12}});
  const Buf2d prev = scene.prev.buf(), cur = scene.cur.buf();
  const std::vector<MotionRegion> regions = {
      Region({0, 0, 352, 288}, MOTION_MODE_AREA),           Region({20, 20, 100, 80}, MOTION_MODE_BORDER),
      Region({180, 140, 120, 80}, MOTION_MODE_AREA, 30, 5), Region({0, 0, 0, 0}, MOTION_MODE_AREA),
      Region({300, -10, 80, 60}, MOTION_MODE_BORDER),       Region({100, 100, 50, 50}, MOTION_MODE_AREA)};
  const Results expected = Detect(prev, cur, regions);
  // Pins the lone call's answers before any thread runs: some regions find an object and others
  // find none, so a bad baseline fails here rather than as mismatches.
  ASSERT_EQ(expected.found, (std::vector<std::uint8_t>{1, 1, 1, 0, 1, 0}));

  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value. Each thread writes only its own counter slot, so no two threads
    // touch the same int.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        if (!(Detect(prev, cur, regions) == expected)) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  // Joining first makes every counter final before it is read.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
