#include "remote/colour_conversion.h"
#include "remote/rgb_to_yuv_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Samples = std::vector<DWORD>;

// The conversion as it is written out for one frame, with full-size chroma temporaries:
// the reference every faster path must match sample for sample.
Samples ReferenceRgbToYuv420(int w, int h, const Bytes& rgb) {
  const auto& T = g_RgbToYuvTables;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  Samples yuv(n * 3 / 2);
  std::vector<LONG> u(n), v(n);
  for (size_t i = 0; i < n; ++i) {
    const int p0 = rgb[3 * i], p1 = rgb[3 * i + 1], p2 = rgb[3 * i + 2];
    yuv[i] = static_cast<DWORD>(
        (T[RGB_TO_YUV_Y_RED][p0] + T[RGB_TO_YUV_Y_GREEN][p1] + T[RGB_TO_YUV_Y_BLUE][p2] + 1048576) >> 16);
    u[i] = (T[RGB_TO_YUV_UV_112][p2] - T[RGB_TO_YUV_U_GREEN][p1] - T[RGB_TO_YUV_U_RED][p0] + 8388608) >> 16;
    v[i] = (T[RGB_TO_YUV_UV_112][p0] - T[RGB_TO_YUV_V_BLUE][p2] - T[RGB_TO_YUV_V_GREEN][p1] + 8388608) >> 16;
  }
  size_t out = n;
  for (int plane = 0; plane < 2; ++plane) {
    const std::vector<LONG>& full = plane ? v : u;
    for (int by = 0; by < (h + 1) / 2; ++by) {
      for (int bx = 0; bx < (w + 1) / 2; ++bx) {
        const size_t i = static_cast<size_t>(2 * by) * static_cast<size_t>(w) + static_cast<size_t>(2 * bx);
        yuv[out++] = static_cast<DWORD>(
            (full[i] + full[i + 1] + full[i + static_cast<size_t>(w)] + full[i + static_cast<size_t>(w) + 1]) >> 2);
      }
    }
  }
  return yuv;
}

Bytes RandomFrame(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  Bytes rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (BYTE& b : rgb) b = static_cast<BYTE>(random());
  return rgb;
}

std::vector<RgbToYuvPath> SupportedPaths() {
  std::vector<RgbToYuvPath> paths;
  for (const RgbToYuvPath path : {RgbToYuvPath::Scalar, RgbToYuvPath::Avx2, RgbToYuvPath::Avx512})
    if (IsRgbToYuvPathSupported(path)) paths.push_back(path);
  return paths;
}

const char* PathName(RgbToYuvPath path) {
  switch (path) {
    case RgbToYuvPath::Scalar: return "tables";
    case RgbToYuvPath::Avx2: return "AVX2";
    case RgbToYuvPath::Avx512: return "AVX-512";
  }
  return "?";
}

// Converts on one path into a buffer exactly the frame's size, so that the address
// sanitizer sees any access past either end.
Samples Convert(RgbToYuvPath path, int w, int h, const Bytes& rgb) {
  const auto in = std::make_unique<BYTE[]>(rgb.size());
  std::copy(rgb.begin(), rgb.end(), in.get());
  const size_t samples = static_cast<size_t>(w) * static_cast<size_t>(h) * 3 / 2;
  const auto out = std::make_unique<DWORD[]>(samples);
  EXPECT_TRUE(RgbToYuv420On(path, w, h, in.get(), out.get())) << PathName(path);
  return Samples(out.get(), out.get() + samples);
}

class ColourConversionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildRgbToYuvTables();
    BuildYuvToRgbTables();
  }
};

TEST_F(ColourConversionTest, TablesTakeTheFactorAsAFloatAndTheProductExactly) {
  // Where a double factor or a product rounded to float would give another entry, the
  // second and third columns say so.
  const struct {
    RGB_TO_YUV_TABLE table;
    int i;
    LONG value;
    LONG doubleFactor;
    LONG floatProduct;
  } cases[] = {
      {RGB_TO_YUV_Y_RED, 1, 16763, 16763, 16763},           {RGB_TO_YUV_Y_RED, 22, 368789, 368788, 368789},
      {RGB_TO_YUV_Y_RED, 255, 4274599, 4274599, 4274599},   {RGB_TO_YUV_Y_GREEN, 30, 987286, 987287, 987287},
      {RGB_TO_YUV_Y_GREEN, 255, 8391939, 8391939, 8391939}, {RGB_TO_YUV_Y_BLUE, 98, 626346, 626347, 626347},
      {RGB_TO_YUV_U_RED, 31, 299956, 299956, 299957},       {RGB_TO_YUV_U_GREEN, 33, 626866, 626866, 626867},
      {RGB_TO_YUV_V_GREEN, 37, 888341, 888340, 888341},     {RGB_TO_YUV_V_BLUE, 51, 237801, 237801, 237802},
      {RGB_TO_YUV_UV_112, 255, 7311360, 7311360, 7311360},  {RGB_TO_YUV_UV_112, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g_RgbToYuvTables[c.table][c.i], c.value) << "table " << c.table << " entry " << c.i;
  }
}

