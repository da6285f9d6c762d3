// The AVX2 kernel; this file alone is built for AVX2, and runs only where the processor
// has it.
#include "remote/rgb_to_yuv_paths.h"

#ifdef __AVX2__

#include "remote/rgb_to_yuv_vector.h"

#include <immintrin.h>

namespace {

struct Avx2 {
  using Vec = __m256i;
  static Vec Set(int x) { return _mm256_set1_epi32(x); }
  static Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec MulHi(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
  static Vec DotAdd(Vec sum, Vec a, Vec b) { return _mm256_add_epi32(sum, _mm256_madd_epi16(a, b)); }
  static Vec HighHalves(Vec a) { return _mm256_srli_epi32(a, 16); }
};

// Byte shuffles within each 128-bit half that take four 3-byte pixels to four lanes of
// (red, blue) or (green, green) halves; -1 clears a byte. The second variant reads its
// upper half's pixels 4 bytes further on.
__m256i PixelShuffle(int red, int blue, int upperShift) {
  alignas(32) signed char bytes[32];
  for (int half = 0; half < 2; ++half) {
    const int shift = half ? upperShift : 0;
    for (int pixel = 0; pixel < 4; ++pixel) {
      signed char* const lane = bytes + 16 * half + 4 * pixel;
      lane[0] = static_cast<signed char>(3 * pixel + red + shift);
      lane[1] = -1;
      lane[2] = static_cast<signed char>(3 * pixel + blue + shift);
      lane[3] = -1;
    }
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

struct Shuffles {
  __m256i rbLow = PixelShuffle(0, 2, 0), ggLow = PixelShuffle(1, 1, 0);
  __m256i rbHigh = PixelShuffle(0, 2, 4), ggHigh = PixelShuffle(1, 1, 4);
};

// Sixteen pixels of one row: Y stored, u and v returned for the block means, one pixel a
// lane with u in the low half and v in the high half. The four 16-byte loads end at the
// sixteenth pixel's last byte, never beyond.
inline void ConvertSixteen(const VectorWeights<Avx2>& w, const Shuffles& s, const BYTE* pRgb, DWORD* pY,
                           __m256i uv[2]) {
  const auto load = [pRgb](int offset) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRgb + offset)); };
  const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(load(0)), load(12), 1);
  const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(load(24)), load(32), 1);
  const VectorSamples<Avx2> a =
      ConvertPixels(w, _mm256_shuffle_epi8(low, s.rbLow), _mm256_shuffle_epi8(low, s.ggLow));
  const VectorSamples<Avx2> b =
      ConvertPixels(w, _mm256_shuffle_epi8(high, s.rbHigh), _mm256_shuffle_epi8(high, s.ggHigh));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pY), a.y);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pY + 8), b.y);
  // u in the low half of each lane, v in the high half.
  uv[0] = _mm256_blend_epi16(_mm256_srli_epi32(a.u, 16), a.v, 0xAA);
  uv[1] = _mm256_blend_epi16(_mm256_srli_epi32(b.u, 16), b.v, 0xAA);
}

// The U and V means of the eight 2 x 2 blocks of sixteen columns in two rows. The sums
// of u and of v (at most 1020) stay in their halves.
inline void StoreBlockMeans(const __m256i top[2], const __m256i bottom[2], DWORD* pU, DWORD* pV) {
  const __m256i pairs =
      _mm256_hadd_epi32(_mm256_add_epi32(top[0], bottom[0]), _mm256_add_epi32(top[1], bottom[1]));
  const __m256i blocks = _mm256_permute4x64_epi64(pairs, _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i lowHalves = _mm256_set1_epi32(0xFFFF);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pU), _mm256_srli_epi32(_mm256_and_si256(blocks, lowHalves), 2));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pV), _mm256_srli_epi32(blocks, 18));
}

}  // namespace

int RgbToYuvColumnsAvx2(int w, int h, const BYTE* pRgb, DWORD* pYuv) {
  const VectorWeights<Avx2> weights;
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
