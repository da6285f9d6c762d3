// The library against the plain scalar form of every step, on random images and
// regions from a fixed seed: frame edges, one-pixel, empty and partly outside regions,
// sizes that are no multiple of the vector width.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kestrum/kestrum.h"
#include "motion_scene.h"
#include "scalar_reference.h"
#include "test_image.h"

// The suite runs once against the library and once against its 16-byte-vector build.
#ifndef DIFFERENTIAL_SUITE
#define DIFFERENTIAL_SUITE Differential
#endif

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

const std::pair<int, int> kSizes[] = {
    {1, 1},   {1, 9},   {9, 1},  {2, 2},    {2, 7},     {3, 3},    {5, 4},  {15, 17},
    {16, 16}, {17, 3},  {18, 6}, {31, 33},  {32, 5},    {33, 4},   {34, 7}, {35, 3},
    {48, 40}, {65, 20}, {66, 5}, {100, 37}, {176, 144}, {4100, 4},  // a row of many words
};

class DIFFERENTIAL_SUITE : public ::testing::Test {
 protected:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  std::pair<int, int> AnySize() { return kSizes[Uniform(0, std::size(kSizes) - 1)]; }

  TestImage RandomImage(int width, int height) {
    TestImage image(width, height);
    const int style = Uniform(0, 3);
    const double density = Chance(0.5) ? 0.9 : 0.1;
    for (std::uint8_t& pixel : image.pixels) {
      switch (style) {
        case 0: pixel = static_cast<std::uint8_t>(Uniform(0, 255)); break;  // grey values
        case 1: pixel = Chance(density) ? 255 : 0; break;                   // mask
        case 2: pixel = Chance(0.02) ? 255 : 0; break;                      // sparse mask
        default: pixel = 0; break;
      }
    }
    if (style == 3 && !image.pixels.empty() && Chance(0.7)) {  // a few blocks
      for (int n = Uniform(1, 3); n > 0; --n) {
        const int x = Uniform(0, width - 1), y = Uniform(0, height - 1);
        image.Fill(x, y, Uniform(1, width - x), Uniform(1, height - y), 255);
      }
    }
    return image;
  }

  // A still background and a second frame with noise and moving blocks.
  MotionScene RandomScene(int width, int height) {
    std::vector<Block> blocks;
    for (int n = Uniform(0, 3); n > 0; --n) {
      const int x = Uniform(0, width - 1), y = Uniform(0, height - 1);
      blocks.push_back({x, y, Uniform(1, width - x), Uniform(1, height - y)});
    }
    MotionScene scene(width, height, blocks, Uniform(0, 255));
    for (std::uint8_t& pixel : scene.prev.pixels) {
      pixel = static_cast<std::uint8_t>(pixel + Uniform(0, 127));
    }
    const double noise = Chance(0.5) ? 0.02 : 0.3;
    for (std::size_t i = 0; i < scene.cur.pixels.size(); ++i) {
      if (Chance(noise)) {
        scene.cur.pixels[i] = static_cast<std::uint8_t>(Uniform(0, 255));
      }
    }
    return scene;
  }

  int AnyThreshold() {
    const int edges[] = {-1, 0, 1, 254, 255, 256};
    return Chance(0.2) ? edges[Uniform(0, 5)] : Uniform(0, 140);
  }

  int AnyPercent() { return Chance(0.8) ? Uniform(0, 60) : Uniform(-100, 30000); }

  Rect2d AnyRegion(int width, int height) {
    const auto r = [](int x, int y, int w, int h) {
      return Rect2d{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(w),
                    static_cast<std::int16_t>(h)};
    };
    const int x = Uniform(0, width - 1), y = Uniform(0, height - 1);
    switch (Uniform(0, 8)) {
      case 0: return r(0, 0, width, height);
      case 1: return r(x, y, Uniform(1, width - x), Uniform(1, height - y));
      case 2: return r(x, y, width - x, height - y);                      // on the bottom right edge
      case 3: return r(0, y, Uniform(1, width), Uniform(1, height - y));  // on the left edge
      case 4: return r(x, y, 1, Uniform(1, height - y));                  // one column
      case 5: return r(x, y, Uniform(1, width - x), 1);                   // one row
      case 6: return r(x, y, Uniform(-3, 0), Uniform(-3, 3));             // empty
      case 7:
        return r(Uniform(-20, width), Uniform(-20, height), Uniform(1, width + 40),
                 Uniform(1, height + 40));  // partly outside
      default: return r(Chance(0.5) ? width + Uniform(0, 5) : -Uniform(1, 30), y, 10, 10);
    }
  }