TEST_F(ColourConversionTest, VectorSplitGivesEveryTableEntry) {
  for (int t = 0; t < RGB_TO_YUV_TABLE_COUNT; ++t) {
    const RGB_TO_YUV_SPLIT split = g_RgbToYuvSplits[t];
    for (LONG i = 0; i < 256; ++i)
      ASSERT_EQ(i * split.nWhole + ((i * split.nFraction) >> 16), g_RgbToYuvTables[t][i])
          << "table " << t << " entry " << i;
  }
}

TEST_F(ColourConversionTest, KnownColoursOnEveryPath) {
  const struct {
    BYTE p0, p1, p2;
    DWORD y, u, v;
  } cases[] = {
      {0, 0, 0, 16, 128, 128},
      {255, 255, 255, 234, 128, 128},
      {255, 0, 0, 81, 90, 239},
      {0, 0, 255, 40, 239, 109},
  };
  for (const RgbToYuvPath path : SupportedPaths()) {
    for (const auto& c : cases) {
      // A uniform frame wide enough for every vector step and a table tail.
      const int w = 34, h = 2;
      Bytes rgb;
      for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {c.p0, c.p1, c.p2});
      const Samples yuv = Convert(path, w, h, rgb);
      const auto plane = [&](size_t first, size_t count) {
        return Samples(yuv.begin() + static_cast<long>(first), yuv.begin() + static_cast<long>(first + count));
      };
      EXPECT_EQ(plane(0, 68), Samples(68, c.y))
          << PathName(path) << " Y of " << int(c.p0) << "," << int(c.p1) << "," << int(c.p2);
      EXPECT_EQ(plane(68, 17), Samples(17, c.u)) << PathName(path) << " U";
      EXPECT_EQ(plane(85, 17), Samples(17, c.v)) << PathName(path) << " V";
    }
  }
}

TEST_F(ColourConversionTest, EveryPathMatchesTheReference) {
  const struct { int w, h; } sizes[] = {{176, 144}, {352, 288}, {2, 2}, {18, 4}, {30, 2}, {50, 6}, {66, 2}};
  unsigned seed = 1;
  for (const auto& size : sizes) {
    const Bytes rgb = RandomFrame(size.w, size.h, seed++);
    const Samples expected = ReferenceRgbToYuv420(size.w, size.h, rgb);
    for (const RgbToYuvPath path : SupportedPaths())
      ASSERT_EQ(Convert(path, size.w, size.h, rgb), expected) << PathName(path) << " at " << size.w << " x " << size.h;
  }
  const Bytes rgb = RandomFrame(352, 288, 99);
  Samples best(352 * 288 * 3 / 2);
  ASSERT_TRUE(RgbToYuv420(352, 288, rgb.data(), best.data()));
  EXPECT_EQ(best, ReferenceRgbToYuv420(352, 288, rgb));
}

// Every 24-bit colour once through each vector path, in slices of 4096 x 64 pixels: the
// low byte of x and of y in bytes 0 and 1, their high nibbles in byte 2. The table path,
// held to the reference above, gives the samples expected.
TEST_F(ColourConversionTest, EveryColourMatchesTheTables) {
  const int w = 4096, h = 64;
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  Samples expected(static_cast<size_t>(w) * h * 3 / 2), converted(expected.size());
  for (int slice = 0; slice < 4096 / h; ++slice) {
    BYTE* p = rgb.data();
    for (int y = 0; y < h; ++y) {
      const int row = slice * h + y;
      for (int x = 0; x < w; ++x, p += 3) {
        p[0] = static_cast<BYTE>(x);
        p[1] = static_cast<BYTE>(row);
        p[2] = static_cast<BYTE>((x >> 8) | ((row >> 8) << 4));
      }
    }
    ASSERT_TRUE(RgbToYuv420On(RgbToYuvPath::Scalar, w, h, rgb.data(), expected.data()));
    for (const RgbToYuvPath path : SupportedPaths()) {
      if (path == RgbToYuvPath::Scalar) continue;
      ASSERT_TRUE(RgbToYuv420On(path, w, h, rgb.data(), converted.data()));
      ASSERT_EQ(converted, expected) << PathName(path) << " in slice " << slice;
    }
  }
}

