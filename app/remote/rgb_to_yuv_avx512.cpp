// The AVX-512 kernel, with the byte permutes of VBMI and the dot products of VNNI; this
// file alone is built for them, and runs only where the processor has them.
#include "remote/rgb_to_yuv_paths.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VBMI__) && defined(__AVX512VNNI__)

#include "remote/rgb_to_yuv_vector.h"

#include <immintrin.h>

namespace {

// The unmasked forms of some operations leave GCC 12 warning about its own headers; the
// zero-masked forms with every lane selected are the same instructions.
constexpr __mmask16 ALL_LANES = 0xFFFF;

// The high words of sixteen u sums, then of sixteen v sums: word k of the result is word
// 2k + 1 of the first source for k < 16, and word 2(k - 16) + 1 of the second after.
inline __m512i HighWords() {
  alignas(64) short words[32];
  for (int k = 0; k < 32; ++k) words[k] = static_cast<short>(k < 16 ? 2 * k + 1 : 32 + 2 * (k - 16) + 1);
  return _mm512_load_si512(words);
}

struct Avx512 {
  using Vec = __m512i;
  static Vec Set(int x) { return _mm512_set1_epi32(x); }
  static Vec Add16(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
  static Vec MulHi(Vec a, Vec b) { return _mm512_mulhi_epu16(a, b); }
  static Vec DotAdd(Vec sum, Vec a, Vec b) { return _mm512_dpwssd_epi32(sum, a, b); }
  static Vec HighHalves(Vec a) { return _mm512_maskz_srli_epi32(ALL_LANES, a, 16); }
};

constexpr __mmask64 PIXEL_BYTES = (1ull << 48) - 1;     // sixteen 3-byte pixels
constexpr __mmask64 LOW_BYTES = 0x5555555555555555ull;  // byte 0 of each 16-bit half

// Byte permutes that take sixteen 3-byte pixels to sixteen lanes of (red, blue) or
// (green, green) halves; the odd bytes are cleared by LOW_BYTES.
__m512i PixelPermute(int red, int blue) {
  alignas(64) signed char bytes[64] = {};
  for (int pixel = 0; pixel < 16; ++pixel) {
    bytes[4 * pixel] = static_cast<signed char>(3 * pixel + red);
    bytes[4 * pixel + 2] = static_cast<signed char>(3 * pixel + blue);
  }
  return _mm512_load_si512(bytes);
}

// Sixteen pixels of one row: Y stored; returned are u in lanes 0 to 7 and v in lanes 8
// to 15, the samples of two neighbouring pixels in the two halves of a lane. The load is
// masked to the 48 bytes of the pixels.
inline __m512i ConvertSixteen(const VectorWeights<Avx512>& w, const __m512i permutes[3], const BYTE* pRgb, DWORD* pY) {
  const __m512i pixels = _mm512_maskz_loadu_epi8(PIXEL_BYTES, pRgb);
  const VectorSamples<Avx512> s = ConvertPixels(w, _mm512_maskz_permutexvar_epi8(LOW_BYTES, permutes[0], pixels),
                                                _mm512_maskz_permutexvar_epi8(LOW_BYTES, permutes[1], pixels));
  _mm512_storeu_si512(pY, s.y);
  return _mm512_permutex2var_epi16(s.u, permutes[2], s.v);
}

// The U and V means of the eight 2 x 2 blocks of sixteen columns in two rows: a lane's
// two halves sum a block's four samples (at most 1020).
inline void StoreBlockMeans(__m512i top, __m512i bottom, DWORD* pU, DWORD* pV) {
  const __m512i blocks = _mm512_madd_epi16(_mm512_add_epi16(top, bottom), _mm512_set1_epi16(1));
  const __m512i means = _mm512_maskz_srli_epi32(ALL_LANES, blocks, 2);
  _mm512_mask_storeu_epi32(pU, 0x00FF, means);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pV), _mm512_maskz_extracti64x4_epi64(0xFF, means, 1));
}

}  // namespace

int RgbToYuvColumnsAvx512(int w, int h, const BYTE* pRgb, DWORD* pYuv) {
  const VectorWeights<Avx512> weights;
  const __m512i permutes[3] = {PixelPermute(0, 2), PixelPermute(1, 1), HighWords()};
  const int columns = w / 16 * 16;
  for (int row = 0; row < h; row += 2) {
    RGB_TO_YUV_ROWS rows = BlockRow(w, h, pRgb, pYuv, row);
    for (int x = 0; x < columns; x += 16) {
      const __m512i top = ConvertSixteen(weights, permutes, rows.pRgb0, rows.pY0);
      const __m512i bottom = ConvertSixteen(weights, permutes, rows.pRgb1, rows.pY1);
      StoreBlockMeans(top, bottom, rows.pU, rows.pV);
      Advance(rows);
    }
  }
  return columns;
}

#else

int RgbToYuvColumnsAvx512(int, int, const BYTE*, DWORD*) { return 0; }

#endif
