// The grey-image primitives, case by case.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "test_image.h"

namespace {

// A sentinel for outputs, so a value still equal to it shows the call did not write there.
constexpr std::uint8_t kUntouched = 0xA5;

struct CentreCase {
  Rect2d rect;
  Point2d centre;
};

TEST(GetCenter, HalvesTruncateTowardZeroAndWrapIn16Bits) {
  // Centre is x + width / 2 and y + height / 2, with division truncating toward zero: -5 / 2 = -2
  // gives 8, and -3 + (-3 / 2) = -4. The sums wrap in 16 bits: 32767 + 1 becomes -32768 and 32767
  // + 2 becomes -32767, while -32768 - 1 becomes 32767.
  const CentreCase cases[] = {
      {{10, 20, 5, 7}, {12, 23}},
      {{10, 20, -5, 7}, {8, 23}},
      {{-3, -3, -3, -3}, {-4, -4}},
      {{0, 0, 1, 1}, {0, 0}},
      {{32767, 32767, 2, 4}, {-32768, -32767}},
      {{-32768, 0, -2, 0}, {32767, 0}},
  };
  for (const CentreCase& c : cases) {
    // The point starts at nonzero values, so both fields must be written.
    Point2d centre{123, 456};
    NUVARO_Get_Center(c.rect, &centre);
    EXPECT_EQ(centre, c.centre) << "rect " << c.rect;
  }
}

TEST(GetKestrumVersion, WritesExactly32BytesWithLineFeedAndNul) {
  std::array<char, 40> buffer;
  // The 40-byte buffer is filled with '#' so that any byte written past the 32nd would show.
  buffer.fill('#');
  NUVARO_Get_Kestrum_Version(buffer.data());
  const std::string text = "**** v1.00 at Nov 30 2003 ****\n";
  // The literal is 31 characters, so the 32-byte compare also covers its terminating NUL.
  ASSERT_EQ(text.size(), 31u);
  EXPECT_EQ(std::memcmp(buffer.data(), text.c_str(), 32), 0);
  EXPECT_EQ(buffer[30], '\n');
  EXPECT_EQ(buffer[31], '\0');
  for (std::size_t i = 32; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], '#') << "byte " << i;
  }
}

TEST(SubtractImage, RejectsDifferentSizesWithoutWriting) {
  struct Case {
    int aw, ah, bw, bh;
  };
  // Width, height or both differ. In the last case both images have an area of 0 but their sizes
  // still differ, and the call rejects it.
  const Case cases[] = {{2, 3, 3, 2}, {4, 4, 4, 5}, {4, 4, 5, 4}, {0, 3, 3, 0}};
  for (const Case& c : cases) {
    TestImage a(c.aw, c.ah, 9), b(c.bw, c.bh, 1), out(6, 6, kUntouched);
    // The output record starts at 77 x 88, so any overwrite of its size would show.
    Buf2d ab = a.buf(), bb = b.buf(), ob{out.pixels.data(), 77, 88};
    EXPECT_EQ(NUVARO_Subtract_Image(&ab, &bb, &ob), 0xFFFF);
    EXPECT_EQ(ob.width, 77);
    EXPECT_EQ(ob.height, 88);
    EXPECT_EQ(out.pixels, std::vector<std::uint8_t>(36, kUntouched));
  }
}

TEST(SubtractImage, WritesAbsoluteDifferenceAndSize) {
  TestImage a(3, 2), b(3, 2), out(3, 2, kUntouched);
  a.pixels = {0, 255, 10, 200, 7, 128};
  b.pixels = {255, 0, 10, 100, 9, 127};
  Buf2d ab = a.buf(), bb = b.buf(), ob{out.pixels.data(), 0, 0};
  // Each output is the absolute difference of the two pixels: |0 - 255| = 255, |7 - 9| = 2 and
  // |128 - 127| = 1. The call returns 1 and writes the inputs' size to the output record.
  EXPECT_EQ(NUVARO_Subtract_Image(&ab, &bb, &ob), 1);
  EXPECT_EQ(ob.width, 3);
  EXPECT_EQ(ob.height, 2);
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{255, 255, 0, 100, 2, 1}));

  // Subtracting an image from itself gives all zeros.
  EXPECT_EQ(NUVARO_Subtract_Image(&ab, &ab, &ob), 1);
  EXPECT_EQ(out.pixels, std::vector<std::uint8_t>(6, 0));
}