TEST_F(ColourConversionTest, SizesThatAreNotEvenAreRefused) {
  const Bytes rgb = RandomFrame(5, 5, 7);
  for (const RgbToYuvPath path : SupportedPaths()) {
    for (const auto& size : {std::pair<int, int>{3, 2}, {2, 3}, {0, 2}, {2, 0}, {-2, 2}, {5, 5}}) {
      Samples yuv(64, 0xABCD);
      EXPECT_FALSE(RgbToYuv420On(path, size.first, size.second, rgb.data(), yuv.data()))
          << size.first << " x " << size.second;
      EXPECT_EQ(yuv, Samples(64, 0xABCD));
    }
    Samples yuv(6);
    EXPECT_FALSE(RgbToYuv420On(path, 2, 2, nullptr, yuv.data()));
    EXPECT_FALSE(RgbToYuv420On(path, 2, 2, rgb.data(), nullptr));
  }
}

TEST_F(ColourConversionTest, YuvToRgbTablesAndClip) {
  EXPECT_EQ(g_YuvToRgbLuma[16], 0);
  EXPECT_EQ(g_YuvToRgbLuma[0], -76309 * 16);
  EXPECT_EQ(g_YuvToRgbLuma[255], 76309 * 239);
  EXPECT_EQ(g_YuvToRgbRedV[0], -104597 * 128);
  EXPECT_EQ(g_YuvToRgbGreenV[255], 53279 * 127);
  EXPECT_EQ(g_YuvToRgbGreenU[128], 0);
  EXPECT_EQ(g_YuvToRgbBlueU[255], 132201 * 127);
  const struct {
    int value;
    BYTE clipped;
  } clips[] = {{-384, 0}, {-1, 0}, {0, 0}, {1, 1}, {128, 128}, {255, 255}, {256, 255}, {639, 255}};
  for (const auto& c : clips) EXPECT_EQ(g_YuvToRgbClip[c.value + YUV_TO_RGB_CLIP_OFFSET], c.clipped) << c.value;
}

