// The YUV camera formats against the plain per-pixel form of the conversion, byte for byte
// (random frames of even and odd sizes, rows around the vector widths, both row orders, and
// every sample triple once), each vector form of the row kernels that the machine has on its
// own, and known colours against what the conversion through libswscale gave before.
#include "yuv_rows_wide.h"

#include <qlmedia/frame_decoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Format {
  const char* name;
  const GUID* pSubtype;
};
const Format kFormats[] = {{"YUY2", &MEDIASUBTYPE_YUY2}, {"NV12", &MEDIASUBTYPE_NV12}, {"I420", &MEDIASUBTYPE_I420}};

// Sample values where the sums clamp, carry or turn: the ends of the studio range, neutral
// chroma and the extremes.
const std::vector<BYTE> kEdgeValues = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 239, 240, 241, 254, 255};

// Studio-range BT.601 in 16-bit fixed point, rounded and clamped.
std::array<BYTE, 3> ReferenceBgr(int y, int u, int v) {
  const auto channel = [](int value) { return BYTE(std::clamp((value + 32768) >> 16, 0, 255)); };
  const int luma = 76309 * (y - 16);
  return {channel(luma + 132201 * (u - 128)), channel(luma - 25675 * (u - 128) - 53279 * (v - 128)),
          channel(luma + 104597 * (v - 128))};
}

// The frame's samples of picture pixel (x, y): 4:2:2 rows carry their own chroma; a 4:2:0
// chroma row k serves picture rows 2k + 1 and 2k + 2, which take the rounded-up mean of rows
// k and k + 1; row 0 takes row 0.
std::array<int, 3> Samples(const GUID& subtype, const std::vector<BYTE>& frame, LONG width, LONG height, LONG x,
                           LONG y) {
  const LONG cw = (width + 1) / 2;
  const LONG ch = (height + 1) / 2;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) {
    const BYTE* pRow = &frame[size_t(y * cw * 4)];
    return {pRow[2 * x], pRow[x / 2 * 4 + 1], pRow[x / 2 * 4 + 3]};
  }
  const BYTE* pChroma = &frame[size_t(width * height)];
  const auto chroma = [&](LONG k, int which) -> int {
    if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) return pChroma[size_t(k * cw * 2 + x / 2 * 2 + which)];
    return pChroma[size_t(which * cw * ch + k * cw + x / 2)];
  };
  const auto sample = [&](int which) {
    if (y % 2 == 1 || y == 0) return chroma(y / 2, which);
    return (chroma(y / 2 - 1, which) + chroma(y / 2, which) + 1) >> 1;
  };
  return {frame[size_t(y * width + x)], sample(0), sample(1)};
}

std::vector<BYTE> ReferencePicture(const GUID& subtype, const std::vector<BYTE>& frame, LONG width, LONG height,
                                   bool bTopDown) {
  const LONG stride = DibRowBytes(width);
  std::vector<BYTE> picture(size_t(stride * height), 0xEE);
  for (LONG y = 0; y < height; ++y) {
    BYTE* pRow = &picture[size_t(stride * (bTopDown ? y : height - 1 - y))];
    for (LONG x = 0; x < width; ++x) {
      const std::array<int, 3> s = Samples(subtype, frame, width, height, x, y);
      const std::array<BYTE, 3> bgr = ReferenceBgr(s[0], s[1], s[2]);
      std::copy(bgr.begin(), bgr.end(), pRow + 3 * x);
    }
  }
  return picture;
}

