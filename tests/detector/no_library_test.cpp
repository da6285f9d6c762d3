// The filter in a folder without the image-analysis library: it still draws, and never
// reports an alarm.

#include "detector_support.h"

#include <gtest/gtest.h>

namespace {

TEST(WithoutLibrary, DrawsOverlaysAndNeverAlarms) {
  TempWorkspace workspace;
  // (6, 1) lies inside the 32-pixel logo, which the small frames place at x 5.
  WriteOverlayBitmap(workspace.PathOf("logo32.bmp"), 32, [](int, int) { return RGB(10, 20, 30); });
  MotionGraph graph(160, 120);
  ZoneTable zones = DefaultZones();
  zones[0] = Zone(0, 0, 160, 120, RGB(255, 0, 0));
  graph.SetZones(zones);
  const COLORREF background = RGB(90, 90, 90);
  for (int i = 0; i < 30; ++i) {
    Picture frame(160, 120, background);
    // The block moves 3 pixels a frame, so consecutive frames always differ.
    frame.FillRect(20 + 3 * i, 40, 40 + 3 * i, 60, RGB(250, 250, 250));
    ASSERT_EQ(graph.Push(frame), S_OK);
    EXPECT_EQ(graph.Alarm(), 0) << "frame " << i;
  }
  const Picture out = graph.LastOutput();
  EXPECT_EQ(out.At(6, 1), RGB(10, 20, 30));
  EXPECT_EQ(out.At(0, 60), RGB(255, 0, 0));
  EXPECT_EQ(out.At(159, 119), RGB(255, 0, 0));
  int white = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) white += out.At(x, y) == RGB(255, 255, 255);
  }
  // The moving block is RGB(250, 250, 250), not pure white, so any pure white pixel could only
  // come from a target box.
  EXPECT_EQ(white, 0) << "no target marks without the library";
}

}  // namespace