TEST_F(ColourConversionTest, KnownColoursBackToRgb) {
  const struct {
    BYTE y, u, v;
    BYTE p0, p1, p2;
  } cases[] = {
      {16, 128, 128, 0, 0, 0},  {126, 128, 128, 128, 128, 128}, {235, 128, 128, 254, 254, 254},
      {81, 90, 239, 252, 0, 0}, {0, 255, 255, 184, 0, 237},     {255, 0, 0, 73, 255, 20},
  };
  for (const auto& c : cases) {
    const BYTE y[4] = {c.y, c.y, c.y, c.y};
    BYTE rgb[13];
    std::fill(std::begin(rgb), std::end(rgb), 0xEE);
    Yuv420ToRgb24(y, &c.u, &c.v, rgb, 2, 2);
    for (int pixel = 0; pixel < 4; ++pixel) {
      EXPECT_EQ(rgb[3 * pixel], c.p0) << int(c.y) << "," << int(c.u) << "," << int(c.v);
      EXPECT_EQ(rgb[3 * pixel + 1], c.p1) << int(c.y) << "," << int(c.u) << "," << int(c.v);
      EXPECT_EQ(rgb[3 * pixel + 2], c.p2) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
    EXPECT_EQ(rgb[12], 0xEE) << "wrote past the picture";
  }
}

// Each 2 x 2 block takes its own chroma, and each output row its own luma row.
TEST_F(ColourConversionTest, BlocksAndRowsKeepTheirPlace) {
  const int w = 4, h = 4;
  const BYTE y[16] = {16, 16, 235, 235, 16, 16, 235, 235, 126, 126, 16, 16, 126, 126, 16, 16};
  const BYTE u[4] = {128, 128, 128, 255};
  const BYTE v[4] = {128, 255, 128, 128};
  Bytes rgb(w * h * 3);
  Yuv420ToRgb24(y, u, v, rgb.data(), w, h);
  const auto pixel = [&](int x, int row) {
    return Bytes(rgb.begin() + 3 * (row * w + x), rgb.begin() + 3 * (row * w + x) + 3);
  };
  EXPECT_EQ(pixel(0, 0), (Bytes{0, 0, 0}));
  EXPECT_EQ(pixel(1, 1), (Bytes{0, 0, 0}));
  EXPECT_EQ(pixel(2, 0), (Bytes{255, 151, 254})) << "red from the second block's V";
  EXPECT_EQ(pixel(0, 2), (Bytes{128, 128, 128}));
  EXPECT_EQ(pixel(3, 3), (Bytes{0, 0, 255})) << "blue from the fourth block's U";
}

// Each floor on the way loses less than one step. Back to RGB a luma step weighs 1.164
// and a chroma step up to 2.017, and the last floor loses one more: red comes back at
// most 4 lower, green 3, blue 5. Only green, which subtracts the chroma terms, can come
// back higher, by less than 1.2, so by 1.
TEST_F(ColourConversionTest, UniformColoursComeBackClose) {
  const int lowest[3] = {-4, -3, -5}, highest[3] = {0, 1, 0};
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 3) {
      for (int b = 0; b < 256; b += 3) {
        const BYTE rgb[12] = {BYTE(r), BYTE(g), BYTE(b), BYTE(r), BYTE(g), BYTE(b),
                              BYTE(r), BYTE(g), BYTE(b), BYTE(r), BYTE(g), BYTE(b)};
        DWORD yuv[6];
        ASSERT_TRUE(RgbToYuv420(2, 2, rgb, yuv));
        const BYTE y[4] = {BYTE(yuv[0]), BYTE(yuv[1]), BYTE(yuv[2]), BYTE(yuv[3])};
        const BYTE u = BYTE(yuv[4]), v = BYTE(yuv[5]);
        BYTE back[12];
        Yuv420ToRgb24(y, &u, &v, back, 2, 2);
        for (int i = 0; i < 12; ++i) {
          const int error = back[i] - rgb[i];
          ASSERT_GE(error, lowest[i % 3]) << r << "," << g << "," << b << " channel " << i % 3;
          ASSERT_LE(error, highest[i % 3]) << r << "," << g << "," << b << " channel " << i % 3;
        }
      }
    }
  }
}

// A camera frame is a bottom-up BGR bitmap. The conversion takes its memory as it
// stands, so the stream carries the picture upside down with red and blue exchanged;
// the viewer's conversion writes the same order into a bottom-up BGR bitmap, which shows
// the camera's picture again.
TEST_F(ColourConversionTest, BottomUpBgrFrameTravelsAsThePictureExpects) {
  const int w = 16, h = 8;
  // The picture as seen: the top half pure blue, the bottom half pure red.
  Bytes frame;
  for (int memoryRow = 0; memoryRow < h; ++memoryRow) {
    const bool top = memoryRow >= h / 2;  // bottom-up: the last rows in memory are the top
    const Bytes pixel = top ? Bytes{255, 0, 0} : Bytes{0, 0, 255};
    for (int x = 0; x < w; ++x) frame.insert(frame.end(), pixel.begin(), pixel.end());
  }
  Samples yuv(w * h * 3 / 2);
  ASSERT_TRUE(RgbToYuv420(w, h, frame.data(), yuv.data()));
  // Stream row 0 is the picture's bottom row (red), taken as blue.
  EXPECT_EQ(yuv[0], 40u);
  EXPECT_EQ(yuv[w * h], 239u) << "U of the first block row";
  // The last stream row is the picture's top row (blue), taken as red.
  EXPECT_EQ(yuv[w * h - 1], 81u);
  EXPECT_EQ(yuv[w * h + w * h / 4 - 1], 90u);

  Bytes planes(yuv.begin(), yuv.end());
  Bytes shown(frame.size());
  Yuv420ToRgb24(planes.data(), planes.data() + w * h, planes.data() + w * h * 5 / 4, shown.data(), w, h);
  // Within the round trip's bounds (see UniformColoursComeBackClose).
  for (size_t i = 0; i < frame.size(); ++i) ASSERT_NEAR(shown[i], frame[i], 5) << "byte " << i;
}

}  // namespace
