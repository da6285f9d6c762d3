// The overlays drawn into each frame, pixel by pixel, with target results scripted
// through the stand-in library.

#include "detector_support.h"
#include "kestrum_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Matches no colour the tests draw, so every drawn pixel shows against it.
constexpr COLORREF kBackground = RGB(40, 50, 60);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The outline drawRect should leave: lines of width nLine inside the rectangle.
void Outline(Picture& picture, int left, int top, int right, int bottom, int nLine, COLORREF color) {
  // Right and bottom are exclusive. For example, Outline(p, 10, 10, 12, 20, 1, c) fills columns 10
  // and 11 in full, a solid strip two pixels wide.
  picture.FillRect(left, top, right, top + nLine, color);
  picture.FillRect(left, bottom - nLine, right, bottom, color);
  picture.FillRect(left, top, left + nLine, bottom, color);
  picture.FillRect(right - nLine, top, right, bottom, color);
}

// A bitmap pattern with a transparent pure white pixel at (0, 0) and a drawn almost
// white one at (1, 0); every other pixel tells its own place.
COLORREF Pattern(int x, int y) {
  if (x == 0 && y == 0) return kWhite;
  // Differs from white only by one in red, so it shows that only exact white is skipped.
  if (x == 1 && y == 0) return RGB(254, 255, 255);
  // Red and green are x * 4 and y * 4, at most 252 in a 64-pixel bitmap, and blue 200 keeps the
  // pixel off white. A flipped or shifted bitmap therefore fails the comparison.
  return RGB(BYTE(x * 4), BYTE(y * 4), 200);
}

void DrawPattern(Picture& picture, int left, int top, int size) {
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (Pattern(x, y) != kWhite) picture.Set(left + x, top + y, Pattern(x, y));
    }
  }
}

TEST(Outlines, LinesLieInsideTheRectangleAndOnlyWholeRectanglesAreDrawn) {
  struct Case {
    const char* name;
    int width, height;
    int left, top, right, bottom;
    bool bDrawn;
  };
  // Lines are 2 pixels wide above 352 columns and 1 otherwise. A rectangle is drawn only if it
  // lies inside the frame and is at least two lines wide and high, so at 356 wide 3 columns fail
  // while 4 pass.
  const Case cases[] = {
      {"empty", 64, 48, 0, 0, 0, 0, false},
      {"one column wide", 64, 48, 10, 10, 11, 20, false},
      {"two columns wide", 64, 48, 10, 10, 12, 20, true},
      {"right edge on the frame's", 64, 48, 60, 5, 64, 9, true},
      {"right edge past the frame", 64, 48, 60, 5, 65, 9, false},
      {"bottom edge past the frame", 64, 48, 5, 40, 20, 49, false},
      {"negative left", 64, 48, -1, 5, 10, 9, false},
      {"negative top", 64, 48, 1, -5, 10, 9, false},
      {"whole frame", 64, 48, 0, 0, 64, 48, true},
      {"large frame, 2-pixel lines", 356, 64, 10, 10, 20, 30, true},
      {"large frame, too narrow for two lines", 356, 64, 10, 10, 13, 30, false},
      {"large frame, just wide enough", 356, 64, 10, 10, 14, 30, true},
      {"large frame, whole", 356, 64, 0, 0, 356, 64, true},
  };
  TempWorkspace workspace;
  for (const Case& c : cases) {
    MotionGraph graph(c.width, c.height);
    Picture actual(c.width, c.height, kBackground);
    // DrawRect returns 0 whether it draws or refuses, and writes straight into the picture's
    // bytes.
    EXPECT_EQ(graph.Filter()->DrawRect(actual.Bytes().data(), c.left, c.top, c.right, c.bottom, RGB(1, 2, 3)), 0);
    Picture expected(c.width, c.height, kBackground);
    // 356 is the only width here above 352, so only the large-frame cases expect 2-pixel lines.
    if (c.bDrawn) Outline(expected, c.left, c.top, c.right, c.bottom, c.width > 352 ? 2 : 1, RGB(1, 2, 3));
    EXPECT_TRUE(actual == expected) << c.name << Differences(expected, actual);
  }
}

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override { ProbeReset(); }
  // The probe's script is process-wide, so it is cleared after each test as well, keeping results
  // out of the next one.
  void TearDown() override { ProbeReset(); }

  TempWorkspace workspace;
};

