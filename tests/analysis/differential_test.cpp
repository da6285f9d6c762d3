// The library against the plain scalar form of every step, on random images and
// regions from a fixed seed: frame edges, one-pixel, empty and partly outside regions,
// sizes that are no multiple of the vector width.

#include <gtest/gtest.h>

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
    {48, 40}, {65, 20}, {66, 5}, {100, 37}, {176, 144}, {4100, 4},  // wider than the rows the library keeps on the
                                                                    // stack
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
    const auto count = static_cast<std::int16_t>(regions.size());
    const std::size_t n = regions.size();
    std::vector<std::uint8_t> fastAlarms(n, kUntouched), slowAlarms(n, kUntouched);
    std::vector<std::uint8_t> fastFound(n, kUntouched), slowFound(n, kUntouched);
    std::vector<Point2d> fastCentres(n, Point2d{-9, -9}), slowCentres(n, Point2d{-9, -9});
    std::vector<Rect2d> fastTargets(n, Rect2d{-9, -9, -9, -9}), slowTargets(n, Rect2d{-9, -9, -9, -9});
    Buf2d prev = scene.prev.buf(), cur = scene.cur.buf();

    ASSERT_EQ(NUVARO_Detect_Motion_Multiple(&prev, &cur, count, regions.data(), fastAlarms.data(), fastCentres.data(),
                                            fastTargets.data(), fastFound.data()),
              count);
    scalar_reference::DetectMotionMultiple(prev, cur, count, regions.data(), slowAlarms.data(), slowCentres.data(),
                                           slowTargets.data(), slowFound.data());
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(::testing::Message() << "region " << regions[i].rect);
      ASSERT_EQ(fastFound[i], slowFound[i]);
      ASSERT_EQ(fastAlarms[i], slowAlarms[i]);
      ASSERT_EQ(fastCentres[i], slowCentres[i]);
      ASSERT_EQ(fastTargets[i], slowTargets[i]);
      found += fastFound[i];
      alarms += fastAlarms[i];
      ++regionsSeen;
    }
  }
  // The random scenes must exercise both answers of each output.
  EXPECT_GT(found, regionsSeen / 10);
  EXPECT_LT(found, regionsSeen * 9 / 10);
  EXPECT_GT(alarms, regionsSeen / 20);
}

}  // namespace
