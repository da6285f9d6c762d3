// The AVX2 kernel; this file alone is built for AVX2, and runs only where the processor
// has it.
//
// Processors with AVX2 commonly have one vector integer multiplier, so the kernel spends
// as few multiplies as it can: a 32-bit lane holds one pixel as (red, green) or
// (blue, green) 16-bit halves. Each table term is split as in RGB_TO_YUV_SPLIT. Unsigned
// high multiplies give the truncated fractions, which truncate exactly as the tables do;
// a sample's fractions are summed into one high half and take the free half of the
// (blue, green) lane, so that two dot products give the whole sum of each sample. Green's
// whole Y weight exceeds a signed 16-bit weight: it is weighted 65536 less, and the
// (red, green) lane itself, which is red + 65536 x green, is added back with red's weight
// one less.
#include "remote/rgb_to_yuv_paths.h"

#ifdef __AVX2__

#include "remote/rgb_to_yuv_vector.h"

#include <immintrin.h>

namespace {

__m256i Lanes(int low, int high) { return _mm256_set1_epi32(Halves(low, high)); }

struct Weights {
  __m256i yFraction, uFraction, vFraction, yBlueFraction;
  __m256i yRedGreen, yBlue, uRedGreen, uBlue, vRedGreen, vBlue;
  __m256i yOffset, uvOffset;

  Weights() {
    const RGB_TO_YUV_SPLIT* const s = g_RgbToYuvSplits;
    const auto fraction = [s](int table) { return static_cast<int>(s[table].nFraction); };
    const auto whole = [s](int table) { return static_cast<int>(s[table].nWhole); };
    // The 112 table has no fraction: 112 x 256 is whole.
    yFraction = Lanes(fraction(RGB_TO_YUV_Y_RED), fraction(RGB_TO_YUV_Y_GREEN));
    uFraction = Lanes(fraction(RGB_TO_YUV_U_RED), fraction(RGB_TO_YUV_U_GREEN));
    vFraction = Lanes(fraction(RGB_TO_YUV_V_BLUE), fraction(RGB_TO_YUV_V_GREEN));
    yBlueFraction = Lanes(fraction(RGB_TO_YUV_Y_BLUE), 0);
    yRedGreen = Lanes(whole(RGB_TO_YUV_Y_RED) - 1, whole(RGB_TO_YUV_Y_GREEN) - 65536);
    yBlue = Lanes(whole(RGB_TO_YUV_Y_BLUE), 1);
    uRedGreen = Lanes(-whole(RGB_TO_YUV_U_RED), -whole(RGB_TO_YUV_U_GREEN));
    uBlue = Lanes(whole(RGB_TO_YUV_UV_112), -1);
    vRedGreen = Lanes(whole(RGB_TO_YUV_UV_112), -whole(RGB_TO_YUV_V_GREEN));
    vBlue = Lanes(-whole(RGB_TO_YUV_V_BLUE), -1);
    yOffset = _mm256_set1_epi32(16 << 16);
    uvOffset = _mm256_set1_epi32(128 << 16);
  }
};

// Byte shuffles within each 128-bit half that take four 3-byte pixels to four lanes of
// (first, green) halves; -1 clears a byte. The upper half's pixels may start 4 bytes on.
__m256i PixelShuffle(int first, int upperShift) {
  alignas(32) signed char bytes[32];
  for (int half = 0; half < 2; ++half) {
    const int shift = half ? upperShift : 0;
    for (int pixel = 0; pixel < 4; ++pixel) {
      signed char* const lane = bytes + 16 * half + 4 * pixel;
      lane[0] = static_cast<signed char>(3 * pixel + first + shift);
      lane[1] = -1;
      lane[2] = static_cast<signed char>(3 * pixel + 1 + shift);
      lane[3] = -1;
    }
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

struct Shuffles {
  __m256i rgLow = PixelShuffle(0, 0), bgLow = PixelShuffle(2, 0);
  __m256i rgHigh = PixelShuffle(0, 4), bgHigh = PixelShuffle(2, 4);
};

// The sum of a lane's two halves, in its high half.
inline __m256i SumIntoHigh(__m256i halves) { return _mm256_add_epi16(halves, _mm256_slli_epi32(halves, 16)); }

// Eight pixels: Y stored; returned is u in the low half of each lane and v in the high
// half, before the block means. Every sum is positive and below 2^24, so its high half
// is the sample.
inline __m256i ConvertEight(const Weights& w, __m256i rg, __m256i bg, DWORD* pY) {
  const __m256i yFractions =
      SumIntoHigh(_mm256_add_epi16(_mm256_mulhi_epu16(rg, w.yFraction), _mm256_mulhi_epu16(bg, w.yBlueFraction)));
  const __m256i uFractions = SumIntoHigh(_mm256_mulhi_epu16(rg, w.uFraction));
  const __m256i vFractions = SumIntoHigh(_mm256_mulhi_epu16(bg, w.vFraction));
  // (blue, the sample's fractions)
  const __m256i by = _mm256_blend_epi16(bg, yFractions, 0xAA);
  const __m256i bu = _mm256_blend_epi16(bg, uFractions, 0xAA);
  const __m256i bv = _mm256_blend_epi16(bg, vFractions, 0xAA);
  const __m256i y = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, w.yRedGreen), rg),
                                     _mm256_add_epi32(_mm256_madd_epi16(by, w.yBlue), w.yOffset));
  const __m256i u = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, w.uRedGreen), w.uvOffset),
                                     _mm256_madd_epi16(bu, w.uBlue));
  const __m256i v = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, w.vRedGreen), w.uvOffset),
                                     _mm256_madd_epi16(bv, w.vBlue));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pY), _mm256_srli_epi32(y, 16));
  return _mm256_blend_epi16(_mm256_srli_epi32(u, 16), v, 0xAA);
}