TEST_F(Overlays, LogoStandsUprightAtItsOffsetWithWhiteTransparent) {
  struct Case {
    int width, height;
    const char* file;
    int size, left;
  };
  // 64 by 48 takes logo32.bmp at x 5, and 356 by 64 takes logo64.bmp at x 10, both on the top row.
  for (const Case c : {Case{64, 48, "logo32.bmp", 32, 5}, Case{356, 64, "logo64.bmp", 64, 10}}) {
    WriteOverlayBitmap(workspace.PathOf(c.file), c.size, Pattern);
    MotionGraph graph(c.width, c.height);
    // With the default zones nothing but the logo is expected, so one push shows the logo alone.
    ASSERT_EQ(graph.Push(Picture(c.width, c.height, kBackground)), S_OK);
    Picture expected(c.width, c.height, kBackground);
    DrawPattern(expected, c.left, 0, c.size);
    const Picture actual = graph.LastOutput();
    EXPECT_TRUE(actual == expected) << c.file << Differences(expected, actual);
  }
}

TEST_F(Overlays, MovingObjectsGetAWhiteBoxAndATargetKeptInsideTheFrame) {
  WriteOverlayBitmap(workspace.PathOf("Target16.bmp"), 16, Pattern);
  struct Case {
    const char* name;
    Point2d centre;
    int left, top;  // where the mark's top-left corner lands
  };
  // The 16-pixel mark starts 8 left of and above the centre and is pushed back inside the frame.
  // (3, 3) gives -5, raised to 0; (350, 286) gives 342 and 278, which would end past 352 and 288,
  // so it becomes 336 and 272.
  const Case cases[] = {
      {"near the top left", {3, 3}, 0, 0},
      {"near the bottom right", {350, 286}, 336, 272},
      {"inside", {100, 50}, 92, 42},
  };
  MotionGraph graph(352, 288);
  ZoneTable zones = DefaultZones();
  zones[2] = Zone(100, 100, 200, 200, RGB(0, 0, 255));
  graph.SetZones(zones);
  for (const Case& c : cases) {
    ProbeResult moving;
    moving.found = 1;
    // Given as x, y, width, height, so the white box runs 120 to 150 across and 110 to 130 down.
    moving.target = Rect2d{120, 110, 30, 20};
    moving.centre = c.centre;
    // Only region 2, the blue zone, reports motion; regions 0 and 1 report nothing.
    ProbeSetResults({ProbeResult{}, ProbeResult{}, moving});
    // Priming again with a clean frame starts each case from an unmarked picture, and the output
    // of priming already carries the box and the mark.
    graph.Prime(Picture(352, 288, kBackground));
    Picture expected(352, 288, kBackground);
    Outline(expected, 100, 100, 200, 200, 1, RGB(0, 0, 255));
    Outline(expected, 120, 110, 150, 130, 1, kWhite);
    DrawPattern(expected, c.left, c.top, 16);
    const Picture actual = graph.LastOutput();
    EXPECT_TRUE(actual == expected) << c.name << Differences(expected, actual);
  }
}

TEST_F(Overlays, TargetsNeedAnEnabledZoneWithMotionOrAlarm) {
  // A solid green mark, so one pixel shows whether it was drawn.
  WriteOverlayBitmap(workspace.PathOf("Target16.bmp"), 16, [](int, int) { return RGB(0, 200, 0); });
  struct Case {
    const char* name;
    BOOL bEnabled;
    uint8_t found, alarm;
    bool bMarked;
  };
  const Case cases[] = {
      {"motion", TRUE, 1, 0, true},
      {"alarm without motion", TRUE, 0, 1, true},
      {"neither", TRUE, 0, 0, false},
      {"disabled zone", FALSE, 1, 1, false},
  };
  for (const Case& c : cases) {
    MotionGraph graph(64, 48);
    ZoneTable zones = DefaultZones();
    zones[1] = Zone(0, 0, 64, 48, RGB(0, 0, 255), c.bEnabled);
    graph.SetZones(zones);
    // The first call finds motion, so the box and centre are known also when later
    // calls report only an alarm.
    ProbeResult first;
    first.found = 1;
    first.target = Rect2d{10, 10, 30, 30};
    first.centre = Point2d{25, 25};
    ProbeSetResults({ProbeResult{}, first});
    graph.Prime(Picture(64, 48, kBackground));
    ProbeResult now = first;
    now.found = c.found;
    now.alarm = c.alarm;
    ProbeSetResults({ProbeResult{}, now});
    ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
    const Picture out = graph.LastOutput();
    // The mark starts at 25 - 8 = 17 and covers 17 to 32, so (25, 25) is green only if the mark
    // was drawn.
    EXPECT_EQ(out.At(25, 25) == RGB(0, 200, 0), c.bMarked) << c.name;
    // (10, 22) lies on the left edge of the white box, outside both the mark and the zone outline.
    EXPECT_EQ(out.At(10, 22) == kWhite, c.bMarked) << c.name;
    // Alarm() follows the reported alarm even in the disabled zone, which gets no mark.
    EXPECT_EQ(graph.Alarm(), c.alarm) << c.name;
  }
}