  std::mt19937 rng_{20031130};
};

TEST_F(DIFFERENTIAL_SUITE, PrimitivesMatchTheScalarForm) {
  for (int round = 0; round < 400; ++round) {
    const auto [width, height] = AnySize();
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << width << " x " << height);
    TestImage a = RandomImage(width, height), b = RandomImage(width, height);
    Buf2d ab = a.buf(), bb = b.buf();

    TestImage fast(width, height, kUntouched), slow(width, height, kUntouched);
    Buf2d fb = fast.buf(), sb = slow.buf();
    NUVARO_Erode(&ab, &fb);
    scalar_reference::Erode(ab, &sb);
    ASSERT_EQ(fast.pixels, slow.pixels) << "erosion";

    Rect2d fastBox{}, slowBox{};
    std::uint8_t fastFound = kUntouched, slowFound = kUntouched;
    NUVARO_Find_Target(&ab, &fastBox, &fastFound);
    scalar_reference::FindTarget(ab, &slowBox, &slowFound);
    ASSERT_EQ(fastBox, slowBox) << "bounding box";
    ASSERT_EQ(fastFound, slowFound) << "bounding box";

    const int mode = Uniform(0, 6);
    const int first = Uniform(-2, 258);
    const int second = Chance(0.1) ? 0xFFFF : Uniform(-2, 400);
    ASSERT_EQ(NUVARO_Binarize(&ab, &fb, mode, first, second), scalar_reference::Binarize(ab, &sb, mode, first, second));
    ASSERT_EQ(fast.pixels, slow.pixels) << "threshold mode " << mode;

    const int count = width * height;
    std::uint8_t fastAlarm = kUntouched, slowAlarm = kUntouched;
    const int low = Uniform(0, count), high = Uniform(0, count);
    NUVARO_Get_Alarm(&ab, mode, low, high, &fastAlarm);
    scalar_reference::GetAlarm(ab, mode, low, high, &slowAlarm);
    ASSERT_EQ(fastAlarm, slowAlarm) << "pixel-count alarm mode " << mode;

    ASSERT_EQ(NUVARO_Subtract_Image(&ab, &bb, &fb), scalar_reference::Subtract(ab, bb, &sb));
    ASSERT_EQ(fast.pixels, slow.pixels) << "difference";
  }
}

// The single-region test on a random scene of width x height, against the scalar form.
void ExpectSingleRegionTestMatches(MotionScene& scene, int width, int height, std::int16_t threshold,
                                   std::int16_t percent) {
  Buf2d prev = scene.prev.buf(), cur = scene.cur.buf();
  TestImage fastWork(width, height, kUntouched), slowWork(width, height, kUntouched);
  Buf2d fw{fastWork.pixels.data(), 1, 2}, sw{slowWork.pixels.data(), 1, 2};
  std::uint8_t fastAlarm = kUntouched, slowAlarm = kUntouched;
  std::uint8_t fastFound = kUntouched, slowFound = kUntouched;
  Rect2d fastBox{}, slowBox{};
  NUVARO_Detect_Motion(&prev, &cur, &fw, threshold, percent, &fastAlarm, &fastBox, &fastFound);
  scalar_reference::DetectMotion(prev, cur, &sw, threshold, percent, &slowAlarm, &slowBox, &slowFound);
  ASSERT_EQ(fastWork.pixels, slowWork.pixels);
  ASSERT_EQ(fw.width, sw.width);
  ASSERT_EQ(fw.height, sw.height);
  ASSERT_EQ(fastBox, slowBox);
  ASSERT_EQ(fastFound, slowFound);
  ASSERT_EQ(fastAlarm, slowAlarm);
}