TEST(GetBufChild2d, CopiesTheRectanglePackedAtItsWidth) {
  TestImage source(6, 5);
  // Each pixel holds its own index, so the copied values reveal which source positions were read.
  for (std::size_t i = 0; i < source.pixels.size(); ++i) {
    source.pixels[i] = static_cast<std::uint8_t>(i);
  }
  TestImage child(3, 2, kUntouched);
  Buf2d sb = source.buf(), cb{child.pixels.data(), 0, 0};
  NUVARO_Get_Buf_Child2d(&sb, Rect2d{2, 3, 3, 2}, &cb);
  EXPECT_EQ(cb.width, 3);
  EXPECT_EQ(cb.height, 2);
  // Rows 3 and 4 of the 6-wide source start at 3 * 6 + 2 = 20 and 4 * 6 + 2 = 26, so the child is
  // packed as 20, 21, 22, 26, 27, 28.
  EXPECT_EQ(child.pixels, (std::vector<std::uint8_t>{20, 21, 22, 26, 27, 28}));
}

TEST(GetBufChild2d, EmptyRectangleSetsSizeAndCopiesNothing) {
  const Rect2d cases[] = {{1, 1, 0, 3}, {1, 1, 3, 0}, {1, 1, -2, 3}, {1, 1, 2, -3}, {9, 9, -4, -4}};
  TestImage source(4, 4, 1);
  for (const Rect2d& rect : cases) {
    // The child's pixel pointer is null, so these cases pass only if no pixel is copied. The
    // child's size is still set to the rectangle's sides, negative ones included.
    Buf2d sb = source.buf(), cb{nullptr, 5, 5};
    NUVARO_Get_Buf_Child2d(&sb, rect, &cb);
    EXPECT_EQ(cb.width, rect.width);
    EXPECT_EQ(cb.height, rect.height);
  }
}