TEST_F(Overlays, WithoutTheTargetFileTheBoxStillAppears) {
  // Target16.bmp is never written, so only the zone outline and the white box are expected.
  MotionGraph graph(64, 48);
  ZoneTable zones = DefaultZones();
  zones[0] = Zone(0, 0, 64, 48, RGB(0, 0, 255));
  graph.SetZones(zones);
  ProbeResult moving;
  moving.found = 1;
  moving.target = Rect2d{20, 20, 10, 10};
  moving.centre = Point2d{25, 25};
  ProbeSetResults({moving});
  graph.Prime(Picture(64, 48, kBackground));
  Picture expected(64, 48, kBackground);
  Outline(expected, 0, 0, 64, 48, 1, RGB(0, 0, 255));
  Outline(expected, 20, 20, 30, 30, 1, kWhite);
  const Picture actual = graph.LastOutput();
  EXPECT_TRUE(actual == expected) << Differences(expected, actual);
}

TEST_F(Overlays, BitmapsAreReadOncePerSizeClass) {
  const std::string logo32 = workspace.PathOf("logo32.bmp");
  WriteOverlayBitmap(logo32, 32, [](int, int) { return RGB(10, 10, 10); });
  WriteOverlayBitmap(workspace.PathOf("logo64.bmp"), 64, [](int, int) { return RGB(20, 20, 20); });
  MotionGraph graph(64, 48);
  ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
  EXPECT_EQ(graph.LastOutput().At(5, 0), RGB(10, 10, 10));

  // The file is not read again while the size class stays.
  WriteOverlayBitmap(logo32, 32, [](int, int) { return RGB(30, 30, 30); });
  // logo32.bmp now holds 30s, but the 10s read earlier are still what is drawn.
  ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
  EXPECT_EQ(graph.LastOutput().At(5, 0), RGB(10, 10, 10));

  // Going above 352 wide switches to logo64.bmp at x 10, so (5, 0) keeps the background.
  graph.Reconnect(356, 64);
  ASSERT_EQ(graph.Push(Picture(356, 64, kBackground)), S_OK);
  EXPECT_EQ(graph.LastOutput().At(10, 0), RGB(20, 20, 20));
  EXPECT_EQ(graph.LastOutput().At(5, 0), kBackground);

  graph.Reconnect(64, 48);
  ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
  EXPECT_EQ(graph.LastOutput().At(5, 0), RGB(30, 30, 30)) << "a change of size class reads the file again";
}

TEST_F(Overlays, AMissingOrShortFileIsNotDrawnAndNotTriedEachFrame) {
  MotionGraph graph(64, 48);
  ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
  EXPECT_TRUE(graph.LastOutput() == Picture(64, 48, kBackground));

  // The file appearing later is not seen until the filter is disconnected.
  const std::string logo32 = workspace.PathOf("logo32.bmp");
  WriteOverlayBitmap(logo32, 32, [](int, int) { return RGB(10, 10, 10); });
  ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
  EXPECT_EQ(graph.LastOutput().At(5, 0), kBackground);
  // After this call with true as the third argument, the next frame sees the file written after
  // the first push.
  graph.Reconnect(64, 48, true);
  ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
  EXPECT_EQ(graph.LastOutput().At(5, 0), RGB(10, 10, 10));

  // A file cut short is not drawn at all.
  std::filesystem::resize_file(logo32, 54 + 32 * 32 * 3 - 1);
  // 3125 bytes is one short of the 54 header bytes plus 32 * 32 * 3 pixel bytes, and not even the
  // rows that are present get drawn.
  graph.Reconnect(64, 48, true);
  ASSERT_EQ(graph.Push(Picture(64, 48, kBackground)), S_OK);
  EXPECT_TRUE(graph.LastOutput() == Picture(64, 48, kBackground));
}

