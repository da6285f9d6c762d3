// The filter's grey conversion against its plain scalar form, byte for byte: every pair of
// green and red values, and random rows of widths that are and are not multiples of the
// vector widths. Each row sits at the very end of its buffer and the output is followed
// by a tripwire, so reading or writing past the row fails the case that did it.

#include "grey_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

// The suite runs once against the filter's kernel and once against its 16-byte-vector build.
#ifndef GREY_SUITE
#define GREY_SUITE GreyRows
#endif

namespace {

constexpr std::uint8_t kTripwire = 0xA5;
constexpr int kTripwireBytes = 64;

std::vector<std::uint8_t> ScalarGrey(const std::vector<std::uint8_t>& bgr) {
  std::vector<std::uint8_t> grey;
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
    grey.push_back(static_cast<std::uint8_t>((151 * bgr[i + 1] + 105 * bgr[i + 2]) / 256));
  }
  return grey;
}

std::vector<std::uint8_t> FastGrey(const std::vector<std::uint8_t>& bgr) {
  const int width = static_cast<int>(bgr.size() / 3);
  std::vector<std::uint8_t> out(size_t(width) + kTripwireBytes, kTripwire);
  dravent::GreyRow(bgr.data(), out.data(), width);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + width, out.end()),
            std::vector<std::uint8_t>(kTripwireBytes, kTripwire))
      << "written past a row of " << width;
  out.resize(size_t(width));
  return out;
}

TEST(GREY_SUITE, EveryGreenAndRedPair) {
  std::vector<std::uint8_t> bgr;
  for (int g = 0; g < 256; ++g) {
    for (int r = 0; r < 256; ++r) {
      bgr.insert(bgr.end(),
                 {static_cast<std::uint8_t>(g ^ r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)});
    }
  }
  EXPECT_EQ(FastGrey(bgr), ScalarGrey(bgr));
}

TEST(GREY_SUITE, RandomRowsOfEveryWidthAroundTheVectors) {
  std::mt19937 rng(151105);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<int> widths;
  for (int width = 0; width <= 100; ++width) widths.push_back(width);
  for (int width : {127, 128, 129, 176, 352, 640, 703, 704, 1920, 4100}) widths.push_back(width);
  for (int width : widths) {
    std::vector<std::uint8_t> bgr(size_t(width) * 3);
    for (std::uint8_t& value : bgr) value = static_cast<std::uint8_t>(byte(rng));
    EXPECT_EQ(FastGrey(bgr), ScalarGrey(bgr)) << "width " << width;
  }
}

TEST(GREY_SUITE, BlueNeverCounts) {
  for (int blue : {0, 1, 128, 255}) {
    std::vector<std::uint8_t> bgr;
    for (int x = 0; x < 70; ++x) {
      bgr.insert(bgr.end(), {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(x * 3),
                             static_cast<std::uint8_t>(255 - x)});
    }
    EXPECT_EQ(FastGrey(bgr), ScalarGrey(bgr)) << "blue " << blue;
  }
}

}  // namespace