// A 16 x 16 image that holds every grey value once, value v at index v.
TestImage AllValues() {
  TestImage image(16, 16);
  for (int v = 0; v < 256; ++v) {
    // Index equals value, so `target.pixels[v]` is the output for grey value v.
    image.pixels[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  }
  return image;
}

TEST(Binarize, ModesMapValuesByTheirBoundsOrAreRejected) {
  constexpr int kRejected = 0xFFFF;
  struct Case {
    int mode, first, second;
    int status;
    std::vector<std::pair<int, int>> valueToPixel;  // for accepted calls
  };
  // As the cases show, mode 1 turns the open band between the bounds to 0 and everything else to
  // 255. Mode 2 turns the closed band to 0. Mode 3 gives 255 only on equality, mode 4 gives 255
  // above the first bound, and mode 5 gives 255 below it. With -1, mode 4 gives all 255 and mode 5
  // all 0. Second bound 0xFFFE is accepted but 0xFFFF is rejected, and so is any mode outside 1 to
  // 5.
  const Case cases[] = {
      // Mode 1: upper bound first, the open band between the bounds becomes 0.
      {1, 100, 50, 1, {{0, 255}, {50, 255}, {51, 0}, {99, 0}, {100, 255}, {255, 255}}},
      // Mode 2: lower bound first, the closed band becomes 0; a second bound above 255 is 255.
      {2, 10, 300, 1, {{0, 255}, {9, 255}, {10, 0}, {200, 0}, {255, 0}}},
      {2, 10, 200, 1, {{9, 255}, {10, 0}, {200, 0}, {201, 255}, {255, 255}}},
      {2, 10, 0xFFFE, 1, {{9, 255}, {10, 0}, {255, 0}}},
      {3, 7, 0, 1, {{6, 0}, {7, 255}, {8, 0}}},
      {4, 200, 0, 1, {{0, 0}, {200, 0}, {201, 255}, {255, 255}}},
      {5, 3, 0, 1, {{0, 255}, {2, 255}, {3, 0}, {255, 0}}},
      {5, -1, 0, 1, {{0, 0}, {255, 0}}},
      {4, -1, 0, 1, {{0, 255}}},
      {2, 10, 0xFFFF, kRejected, {}},
      {6, 0, 0, kRejected, {}},
      {0, 0, 0, kRejected, {}},
      {-1, 0, 0, kRejected, {}},
      {256, 0, 0, kRejected, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " (" << c.first << ", " << c.second << ")");
    TestImage source = AllValues(), target(16, 16, kUntouched);
    Buf2d sb = source.buf(), tb{target.pixels.data(), 1, 1};
    EXPECT_EQ(NUVARO_Binarize(&sb, &tb, c.mode, c.first, c.second), c.status);
    // The target record receives the source's 16 x 16 size even for a rejected call, whose pixels
    // stay untouched.
    EXPECT_EQ(tb.width, 16);
    EXPECT_EQ(tb.height, 16);
    if (c.status == kRejected) {
      EXPECT_EQ(target.pixels, std::vector<std::uint8_t>(256, kUntouched));
      continue;
    }
    for (std::uint8_t pixel : target.pixels) {
      // Every accepted output pixel is exactly 0 or 255.
      EXPECT_TRUE(pixel == 0 || pixel == 255);
    }
    for (const auto& [value, pixel] : c.valueToPixel) {
      EXPECT_EQ(target.pixels[static_cast<std::size_t>(value)], pixel) << "value " << value;
    }
  }
}

TEST(GetAlarm, ModesCompareTheNonzeroCount) {
  // 5 nonzero pixels among 12.
  TestImage image(4, 3);
  image.pixels = {0, 1, 0, 255, 0, 0, 9, 0, 0, 128, 0, 3};
  struct Case {
    int mode, first, second;
    int alarm;  // -1: left as it was
  };
  // With a count of 5, the cases show these rules. Mode 1 alarms when the count is at least the
  // first bound or at most the second. Mode 2 alarms when it lies outside the closed band. Mode 3
  // alarms on equality, mode 4 when the count is above the first bound, and mode 5 when it is
  // below it. Modes 0 and 6 leave the alarm unwritten.
  const Case cases[] = {
      {1, 6, 4, 0}, {1, 5, 0, 1}, {1, 9, 5, 1}, {2, 5, 5, 0}, {2, 6, 9, 1}, {2, 1, 4, 1},  {3, 5, 0, 1},
      {3, 4, 0, 0}, {4, 4, 0, 1}, {4, 5, 0, 0}, {5, 6, 0, 1}, {5, 5, 0, 0}, {0, 0, 0, -1}, {6, 0, 0, -1},
  };
  for (const Case& c : cases) {
    std::uint8_t alarm = kUntouched;
    Buf2d b = image.buf();
    NUVARO_Get_Alarm(&b, c.mode, c.first, c.second, &alarm);
    EXPECT_EQ(alarm, c.alarm < 0 ? kUntouched : c.alarm)
        << "mode " << c.mode << " (" << c.first << ", " << c.second << ")";
  }
}

TEST(GetAlarm, CountsOverTheProductOfTheSides) {
  struct Case {
    int width, height;
    int expectedCount;  // all pixels are nonzero
  };
  // The count runs over width times height. So -2 x -3 gives the product 6, while a zero side, or
  // a single negative side, gives 0.
  const Case cases[] = {{0, 5, 0}, {5, 0, 0}, {-2, 3, 0}, {-2, -3, 6}, {3, 1, 3}};
  for (const Case& c : cases) {
    TestImage image(c.width, c.height, 1);
    Buf2d b = image.buf();
    std::uint8_t alarm = kUntouched;
    NUVARO_Get_Alarm(&b, 3, c.expectedCount, 0, &alarm);
    EXPECT_EQ(alarm, 1) << c.width << " x " << c.height;
  }
}

TEST(FindTarget, BoxSidesAreIndexDifferences) {
  struct Case {
    int width, height;
    std::vector<std::pair<int, int>> pixels;
    Rect2d box;
    int found;
  };
  // The box is the least x and y of the nonzero pixels, with sides max - min. For pixels (33, 1)
  // and (1, 2) that gives {1, 1, 32, 1}. With no pixel found, the box becomes {w, h, -w, -h}.
  const Case cases[] = {
      {10, 10, {{5, 7}}, {5, 7, 0, 0}, 1},
      {4, 3, {}, {4, 3, -4, -3}, 0},
      {8, 6, {{0, 0}, {7, 5}}, {0, 0, 7, 5}, 1},
      {8, 6, {{7, 0}, {0, 5}}, {0, 0, 7, 5}, 1},
      {9, 9, {{2, 6}, {6, 2}, {4, 4}}, {2, 2, 4, 4}, 1},
      {40, 3, {{33, 1}, {1, 2}}, {1, 1, 32, 1}, 1},
      {1, 1, {{0, 0}}, {0, 0, 0, 0}, 1},
      {0, 4, {}, {0, 4, 0, -4}, 0},
  };
  for (const Case& c : cases) {
    TestImage image(c.width, c.height);
    for (const auto& [x, y] : c.pixels) {
      image.at(x, y) = 17;
    }
    Buf2d b = image.buf();
    // The box starts at nonzero values, so every field must be overwritten.
    Rect2d box{1, 2, 3, 4};
    std::uint8_t found = kUntouched;
    NUVARO_Find_Target(&b, &box, &found);
    EXPECT_EQ(box, c.box) << c.width << " x " << c.height;
    EXPECT_EQ(found, c.found) << c.width << " x " << c.height;
  }
}

TEST(DetectBoundary, MarginOfFourPixelsWithSidesSummedIn16Bits) {
  struct Case {
    Rect2d box;
    int touches;
  };
  // On an image of 100 x 80.
  const Case cases[] = {
      {{4, 40, 10, 10}, 1},
      {{5, 4, 10, 10}, 1},
      {{5, 5, 80, 60}, 0},
      {{5, 5, 91, 60}, 1},
      {{5, 5, 90, 60}, 0},
      {{5, 5, 80, 71}, 1},
      {{5, 5, 80, 70}, 0},
      {{-20, 30, 5, 5}, 1},
      // 32767 + 1 wraps to -32768, which lies left of the right margin.
      {{32767, 5, 1, 10}, 0},
      {{50, 32767, 10, 1}, 0},
  };
  TestImage image(100, 80);
  for (const Case& c : cases) {
    Buf2d b = image.buf();
    std::uint8_t touches = kUntouched;
    NUVARO_Detect_Boundary(&b, c.box, &touches);
    EXPECT_EQ(touches, c.touches) << "box " << c.box;
  }
}

TEST(DetectBoundary, ReadsOnlyTheImageSize) {
  // The pixel pointer is null, so only the image's width and height may be read.
  Buf2d image{nullptr, 20, 20};
  std::uint8_t touches = kUntouched;
  NUVARO_Detect_Boundary(&image, Rect2d{5, 5, 10, 10}, &touches);
  EXPECT_EQ(touches, 0);
  NUVARO_Detect_Boundary(&image, Rect2d{5, 5, 11, 10}, &touches);
  // The first call gives 5 + 10 = 15, below 20 - 4, so there is no touch. The second gives 5 + 11
  // = 16, which touches.
  EXPECT_EQ(touches, 1);
}

struct ErodeCase {
  const char* name;
  int width, height;
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> target;
};

TEST(Erode, AndOfTheClippedNeighbourhood) {
  const std::uint8_t F = 255;
  // Each target pixel is the bitwise AND of the source's 3 x 3 neighbourhood clipped to the image.
  // For 2 x 2, 0xF0 & 0x3C & 0xFF & 0x7F = 0x30 everywhere. In the grey row, the ends take only
  // two neighbours: 0x0F & 0x3C = 0x0C, and 0x3C & 0xF0 = 0x30.
  const ErodeCase cases[] = {
      {"isolated pixel vanishes", 3, 3, {0, 0, 0, 0, F, 0, 0, 0, 0}, std::vector<std::uint8_t>(9, 0)},
      {"all set stays set", 4, 3, std::vector<std::uint8_t>(12, F), std::vector<std::uint8_t>(12, F)},
      {"2 x 2 all set", 2, 2, {F, F, F, F}, {F, F, F, F}},
      {"3 x 3 block leaves its centre",
       5,
       5,
       {0, 0, 0, 0, 0, 0, F, F, F, 0, 0, F, F, F, 0, 0, F, F, F, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"corner block", 3, 3, {F, F, 0, F, F, 0, 0, 0, 0}, {F, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bitwise and of grey values", 2, 2, {0xF0, 0x3C, 0xFF, 0x7F}, {0x30, 0x30, 0x30, 0x30}},
      {"1 x 1 keeps its pixel", 1, 1, {0x5A}, {0x5A}},
      {"one row", 5, 1, {F, F, F, 0, F}, {F, F, 0, 0, 0}},
      {"one column", 1, 5, {F, F, F, 0, F}, {F, F, 0, 0, 0}},
      {"one row of grey values", 3, 1, {0x0F, 0x3C, 0xF0}, {0x0C, 0x00, 0x30}},
  };
  for (const ErodeCase& c : cases) {
    TestImage source(c.width, c.height), target(c.width, c.height, kUntouched);
    source.pixels = c.source;
    Buf2d sb = source.buf(), tb{target.pixels.data(), 0, 0};
    NUVARO_Erode(&sb, &tb);
    EXPECT_EQ(target.pixels, c.target) << c.name;
    // Unlike subtraction and binarising, erosion does not write the target's width and height.
    EXPECT_EQ(tb.width, 0) << c.name << ": the target's size is the caller's";
    EXPECT_EQ(tb.height, 0) << c.name;
  }
}

TEST(Erode, EmptyImagesTouchNothing) {
  const std::pair<int, int> sizes[] = {{0, 0}, {0, 5}, {5, 0}, {-3, 4}, {4, -3}, {-3, -4}};
  for (const auto& [width, height] : sizes) {
    std::vector<std::uint8_t> pixels(16, kUntouched);
    // The source's pixel pointer is null, and every size has a zero or negative side, so no pixel
    // may be read and none of the 16 target pixels may be written.
    Buf2d source{nullptr, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
    Buf2d target{pixels.data(), 0, 0};
    NUVARO_Erode(&source, &target);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(16, kUntouched)) << width << " x " << height;
  }
}

}  // namespace