TEST_F(DIFFERENTIAL_SUITE, SingleRegionTestMatchesTheScalarForm) {
  for (int round = 0; round < 300; ++round) {
    const auto [width, height] = AnySize();
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << width << " x " << height);
    MotionScene scene = RandomScene(width, height);
    const auto threshold = static_cast<std::int16_t>(AnyThreshold());
    const auto percent = static_cast<std::int16_t>(AnyPercent());
    ExpectSingleRegionTestMatches(scene, width, height, threshold, percent);
    if (HasFatalFailure()) return;
  }
}

// Row widths 1 to 80 cover every way a row can end against 16- and 32-byte vectors: the
// plain path, a half-width vector, and a last vector that overlaps the one before it.
TEST_F(DIFFERENTIAL_SUITE, EveryRowWidthAroundTheVectorsMatchesTheScalarForm) {
  for (int width = 1; width <= 80; ++width) {
    for (int round = 0; round < 6; ++round) {
      const int height = Uniform(1, 9);
      SCOPED_TRACE(::testing::Message() << width << " x " << height << ", round " << round);
      MotionScene scene = RandomScene(width, height);
      ExpectSingleRegionTestMatches(scene, width, height, static_cast<std::int16_t>(AnyThreshold()), 0);
      if (HasFatalFailure()) return;
      if (width >= 2 && height >= 2) {
        TestImage mask = RandomImage(width, height);
        Buf2d mb = mask.buf();
        TestImage fast(width, height, kUntouched), slow(width, height, kUntouched);
        Buf2d fb = fast.buf(), sb = slow.buf();
        NUVARO_Erode(&mb, &fb);
        scalar_reference::Erode(mb, &sb);
        ASSERT_EQ(fast.pixels, slow.pixels) << "erosion";
      }
    }
  }
}

// The outputs of the multi-region test, each entry starting from a value it never writes.
struct MultiResults {
  explicit MultiResults(std::size_t n)
      : alarms(n, kUntouched), found(n, kUntouched), centres(n, Point2d{-9, -9}), targets(n, Rect2d{-9, -9, -9, -9}) {}
  std::vector<std::uint8_t> alarms;
  std::vector<std::uint8_t> found;
  std::vector<Point2d> centres;
  std::vector<Rect2d> targets;
};

// Runs the multi-region test of the library into fast and of the scalar form into slow;
// returns the library's result.
int RunBothMultiRegionTests(MotionScene& scene, const std::vector<MotionRegion>& regions, MultiResults* fast,
                            MultiResults* slow) {
  Buf2d prev = scene.prev.buf(), cur = scene.cur.buf();
  const auto count = static_cast<std::int16_t>(regions.size());
  scalar_reference::DetectMotionMultiple(prev, cur, count, regions.data(), slow->alarms.data(), slow->centres.data(),
                                         slow->targets.data(), slow->found.data());
  return NUVARO_Detect_Motion_Multiple(&prev, &cur, count, regions.data(), fast->alarms.data(), fast->centres.data(),
                                       fast->targets.data(), fast->found.data());
}

void ExpectSameRegionResult(const MultiResults& fast, const MultiResults& slow, std::size_t i) {
  ASSERT_EQ(fast.found[i], slow.found[i]);
  ASSERT_EQ(fast.alarms[i], slow.alarms[i]);
  ASSERT_EQ(fast.centres[i], slow.centres[i]);
  ASSERT_EQ(fast.targets[i], slow.targets[i]);
}

// Objects placed across the places where the fast path splits a row: the ends of its
// vectors (16 and 32 columns) and of its 64-column words, the row's last columns (taken
// by a vector laid over the row's end) and the row's first. Each object is drawn at
// three offsets, so that its eroded centre falls left of, on and right of the edge.
std::vector<Block> ObjectsOnEdges(int width, int height, int size, int row) {
  std::vector<Block> blocks;
  int offset = 0;
  const auto place = [&](int edge) {
    const int x = edge - size / 2 - 1 + offset % 3;
    ++offset;
    if (x >= 0 && x + size <= width && row + size <= height) {
      blocks.push_back({x, row, size, size});
    }
  };
  place(0);
  for (int edge = 16; edge < width; edge += 16) {
    place(edge);
  }
  place(width - 1);
  place(width);
  return blocks;
}