// Samples drawn from every byte value, and from the edge values alone.
TEST(YuvDecoder, MatchesThePlainFormByteForByte) {
  struct Samples {
    const char* name;
    bool bEdgesOnly;
  };
  const Samples kSamples[] = {{"any byte", false}, {"edge values", true}};
  std::mt19937 rng(601);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<size_t> edge(0, kEdgeValues.size() - 1);
  // Rows around the 32-pixel blocks, their ends in every parity, and whole camera rows.
  const LONG sizes[][2] = {{2, 2},   {1, 1},   {3, 5},   {30, 7},    {31, 8},  {32, 4}, {33, 9},
                           {63, 3},  {64, 4},  {65, 5},  {66, 3},    {95, 2},  {97, 3}, {255, 4},
                           {256, 3}, {257, 5}, {640, 6}, {176, 144}, {1280, 4}};
  CFrameDecoder decoder;
  for (const Samples& samples : kSamples) {
    for (const Format& format : kFormats) {
      for (const auto& size : sizes) {
        const LONG width = size[0];
        const LONG height = size[1];
        std::vector<BYTE> frame(size_t(VideoFrameBytes(*format.pSubtype, width, height)));
        for (BYTE& value : frame) value = samples.bEdgesOnly ? kEdgeValues[edge(rng)] : BYTE(byte(rng));
        for (bool bTopDown : {false, true}) {
          const size_t cbPicture = size_t(DibRowBytes(width) * height);
          std::vector<BYTE> picture(cbPicture + 32, 0xEE);
          ASSERT_EQ(decoder.Decode(*format.pSubtype, width, height, frame.data(), LONG(frame.size()), picture.data(),
                                   bTopDown),
                    S_OK);
          EXPECT_EQ(std::vector<BYTE>(picture.begin() + long(cbPicture), picture.end()), std::vector<BYTE>(32, 0xEE))
              << format.name << " wrote past the picture";
          picture.resize(cbPicture);
          EXPECT_EQ(picture, ReferencePicture(*format.pSubtype, frame, width, height, bTopDown))
              << format.name << " " << width << "x" << height << (bTopDown ? " top-down" : " bottom-up") << ", "
              << samples.name;
        }
      }
    }
  }
}