// Sixteen pixels of one row. The four 16-byte loads end at the sixteenth pixel's last
// byte, never beyond.
inline void ConvertSixteen(const Weights& w, const Shuffles& s, const BYTE* pRgb, DWORD* pY, __m256i uv[2]) {
  const auto load = [pRgb](int offset) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRgb + offset)); };
  const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(load(0)), load(12), 1);
  const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(load(24)), load(32), 1);
  uv[0] = ConvertEight(w, _mm256_shuffle_epi8(low, s.rgLow), _mm256_shuffle_epi8(low, s.bgLow), pY);
  uv[1] = ConvertEight(w, _mm256_shuffle_epi8(high, s.rgHigh), _mm256_shuffle_epi8(high, s.bgHigh), pY + 8);
}

// The U and V means of the eight 2 x 2 blocks of sixteen columns in two rows. The sums
// of u and of v (at most 1020) stay in their halves.
inline void StoreBlockMeans(const __m256i top[2], const __m256i bottom[2], DWORD* pU, DWORD* pV) {
  const __m256i pairs = _mm256_hadd_epi32(_mm256_add_epi32(top[0], bottom[0]), _mm256_add_epi32(top[1], bottom[1]));
  const __m256i blocks = _mm256_permute4x64_epi64(pairs, _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i lowHalves = _mm256_set1_epi32(0xFFFF);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pU), _mm256_srli_epi32(_mm256_and_si256(blocks, lowHalves), 2));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pV), _mm256_srli_epi32(blocks, 18));
}

}  // namespace

int RgbToYuvColumnsAvx2(int w, int h, const BYTE* pRgb, DWORD* pYuv) {
  const Weights weights;
  const Shuffles shuffles;
  const int columns = w / 16 * 16;
  for (int row = 0; row < h; row += 2) {
    RGB_TO_YUV_ROWS rows = BlockRow(w, h, pRgb, pYuv, row);
    for (int x = 0; x < columns; x += 16) {
      __m256i top[2], bottom[2];
      ConvertSixteen(weights, shuffles, rows.pRgb0, rows.pY0, top);
      ConvertSixteen(weights, shuffles, rows.pRgb1, rows.pY1, bottom);
      StoreBlockMeans(top, bottom, rows.pU, rows.pV);
      Advance(rows);
    }
  }
  return columns;
}

#else

int RgbToYuvColumnsAvx2(int, int, const BYTE*, DWORD*) { return 0; }

#endif