// The overlays drawn one pixel at a time, each pixel found from its coordinates: the
// yardstick for the filter's drawing by rows and runs.
BYTE* PixelOf(std::vector<BYTE>& frame, int width, int height, int x, int y) {
  // Frames are stored bottom row first, three bytes per pixel in blue, green, red order, with no
  // row padding. For example, (5, 0) in a 64 by 48 frame is at (47 * 64 + 5) * 3 = 9039.
  return &frame[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3];
}

void OutlineByPixels(std::vector<BYTE>& frame, int width, int height, int left, int top, int right, int bottom,
                     COLORREF color) {
  const int nLine = width > 352 ? 2 : 1;
  // Uses the same refusal rule the Outlines cases expect of DrawRect: a rectangle outside the
  // frame, or narrower or shorter than two lines, leaves the frame untouched.
  if (left < 0 || top < 0 || right > width || bottom > height || right - left < 2 * nLine || bottom - top < 2 * nLine) {
    return;
  }
  const auto put = [&](int x, int y) {
    BYTE* pixel = PixelOf(frame, width, height, x, y);
    pixel[0] = GetBValue(color);
    pixel[1] = GetGValue(color);
    pixel[2] = GetRValue(color);
  };
  // Pass i paints row top + i, row bottom - 1 - i, column left + i and column right - 1 - i. With
  // 2-pixel lines a 4-wide rectangle becomes solid across.
  for (int i = 0; i < nLine; ++i) {
    for (int x = left; x < right; ++x) {
      put(x, top + i);
      put(x, bottom - 1 - i);
    }
    for (int y = top; y < bottom; ++y) {
      put(left + i, y);
      put(right - 1 - i, y);
    }
  }
}

// bits: the file's pixels, bottom row first; (x, y) the top-left corner.
void BitmapByPixels(std::vector<BYTE>& frame, int width, int height, const std::vector<BYTE>& bits, int size, int x,
                    int y) {
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      // Rows of 32 or 64 pixels are 96 or 192 bytes, both multiples of four, so the BMP rows carry
      // no padding and row i begins at i * size * 3.
      const BYTE* source = &bits[(size_t(i) * size_t(size) + size_t(j)) * 3];
      if (source[0] == 255 && source[1] == 255 && source[2] == 255) continue;
      // File row i goes to frame row y + size - 1 - i, which turns the bottom-up file upright.
      // Both store blue, green, red, so the bytes are copied as they are.
      std::copy(source, source + 3, PixelOf(frame, width, height, x + j, y + size - 1 - i));
    }
  }
}

std::vector<BYTE> FilePixels(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Skips the 54-byte header, leaving the bottom-up pixel rows.
  return std::vector<BYTE>(bytes.begin() + 54, bytes.end());
}

// Where the mark centred on (x, y) lands, kept inside the frame.
int MarkStart(int centre, int size, int extent) {
  // For example, centre 357 in a 352-wide frame with a 16-pixel mark gives 349, which would end at
  // 365, so it becomes 336. Centre -5 gives -13, raised to 0. A mark wider than the frame ends at
  // 0.
  int start = centre - size / 2;
  if (start + size > extent) start = extent - size;
  return start < 0 ? 0 : start;
}