// Every luma value with every chroma pair, once: YUY2 rows of 256 pixel pairs, pair i with
// U = i, one frame for each V, row j giving luma 2j and 2j + 1.
TEST(YuvDecoder, EverySampleTripleMatchesThePlainForm) {
  constexpr LONG kWidth = 512;
  constexpr LONG kHeight = 128;
  CFrameDecoder decoder;
  std::vector<BYTE> frame(size_t(VideoFrameBytes(MEDIASUBTYPE_YUY2, kWidth, kHeight)));
  std::vector<BYTE> picture(size_t(DibRowBytes(kWidth) * kHeight));
  int mismatches = 0;
  for (int v = 0; v < 256; ++v) {
    for (LONG j = 0; j < kHeight; ++j) {
      for (LONG i = 0; i < kWidth / 2; ++i) {
        BYTE* pPair = &frame[size_t((j * kWidth / 2 + i) * 4)];
        pPair[0] = BYTE(2 * j);
        pPair[1] = BYTE(i);
        pPair[2] = BYTE(2 * j + 1);
        pPair[3] = BYTE(v);
      }
    }
    ASSERT_EQ(
        decoder.Decode(MEDIASUBTYPE_YUY2, kWidth, kHeight, frame.data(), LONG(frame.size()), picture.data(), true),
        S_OK);
    for (LONG j = 0; j < kHeight; ++j) {
      for (LONG x = 0; x < kWidth; ++x) {
        const int y = int(2 * j + x % 2);
        const int u = int(x / 2);
        const std::array<BYTE, 3> expected = ReferenceBgr(y, u, v);
        const BYTE* pPixel = &picture[size_t(j * DibRowBytes(kWidth) + 3 * x)];
        if (!std::equal(expected.begin(), expected.end(), pPixel) && ++mismatches <= 5) {
          ADD_FAILURE() << "y " << y << " u " << u << " v " << v << ": " << int(pPixel[0]) << " " << int(pPixel[1])
                        << " " << int(pPixel[2]) << ", expected " << int(expected[0]) << " " << int(expected[1]) << " "
                        << int(expected[2]);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

#if defined(__x86_64__)
// The row kernels' vector forms, each called directly, so that a machine that runs the wider
// form still checks the narrower one.
struct VectorForm {
  const char* name;
  bool (*available)();
  decltype(&PlanarRowToBgrAvx2) planar;
  decltype(&SemiPlanarRowToBgrAvx2) semiPlanar;
  decltype(&Yuy2RowToBgrAvx2) yuy2;
  LONG block;  // pixels a step
};
const VectorForm kVectorForms[] = {
    {"AVX2", [] { return __builtin_cpu_supports("avx2") != 0; }, PlanarRowToBgrAvx2, SemiPlanarRowToBgrAvx2,
     Yuy2RowToBgrAvx2, 32},
    {"AVX-512", [] { return __builtin_cpu_supports("avx512bw") != 0; }, PlanarRowToBgrAvx512, SemiPlanarRowToBgrAvx512,
     Yuy2RowToBgrAvx512, 64},
};

// One picture row as samples (luma of each pixel, chroma of each pair), its paired-chroma and
// YUY2 layouts, and the plain sums' picture row.
struct SampleRow {
  explicit SampleRow(size_t width) : y(width), u((width + 1) / 2), v((width + 1) / 2) {}

  std::vector<BYTE> y;
  std::vector<BYTE> u;
  std::vector<BYTE> v;
  std::vector<BYTE> pairs;
  std::vector<BYTE> packed;
  std::vector<BYTE> reference;

  void Lay() {
    pairs.resize(2 * u.size());
    packed.resize(4 * u.size());
    reference.resize(3 * y.size());
    for (size_t i = 0; i < u.size(); ++i) {
      const BYTE pair[2] = {u[i], v[i]};
      const BYTE group[4] = {y[2 * i], u[i], BYTE(2 * i + 1 < y.size() ? y[2 * i + 1] : 0), v[i]};
      std::memcpy(&pairs[2 * i], pair, sizeof pair);
      std::memcpy(&packed[4 * i], group, sizeof group);
    }
    for (size_t x = 0; x < y.size(); ++x) {
      const std::array<BYTE, 3> pixel = ReferenceBgr(y[x], u[x / 2], v[x / 2]);
      std::memcpy(&reference[3 * x], pixel.data(), pixel.size());
    }
  }
};

// A form's three layouts of the row: the whole blocks converted as the plain sums give them,
// and nothing written past them. out is scratch.
void ExpectFormMatches(const VectorForm& form, const SampleRow& row, std::vector<BYTE>& out, const std::string& what) {
  const LONG width = LONG(row.y.size());
  const LONG done = width / form.block * form.block;
  const long cbDone = 3 * long(done);
  const auto check = [&](const char* layout, const auto& convert) {
    out.assign(size_t(3 * width + 64), 0xEE);
    EXPECT_EQ(convert(out.data()), done) << form.name << " " << layout << ", " << what;
    EXPECT_EQ(std::memcmp(out.data(), row.reference.data(), size_t(cbDone)), 0)
        << form.name << " " << layout << ", " << what << ": first wrong byte "
        << std::mismatch(out.begin(), out.begin() + cbDone, row.reference.begin()).first - out.begin();
    const std::vector<BYTE> untouched(out.size() - size_t(cbDone), 0xEE);
    EXPECT_EQ(std::memcmp(out.data() + cbDone, untouched.data(), untouched.size()), 0)
        << form.name << " " << layout << " wrote past its blocks, " << what;
  };
  check("planar", [&](BYTE* pOut) { return form.planar(row.y.data(), row.u.data(), row.v.data(), pOut, width); });
  check("paired chroma", [&](BYTE* pOut) { return form.semiPlanar(row.y.data(), row.pairs.data(), pOut, width); });
  check("YUY2", [&](BYTE* pOut) { return form.yuy2(row.packed.data(), pOut, width); });
}

// Every luma value with every chroma pair: for each V one row of 128 runs of 256 pairs, pair
// i of run j with U = i and luma 2j and 2j + 1.
TEST(YuvVectorForms, EverySampleTripleInEachLayout) {
  int forms = 0;
  for (const VectorForm& form : kVectorForms) forms += form.available() ? 1 : 0;
  if (forms == 0) GTEST_SKIP() << "no vector form on this machine";
  SampleRow row(65536);
  for (size_t x = 0; x < row.y.size(); ++x) row.y[x] = BYTE(x / 512 * 2 + x % 2);
  for (size_t i = 0; i < row.u.size(); ++i) row.u[i] = BYTE(i);
  std::vector<BYTE> out;
  for (int v = 0; v < 256 && !HasFailure(); ++v) {
    std::fill(row.v.begin(), row.v.end(), BYTE(v));
    row.Lay();
    for (const VectorForm& form : kVectorForms) {
      if (form.available()) ExpectFormMatches(form, row, out, "v " + std::to_string(v));
    }
  }
}

// Random rows of every length around the blocks, from any byte and from the edge values.
TEST(YuvVectorForms, RandomRowsAroundTheBlocks) {
  std::mt19937 rng(709);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<size_t> edge(0, kEdgeValues.size() - 1);
  const LONG widths[] = {1, 31, 32, 33, 63, 64, 65, 95, 96, 127, 128, 129, 191, 640, 1280, 1281};
  std::vector<BYTE> out;
  int forms = 0;
  for (const VectorForm& form : kVectorForms) {
    if (!form.available()) continue;
    ++forms;
    for (const LONG width : widths) {
      for (const bool bEdgesOnly : {false, true}) {
        const auto sample = [&] { return bEdgesOnly ? kEdgeValues[edge(rng)] : BYTE(byte(rng)); };
        SampleRow row{size_t(width)};
        for (auto* pSamples : {&row.y, &row.u, &row.v}) std::generate(pSamples->begin(), pSamples->end(), sample);
        row.Lay();
        ExpectFormMatches(form, row, out, std::to_string(width) + (bEdgesOnly ? " edge values" : " any byte"));
      }
    }
  }
  if (forms == 0) GTEST_SKIP() << "no vector form on this machine";
}
#endif

// Flat frames of one studio-range colour, and a luma ramp at neutral chroma: each channel
// within 1 of the colour the conversion through libswscale gave (rows clear of the last two,
// where libswscale darkened the picture).
TEST(YuvDecoder, KnownColoursStayWithinOneOfThePreviousConversion) {
  struct Known {
    const char* name;
    int y, u, v;
    std::array<int, 3> previousBgr;
  };
  const Known known[] = {
      {"black", 16, 128, 128, {0, 0, 0}},
      {"white", 235, 128, 128, {255, 255, 255}},
      {"red", 81, 90, 240, {0, 0, 253}},
      {"green", 145, 54, 34, {0, 254, 0}},
      {"blue", 41, 240, 110, {254, 0, 0}},
      {"ramp 43", 43, 128, 128, {31, 31, 31}},
      {"ramp 70", 70, 128, 128, {62, 62, 62}},
      {"ramp 97", 97, 128, 128, {94, 94, 94}},
      {"ramp 124", 124, 128, 128, {125, 125, 125}},
      {"ramp 151", 151, 128, 128, {157, 157, 157}},
      {"ramp 178", 178, 128, 128, {188, 188, 188}},
      {"ramp 205", 205, 128, 128, {220, 220, 220}},
  };
  constexpr LONG kWidth = 64;
  constexpr LONG kHeight = 48;
  CFrameDecoder decoder;
  for (const Format& format : kFormats) {
    for (const Known& k : known) {
      std::vector<BYTE> frame(size_t(VideoFrameBytes(*format.pSubtype, kWidth, kHeight)));
      if (IsEqualGUID(*format.pSubtype, MEDIASUBTYPE_YUY2)) {
        for (size_t i = 0; i < frame.size(); i += 4) {
          frame[i] = frame[i + 2] = BYTE(k.y);
          frame[i + 1] = BYTE(k.u);
          frame[i + 3] = BYTE(k.v);
        }
      } else {
        std::fill(frame.begin(), frame.begin() + kWidth * kHeight, BYTE(k.y));
        for (size_t i = kWidth * kHeight; i < frame.size(); ++i) {
          const size_t c = i - kWidth * kHeight;
          const bool bU =
              IsEqualGUID(*format.pSubtype, MEDIASUBTYPE_NV12) ? c % 2 == 0 : c < size_t(kWidth / 2 * kHeight / 2);
          frame[i] = BYTE(bU ? k.u : k.v);
        }
      }
      std::vector<BYTE> picture(size_t(DibRowBytes(kWidth) * kHeight));
      ASSERT_EQ(
          decoder.Decode(*format.pSubtype, kWidth, kHeight, frame.data(), LONG(frame.size()), picture.data(), true),
          S_OK);
      int worst = 0;
      for (LONG y = 0; y < kHeight - 2; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
          for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(picture[size_t(y * kWidth * 3 + x * 3 + c)] - k.previousBgr[size_t(c)]));
          }
        }
      }
      EXPECT_LE(worst, 1) << format.name << " " << k.name;
    }
  }
}

}  // namespace
