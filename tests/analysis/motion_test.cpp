// The single- and multi-region motion tests on scenes with known answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "motion_scene.h"
#include "test_image.h"

namespace {

// Every output is set to this sentinel before a call, so a field still holding it afterwards was
// not written.
constexpr std::uint8_t kUntouched = 0xA5;
// Like `kNoTarget` below, a value no real result has in these scenes; a slot still equal to it was
// left alone by the call.
const Point2d kNoCentre{-7, -7};
const Rect2d kNoTarget{-7, -7, -7, -7};

// `work` holds the pixels the call writes as its eroded mask, and `workRecord` is the record the
// call writes its width and height back to.
struct SingleResult {
  TestImage work;
  Buf2d workRecord;
  std::uint8_t alarm = kUntouched;
  Rect2d box{};
  std::uint8_t found = kUntouched;
};

SingleResult RunSingle(MotionScene& scene, int threshold, int areaPercent) {
  SingleResult result{TestImage(scene.prev.width, scene.prev.height, kUntouched), {}};
  // The record starts at 3 x 3, so the size checks on it prove the call overwrote it with the
  // frame's size.
  result.workRecord = Buf2d{result.work.pixels.data(), 3, 3};
  Buf2d prev = scene.prev.buf(), cur = scene.cur.buf();
  NUVARO_Detect_Motion(&prev, &cur, &result.workRecord, static_cast<std::int16_t>(threshold),
                       static_cast<std::int16_t>(areaPercent), &result.alarm, &result.box, &result.found);
  return result;
}

struct SingleCase {
  const char* name;
  int width, height;
  std::vector<Block> changed;
  int delta, threshold, areaPercent;
  int found, alarm;
  Rect2d box;
};

TEST(DetectMotion, FindsTheErodedBoxAndAppliesTheAreaRule) {
  // Movement needs a difference strictly above the threshold: delta 10 at threshold 10 gives
  // nothing, 11 moves. A 3 x 3 block erodes to its centre, box {6, 7, 0, 0}, because box sides are
  // index differences. Erosion of a 4 x 4 block leaves a 2 x 2 box with sides 1. The area alarm
  // needs box area above the given percentage of the image: 0 * 0 is not above 0, but 1 * 1 is. At
  // 50 % of 100 x 100, 71 * 71 = 5041 exceeds 5000 while 70 * 70 = 4900 does not.
  const SingleCase cases[] = {
      {"identical images", 20, 20, {}, 100, 10, 0, 0, 0, {20, 20, -20, -20}},
      {"one changed pixel is eroded away", 20, 20, {{7, 7, 1, 1}}, 100, 10, 0, 0, 0, {20, 20, -20, -20}},
      {"3 x 3 block leaves its centre, no area alarm", 20, 20, {{5, 6, 3, 3}}, 100, 10, 0, 1, 0, {6, 7, 0, 0}},
      {"4 x 4 block leaves 2 x 2, area alarm", 20, 20, {{5, 6, 4, 4}}, 100, 10, 0, 1, 1, {6, 7, 1, 1}},
      {"difference equal to the threshold does not move", 20, 20, {{5, 6, 4, 4}}, 10, 10, 0, 0, 0, {20, 20, -20, -20}},
      {"difference just above the threshold moves", 20, 20, {{5, 6, 4, 4}}, 11, 10, 0, 1, 1, {6, 7, 1, 1}},
      {"negative threshold: every pixel moves", 20, 10, {}, 0, -1, 0, 1, 1, {0, 0, 19, 9}},
      {"threshold 255: nothing moves", 20, 10, {{0, 0, 20, 10}}, 200, 255, 0, 0, 0, {20, 10, -20, -10}},
      {"box 71 x 71 covers more than 50 %", 100, 100, {{10, 10, 74, 74}}, 100, 50, 50, 1, 1, {11, 11, 71, 71}},
      {"box 70 x 70 does not", 100, 100, {{10, 10, 73, 73}}, 100, 50, 50, 1, 0, {11, 11, 70, 70}},
      {"negative percentage alarms on any motion", 20, 20, {{5, 6, 3, 3}}, 100, 10, -1, 1, 1, {6, 7, 0, 0}},
      // 300 * 300 * 30000 does not fit in 32 bits; the rule must still say no.
      {"large products do not overflow", 300, 300, {{0, 0, 300, 300}}, 100, 50, 30000, 1, 0, {0, 0, 299, 299}},
      {"block on the image edge is kept by the clipped erosion",
       20,
       20,
       {{0, 0, 3, 20}},
       100,
       10,
       0,
       1,
       1,
       {0, 0, 1, 19}},
      {"one column of pixels", 1, 10, {{0, 0, 1, 10}}, 100, 10, 0, 1, 0, {0, 0, 0, 9}},
      {"one row of pixels", 10, 1, {{2, 0, 5, 1}}, 100, 10, 0, 1, 0, {3, 0, 2, 0}},
      {"one pixel", 1, 1, {{0, 0, 1, 1}}, 100, 10, 0, 1, 0, {0, 0, 0, 0}},
  };
  for (const SingleCase& c : cases) {
    // The cases pass their own delta; the one-argument scenes elsewhere use the default of 100.
    MotionScene scene(c.width, c.height, c.changed, c.delta);
    const SingleResult result = RunSingle(scene, c.threshold, c.areaPercent);
    EXPECT_EQ(result.found, c.found) << c.name;
    EXPECT_EQ(result.alarm, c.alarm) << c.name;
    EXPECT_EQ(result.box, c.box) << c.name;
    // The work record receives the frame's size in every case, including cases where nothing is
    // found.
    EXPECT_EQ(result.workRecord.width, c.width) << c.name;
    EXPECT_EQ(result.workRecord.height, c.height) << c.name;
  }
}

TEST(DetectMotion, WorkReceivesTheErodedMask) {
  // The 4 x 4 block erodes to 2 x 2 at (4, 3). The 3 x 3 block at (0, 7) touches the left and
  // bottom edges, so clipped erosion keeps its pixels at columns 0 to 1 and rows 8 to 9.
  MotionScene scene(12, 10, {{3, 2, 4, 4}, {0, 7, 3, 3}});
  const SingleResult result = RunSingle(scene, 50, 0);
  TestImage expected(12, 10, 0);
  expected.Fill(4, 3, 2, 2, 255);
  expected.Fill(0, 8, 2, 2, 255);  // the block in the corner keeps its clipped part
  EXPECT_EQ(result.work.pixels, expected.pixels);
  // The box spans both remains, columns 0 to 5 and rows 3 to 9, so its sides are 5 and 6.
  EXPECT_EQ(result.box, (Rect2d{0, 3, 5, 6}));
}

TEST(DetectMotion, ImagesOfDifferentSizesShowNoMotion) {
  // The frames differ in both width and height. The work record and pixels take the first frame's
  // 10 x 8 size, and the box takes the empty form {w, h, -w, -h}.
  TestImage prev(10, 8, 0), cur(8, 10, 200), work(10, 8, kUntouched);
  Buf2d pb = prev.buf(), cb = cur.buf(), wb{work.pixels.data(), 0, 0};
  std::uint8_t alarm = kUntouched, found = kUntouched;
  Rect2d box{};
  NUVARO_Detect_Motion(&pb, &cb, &wb, 10, 0, &alarm, &box, &found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(alarm, 0);
  EXPECT_EQ(box, (Rect2d{10, 8, -10, -8}));
  EXPECT_EQ(wb.width, 10);
  EXPECT_EQ(wb.height, 8);
  // All 80 pixels of `work` are cleared to 0 even though the frames were never compared.
  EXPECT_EQ(work.pixels, std::vector<std::uint8_t>(80, 0));
}

TEST(DetectMotion, EmptyImagesFindNothing) {
  const std::pair<int, int> sizes[] = {{0, 0}, {0, 6}, {6, 0}, {-4, 6}};
  for (const auto& [width, height] : sizes) {
    // Null pixel pointers pass because these sizes have a zero or negative side, so no pixel may
    // be read.
    Buf2d prev{nullptr, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
    Buf2d work{nullptr, 1, 1};
    std::uint8_t alarm = kUntouched, found = kUntouched;
    Rect2d box{};
    // The same record serves as both frames. Area percentage -5 alarms on any motion, so alarm 0
    // shows that nothing was found at all.
    NUVARO_Detect_Motion(&prev, &prev, &work, 10, -5, &alarm, &box, &found);
    EXPECT_EQ(found, 0) << width << " x " << height;
    EXPECT_EQ(alarm, 0) << width << " x " << height;
    EXPECT_EQ(box, (Rect2d{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height),
                           static_cast<std::int16_t>(-width), static_cast<std::int16_t>(-height)}));
    // The work record receives the frame's width and height as given, negative ones included.
    EXPECT_EQ(work.width, width);
    EXPECT_EQ(work.height, height);
  }
}

struct MultiResult {
  int returned = 0;
  std::vector<std::uint8_t> alarms, found;
  std::vector<Point2d> centres;
  std::vector<Rect2d> targets;
};

// Each output array has one slot per region and is prefilled with sentinels. `count` is passed
// separately so a test can give a count that does not match the vector, such as 0 or a negative
// number.
MultiResult RunMulti(const Buf2d& prev, const Buf2d& cur, const std::vector<MotionRegion>& regions, int count) {
  MultiResult result;
  const std::size_t n = regions.size();
  result.alarms.assign(n, kUntouched);
  result.found.assign(n, kUntouched);
  result.centres.assign(n, kNoCentre);
  result.targets.assign(n, kNoTarget);
  result.returned =
      NUVARO_Detect_Motion_Multiple(&prev, &cur, static_cast<std::int16_t>(count), regions.data(), result.alarms.data(),
                                    result.centres.data(), result.targets.data(), result.found.data());
  return result;
}

MultiResult RunMulti(MotionScene& scene, const std::vector<MotionRegion>& regions) {
  return RunMulti(scene.prev.buf(), scene.cur.buf(), regions, static_cast<int>(regions.size()));
}

TEST(DetectMotionMultiple, CountOfZeroOrLessTouchesNothing) {
  MotionScene scene(32, 24, {{5, 5, 8, 8}});
  const std::vector<MotionRegion> regions(3, Region({0, 0, 32, 24}, MOTION_MODE_AREA));
  for (int count : {0, -1, -32768}) {
    // For zero and negative counts, the return value is the count itself and no slot of any output
    // array is written.
    const MultiResult result = RunMulti(scene.prev.buf(), scene.cur.buf(), regions, count);
    EXPECT_EQ(result.returned, count);
    EXPECT_EQ(result.alarms, std::vector<std::uint8_t>(3, kUntouched));
    EXPECT_EQ(result.found, std::vector<std::uint8_t>(3, kUntouched));
    EXPECT_EQ(result.centres, std::vector<Point2d>(3, kNoCentre));
    EXPECT_EQ(result.targets, std::vector<Rect2d>(3, kNoTarget));
  }
}

TEST(DetectMotionMultiple, IdenticalFramesFindNothingAndLeaveTargets) {
  MotionScene scene(64, 48, {});
  const std::vector<MotionRegion> regions = {Region({0, 0, 64, 48}, MOTION_MODE_AREA),
                                             Region({10, 10, 20, 20}, MOTION_MODE_BORDER),
                                             Region({0, 0, 0, 0}, MOTION_MODE_AREA), Region({5, 5, 5, 5}, 3, -1)};
  const MultiResult result = RunMulti(scene, regions);
  EXPECT_EQ(result.returned, 4);
  EXPECT_EQ(result.alarms, std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(result.found, (std::vector<std::uint8_t>{0, 0, 0, 1}));
  // With nothing found, neither the centre nor the target of a region is written.
  EXPECT_EQ(result.centres[0], kNoCentre);
  EXPECT_EQ(result.targets[1], kNoTarget);
  EXPECT_EQ(result.targets[2], kNoTarget);
  // A negative threshold makes every pixel move, even between identical frames.
  EXPECT_EQ(result.targets[3], (Rect2d{5, 5, 4, 4}));
  EXPECT_EQ(result.centres[3], (Point2d{7, 7}));
}

struct MultiCase {
  const char* name;
  int width, height;
  std::vector<Block> changed;
  MotionRegion region;
  int found, alarm;
  // Comparing these two fields to the sentinels shows whether the call wrote them.
  Point2d centre;  // kNoCentre: not written
  Rect2d target;   // kNoTarget: not written
};

TEST(DetectMotionMultiple, ReportsEachRegionInFrameCoordinates) {
  // Results are in frame coordinates, and centre is x + width / 2 truncated: box {21, 16, 5, 4}
  // gives (23, 18). Erosion runs on each region's clipped sub-image, not the frame. That is why
  // the one-column region keeps rows 6 to 23 of a 1-pixel-wide change, which would erode away in
  // the whole frame. The border rule alarms when the box comes within the four-pixel margin of its
  // region: column 3 alarms, and a box ending on region column 36 = 40 - 4 alarms. Modes other
  // than area and border still report but never alarm. -32768 + 32767 = -1 puts the far region
  // wholly left of the frame.
  const MultiCase cases[] = {
      {"one changed pixel",
       64,
       48,
       {{20, 15, 1, 1}},
       Region({10, 10, 30, 20}, MOTION_MODE_AREA),
       0,
       0,
       kNoCentre,
       kNoTarget},
      {"3 x 3 block: found, no area alarm",
       64,
       48,
       {{20, 15, 3, 3}},
       Region({10, 10, 30, 20}, MOTION_MODE_AREA),
       1,
       0,
       {21, 16},
       {21, 16, 0, 0}},
      {"4 x 4 block: area alarm",
       64,
       48,
       {{20, 15, 4, 4}},
       Region({10, 10, 30, 20}, MOTION_MODE_AREA),
       1,
       1,
       {21, 16},
       {21, 16, 1, 1}},
      {"centre halves truncate",
       64,
       48,
       {{20, 15, 8, 7}},
       Region({10, 10, 30, 20}, MOTION_MODE_AREA),
       1,
       1,
       {23, 18},
       {21, 16, 5, 4}},
      {"box 71 x 71 covers more than 50 % of the region",
       128,
       112,
       {{12, 12, 74, 74}},
       Region({10, 10, 100, 100}, MOTION_MODE_AREA, 50, 50),
       1,
       1,
       {48, 48},
       {13, 13, 71, 71}},
      {"box 70 x 70 does not",
       128,
       112,
       {{12, 12, 73, 73}},
       Region({10, 10, 100, 100}, MOTION_MODE_AREA, 50, 50),
       1,
       0,
       {48, 48},
       {13, 13, 70, 70}},
      {"border rule: box begins at column 3 of the region",
       64,
       48,
       {{12, 20, 6, 6}},
       Region({10, 10, 40, 30}, MOTION_MODE_BORDER),
       1,
       1,
       {14, 22},
       {13, 21, 3, 3}},
      {"border rule: box begins at row 3 of the region",
       64,
       48,
       {{25, 12, 6, 6}},
       Region({10, 10, 40, 30}, MOTION_MODE_BORDER),
       1,
       1,
       {27, 14},
       {26, 13, 3, 3}},
      {"border rule: large box inside the margins",
       64,
       48,
       {{14, 14, 32, 22}},
       Region({10, 10, 40, 30}, MOTION_MODE_BORDER),
       1,
       0,
       {29, 24},
       {15, 15, 29, 19}},
      {"border rule: box ends on column width - 4",
       64,
       48,
       {{14, 14, 34, 22}},
       Region({10, 10, 40, 30}, MOTION_MODE_BORDER),
       1,
       1,
       {30, 24},
       {15, 15, 31, 19}},
      {"mode 3 never alarms but reports",
       64,
       48,
       {{20, 15, 8, 8}},
       Region({10, 10, 30, 20}, 3),
       1,
       0,
       {23, 18},
       {21, 16, 5, 5}},
      {"mode 0 never alarms but reports",
       64,
       48,
       {{20, 15, 8, 8}},
       Region({10, 10, 30, 20}, 0),
       1,
       0,
       {23, 18},
       {21, 16, 5, 5}},
      {"mode -1 never alarms but reports",
       64,
       48,
       {{20, 15, 8, 8}},
       Region({10, 10, 30, 20}, -1),
       1,
       0,
       {23, 18},
       {21, 16, 5, 5}},
      {"motion outside the region is not seen",
       64,
       48,
       {{50, 40, 8, 8}},
       Region({10, 10, 30, 20}, MOTION_MODE_AREA),
       0,
       0,
       kNoCentre,
       kNoTarget},
      {"region of 0 x 0", 64, 48, {{0, 0, 64, 48}}, Region({0, 0, 0, 0}, MOTION_MODE_AREA), 0, 0, kNoCentre, kNoTarget},
      {"region of negative width",
       64,
       48,
       {{0, 0, 64, 48}},
       Region({40, 10, -20, 20}, MOTION_MODE_AREA),
       0,
       0,
       kNoCentre,
       kNoTarget},
      {"region of negative height",
       64,
       48,
       {{0, 0, 64, 48}},
       Region({10, 40, 20, -20}, MOTION_MODE_AREA),
       0,
       0,
       kNoCentre,
       kNoTarget},
      {"region right of the frame",
       64,
       48,
       {{0, 0, 64, 48}},
       Region({64, 0, 10, 10}, MOTION_MODE_AREA),
       0,
       0,
       kNoCentre,
       kNoTarget},
      {"region above the frame",
       64,
       48,
       {{0, 0, 64, 48}},
       Region({0, -10, 10, 10}, MOTION_MODE_AREA),
       0,
       0,
       kNoCentre,
       kNoTarget},
      {"region far outside",
       64,
       48,
       {{0, 0, 64, 48}},
       Region({-32768, 32000, 32767, 32767}, MOTION_MODE_AREA),
       0,
       0,
       kNoCentre,
       kNoTarget},
      // Clipped to (40, 30, 24, 18): the frame's edge is the region's edge.
      {"region past the bottom right is clipped",
       64,
       48,
       {{58, 38, 4, 4}},
       Region({40, 30, 40, 40}, MOTION_MODE_BORDER),
       1,
       1,
       {59, 39},
       {59, 39, 1, 1}},
      {"region past the top left is clipped",
       64,
       48,
       {{0, 0, 64, 48}},
       Region({-10, -20, 30, 40}, MOTION_MODE_AREA),
       1,
       1,
       {9, 9},
       {0, 0, 19, 19}},
      {"region of one column",
       64,
       48,
       {{30, 5, 1, 20}},
       Region({30, 0, 1, 48}, MOTION_MODE_AREA),
       1,
       0,
       {30, 14},
       {30, 6, 0, 17}},
      {"region of one row",
       64,
       48,
       {{5, 30, 20, 1}},
       Region({0, 30, 64, 1}, MOTION_MODE_AREA),
       1,
       0,
       {14, 30},
       {6, 30, 17, 0}},
      {"region of one pixel",
       64,
       48,
       {{30, 30, 1, 1}},
       Region({30, 30, 1, 1}, MOTION_MODE_BORDER),
       1,
       1,
       {30, 30},
       {30, 30, 0, 0}},
  };
  for (const MultiCase& c : cases) {
    MotionScene scene(c.width, c.height, c.changed);
    // Each case runs alone as a one-region call, so `found`, `alarms`, `centres` and `targets`
    // each hold a single slot.
    const MultiResult result = RunMulti(scene, {c.region});
    EXPECT_EQ(result.returned, 1) << c.name;
    EXPECT_EQ(result.found[0], c.found) << c.name;
    EXPECT_EQ(result.alarms[0], c.alarm) << c.name;
    EXPECT_EQ(result.centres[0], c.centre) << c.name;
    EXPECT_EQ(result.targets[0], c.target) << c.name;
  }
}

TEST(DetectMotionMultiple, RegionsAreIndependent) {
  // Full frame plus five areas, as the detector passes them; one object in the scene.
  MotionScene scene(176, 144, {{100, 60, 12, 10}});
  const std::vector<MotionRegion> regions = {
      Region({0, 0, 176, 144}, MOTION_MODE_AREA, 50, 0), Region({90, 50, 40, 40}, MOTION_MODE_BORDER, 50),
      Region({0, 0, 50, 50}, MOTION_MODE_AREA, 50),      Region({0, 0, 0, 0}, MOTION_MODE_AREA, 50),
      Region({105, 0, 71, 144}, MOTION_MODE_BORDER, 50), Region({95, 55, 30, 30}, MOTION_MODE_AREA, 99, 10),
  };
  const MultiResult result = RunMulti(scene, regions);
  EXPECT_EQ(result.returned, 6);
  // Region 1 sees the box at (11, 11) with sides 9 and 7, clear of its four-pixel margin, so it
  // finds motion but gives no alarm. Region 4's clipped erosion keeps the block's cut edge at
  // column 105. The box then starts on the region's first column, which lies within the margin.
  EXPECT_EQ(result.found, (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(result.alarms, (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0}));
  const Rect2d whole{101, 61, 9, 7};
  EXPECT_EQ(result.targets[0], whole);
  EXPECT_EQ(result.targets[1], whole);
  EXPECT_EQ(result.targets[2], kNoTarget);
  EXPECT_EQ(result.targets[3], kNoTarget);
  EXPECT_EQ(result.targets[4], (Rect2d{105, 61, 5, 7}));
  // Region 5: a change of 100 still moves at threshold 99, but covers no more than 10 %.
  EXPECT_EQ(result.targets[5], whole);
  // Centre is 101 + 9 / 2 = 105 and 61 + 7 / 2 = 64.
  EXPECT_EQ(result.centres[0], (Point2d{105, 64}));
}

TEST(DetectMotionMultiple, FramesOfDifferentSizesAreReadOnlyWhereBothHoldPixels) {
  // Both frames hold pixels only in their common 30 x 30 part, and every pixel there differs by
  // 200.
  TestImage prev(40, 30, 0), cur(30, 40, 200);
  const std::vector<MotionRegion> regions = {Region({0, 0, 40, 40}, MOTION_MODE_AREA),
                                             Region({25, 25, 20, 20}, MOTION_MODE_BORDER)};
  const MultiResult result = RunMulti(prev.buf(), cur.buf(), regions, 2);
  EXPECT_EQ(result.found, (std::vector<std::uint8_t>{1, 1}));
  EXPECT_EQ(result.targets[0], (Rect2d{0, 0, 29, 29}));
  // The second region is clipped to (25, 25, 5, 5), which gives a box with sides 4.
  EXPECT_EQ(result.targets[1], (Rect2d{25, 25, 4, 4}));
}

}  // namespace