TEST(OverlayDrawing, MatchesTheDrawingPixelByPixelOnFixtures) {
  std::mt19937 rng(3529);
  // Seeded, so the random fixtures repeat from run to run.
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  // Runs of transparent white of any length, at both row ends too, whole white rows and
  // whole opaque ones, and almost white pixels that are drawn.
  const auto pattern = [&](int, int y) -> COLORREF {
    // Rows with y % 7 == 3 are wholly transparent, and rows with y % 7 == 5 are wholly opaque,
    // with red below 255.
    if (y % 7 == 3) return kWhite;
    if (y % 7 == 5) return RGB(BYTE(uniform(0, 254)), 9, 9);
    // Elsewhere four pixels in ten are white and one in ten is almost white. The expectation reads
    // the written file back through FilePixels, so whatever was drawn here need not be known.
    const int kind = uniform(0, 9);
    if (kind < 4) return kWhite;
    if (kind == 4) return RGB(255, 255, 254);
    return RGB(BYTE(uniform(0, 255)), BYTE(uniform(0, 255)), BYTE(uniform(0, 255)));
  };
  // 352 is the widest small frame, and 356 a large one just past it.
  const std::pair<int, int> sizes[] = {{40, 32}, {352, 288}, {356, 64}, {640, 480}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    const bool bLarge = width > 352;
    const int logoSize = bLarge ? 64 : 32;
    const int markSize = bLarge ? 32 : 16;
    TempWorkspace workspace;
    const std::string logo = workspace.PathOf(bLarge ? "logo64.bmp" : "logo32.bmp");
    const std::string mark = workspace.PathOf(bLarge ? "Target32.bmp" : "Target16.bmp");
    WriteOverlayBitmap(logo, logoSize, pattern);
    WriteOverlayBitmap(mark, markSize, pattern);
    MotionGraph graph(width, height);

    Picture actual(width, height);
    // Random starting bytes make any pixel the filter touches by mistake show up.
    for (BYTE& byte : actual.Bytes()) byte = BYTE(uniform(0, 255));
    std::vector<BYTE> expected = actual.Bytes();

    struct Rect {
      int left, top, right, bottom;
    };
    // Covers the whole frame; an empty rectangle; 2 by 4 and 4 by 2, drawn only with 1-pixel
    // lines; a right or bottom edge on the frame's edge and one past it; and a negative left.
    std::vector<Rect> rects = {{0, 0, width, height},
                               {0, 0, 0, 0},
                               {1, 1, 3, 5},
                               {1, 1, 5, 3},
                               {2, 2, 6, 6},
                               {width - 4, 0, width, 4},
                               {width - 4, 0, width + 1, 4},
                               {0, height - 4, 4, height},
                               {-1, 0, 10, 10},
                               {3, 7, 9, 11}};
    for (int i = 0; i < 60; ++i) {
      const int left = uniform(0, width - 1), top = uniform(0, height - 1);
      // right and bottom fall anywhere from left or top to the frame's edge, so empty and too-thin
      // rectangles occur too.
      rects.push_back({left, top, uniform(left, width), uniform(top, height)});
    }
    for (const Rect& r : rects) {
      const COLORREF color = RGB(BYTE(uniform(0, 255)), BYTE(uniform(0, 255)), BYTE(uniform(0, 255)));
      EXPECT_EQ(graph.Filter()->DrawRect(actual.Bytes().data(), r.left, r.top, r.right, r.bottom, color), 0);
      // Applied in the same order as on the frame, so overlapping outlines resolve the same way.
      OutlineByPixels(expected, width, height, r.left, r.top, r.right, r.bottom, color);
    }

    // The logo does not use the coordinates: it is expected at (5, 0) or (10, 0) whatever is
    // passed.
    EXPECT_EQ(graph.Filter()->DrawBitmap(actual.Bytes().data(), CMotionFilter::BITMAP_LOGO, 0, 0), 0);
    BitmapByPixels(expected, width, height, FilePixels(logo), logoSize, bLarge ? 10 : 5, 0);
    const std::vector<BYTE> markPixels = FilePixels(mark);
    // Covers the corners, plus a centre past the right edge and above the top, which clamps the
    // mark to the top-right corner.
    std::vector<std::pair<int, int>> centres = {{0, 0}, {3, 3}, {width - 1, height - 1}, {width + 5, -5}};
    for (int i = 0; i < 20; ++i) centres.push_back({uniform(0, width - 1), uniform(0, height - 1)});
    for (const auto& [x, y] : centres) {
      EXPECT_EQ(graph.Filter()->DrawBitmap(actual.Bytes().data(), CMotionFilter::BITMAP_TARGET, x, y), 0);
      BitmapByPixels(expected, width, height, markPixels, markSize, MarkStart(x, markSize, width),
                     MarkStart(y, markSize, height));
    }

    Picture reference(width, height);
    // Puts the expected bytes in a Picture so the two can be compared and their differences
    // listed.
    reference.Bytes() = expected;
    EXPECT_TRUE(actual == reference) << Differences(reference, actual);
  }
}

}  // namespace