// Widths around the vector and word ends, and every capture size.
const std::pair<int, int> kEdgeSizes[] = {
    {33, 9},   {34, 9},   {47, 9},    {63, 9},    {64, 9},    {65, 9},    {95, 9},     {96, 9},      {97, 9},
    {127, 9},  {128, 9},  {129, 9},   {161, 9},   {191, 9},   {192, 9},   {193, 9},    {2047, 9},    {2048, 9},
    {2049, 9}, {2111, 9}, {176, 144}, {352, 288}, {640, 480}, {704, 576}, {1280, 720}, {1920, 1080},
};

TEST_F(DIFFERENTIAL_SUITE, ObjectsOnVectorAndWordEndsMatchTheScalarForm) {
  for (const auto& [width, height] : kEdgeSizes) {
    for (int size = 2; size <= 4; ++size) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height << ", objects of " << size);
      // Some rows with objects on every edge, rows between them without any, and a
      // stripe across the whole width to join them at the bottom.
      std::vector<Block> blocks;
      for (int row = 1; row + size <= height; row += size + 2 + row % 5) {
        const std::vector<Block> line = ObjectsOnEdges(width, height, size, row);
        blocks.insert(blocks.end(), line.begin(), line.end());
      }
      blocks.push_back({0, height - 3, width, 2});
      MotionScene scene(width, height, blocks);
      ExpectSingleRegionTestMatches(scene, width, height, 50, 0);
      if (HasFatalFailure()) return;
    }
  }
}

// One object at a time on an edge, in regions of the frame that begin at every column of
// a vector: each object is the only thing that moves, so the box shows where it was lost.
TEST_F(DIFFERENTIAL_SUITE, OneObjectOnAnEdgeMatchesTheScalarFormInEveryRegion) {
  for (const auto& [width, height] : kEdgeSizes) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    // The scalar form is slow on whole frames: fewer rounds there.
    const int rounds = width * height > 100000 ? 2 : 12;
    for (int round = 0; round < rounds; ++round) {
      const int size = Uniform(3, 4);
      std::vector<Block> line = ObjectsOnEdges(width, height, size, Uniform(0, height - size));
      const Block object = line[static_cast<std::size_t>(Uniform(0, static_cast<int>(line.size()) - 1))];
      MotionScene scene(width, height, {object});
      const int left = Uniform(0, std::min(31, object.x));
      const int top = Uniform(0, object.y);
      std::vector<MotionRegion> regions = {
          Region(Rect2d{0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)}, MOTION_MODE_AREA),
          Region(Rect2d{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                        static_cast<std::int16_t>(width - left), static_cast<std::int16_t>(height - top)},
                 MOTION_MODE_BORDER),
      };
      MultiResults fast(regions.size()), slow(regions.size());
      RunBothMultiRegionTests(scene, regions, &fast, &slow);
      for (std::size_t i = 0; i < regions.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "object at " << object.x << ", " << object.y << " of " << size
                                          << ", region " << regions[i].rect);
        ASSERT_EQ(fast.found[i], 1);
        ExpectSameRegionResult(fast, slow, i);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_F(DIFFERENTIAL_SUITE, MultiRegionTestMatchesTheScalarForm) {
  int found = 0, alarms = 0, regionsSeen = 0;
  for (int round = 0; round < 300; ++round) {
    const auto [width, height] = AnySize();
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << width << " x " << height);
    MotionScene scene = RandomScene(width, height);
    std::vector<MotionRegion> regions(static_cast<std::size_t>(Uniform(1, 8)));
    for (MotionRegion& region : regions) {
      region = Region(AnyRegion(width, height), Uniform(-1, 3), AnyThreshold(), AnyPercent());
      region.reserved = static_cast<std::uint8_t>(Uniform(0, 255));
    }
    MultiResults fast(regions.size()), slow(regions.size());
    ASSERT_EQ(RunBothMultiRegionTests(scene, regions, &fast, &slow), static_cast<int>(regions.size()));
    for (std::size_t i = 0; i < regions.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "region " << regions[i].rect);
      ExpectSameRegionResult(fast, slow, i);
      if (HasFatalFailure()) return;
      found += fast.found[i];
      alarms += fast.alarms[i];
      ++regionsSeen;
    }
  }
  // The random scenes must exercise both answers of each output.
  EXPECT_GT(found, regionsSeen / 10);
  EXPECT_LT(found, regionsSeen * 9 / 10);
  EXPECT_GT(alarms, regionsSeen / 20);
}

}  // namespace
