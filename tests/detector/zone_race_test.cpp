// Zone tables sent while the stream runs: the streaming thread works on whole tables
// only. Run under ThreadSanitizer as well.

#include "detector_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Zone i of each table spans x from 5+25i to 25+25i with y from 10 to 100; zone 1, for example,
// runs from x 30 to 50. Table 0 paints every zone red with threshold 30, and table 1 paints them
// green with threshold 31, so any mixture of the two tables can be detected.
TEST(ZoneRace, TablesSentWhileStreamingAreSeenWhole) {
  TempWorkspace workspace;
  MotionGraph graph(160, 120);
  ZoneTable tables[2] = {DefaultZones(), DefaultZones()};
  const COLORREF colors[2] = {RGB(255, 0, 0), RGB(0, 255, 0)};
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
      tables[t][size_t(i)] = Zone(5 + 25 * i, 10, 25 + 25 * i, 100, colors[t], TRUE, 1, 30 + t);
    }
  }
  graph.SetZones(tables[0]);
  graph.SetInterval(1);

  std::atomic<bool> bDone{false};
  // Only the streaming thread writes mixed, and it is read only after join, so a plain int is
  // enough.
  int mixed = 0;
  std::thread streaming([&] {
    for (int n = 0; n < 300; ++n) {
      Picture frame(160, 120, RGB(80, 80, 80));
      frame.FillRect(10 + n % 100, 40, 30 + n % 100, 60, RGB(200, 200, 200));
      graph.Push(frame);
      const Picture out = graph.LastOutput();
      // The pixel at each zone's top-left corner is sampled. Any corner whose colour differs from
      // zone 0's corner adds one to mixed.
      const COLORREF first = out.At(5, 10);
      for (int i = 1; i < MOTION_ZONE_COUNT; ++i) mixed += out.At(5 + 25 * i, 10) != first;
    }
    bDone = true;
  });
  // The main thread keeps swapping tables and intervals until all 300 frames are pushed. bDone is
  // atomic so that this loop sees the streaming thread's store.
  for (int n = 0; !bDone; ++n) {
    graph.SetZones(tables[n % 2]);
    graph.SetInterval(1 + n % 2);
    graph.Alarm();
    ZoneTable read{};
    graph.Control()->GetParam(MOTION_PARAM_ZONES, read.data());
    // Within one table, zones 0 and 5 share a threshold, so unequal values mean GetParam returned
    // a table that was only partly written.
    EXPECT_EQ(read[0].nThreshold, read[5].nThreshold);
  }
  streaming.join();
  EXPECT_EQ(mixed, 0) << "frames drawn from a half-written zone table";
}

}  // namespace
