// The row kernels 32 pixels at a time, in AVX2. This file is built for AVX2 alone.
#if defined(__x86_64__)

#include <immintrin.h>

#include "yuv_block.h"

namespace {

// The 256-bit operations that PlanarRows, SemiPlanarRows and Yuy2Rows are instantiated with here;
// the AVX-512 form offers the same names over 512-bit vectors.
struct Avx2 {
  using V = __m256i;
  static constexpr int kPixels = 32;

  static V Set16(short value) { return _mm256_set1_epi16(value); }
  static V Set32(int value) { return _mm256_set1_epi32(value); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V MulHi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
  static V Madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
  static V Srli16(V a, int n) { return _mm256_srli_epi16(a, n); }
  static V Srli32(V a, int n) { return _mm256_srli_epi32(a, n); }
  static V Srai32(V a, int n) { return _mm256_srai_epi32(a, n); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V PackS32(V a, V b) { return _mm256_packs_epi32(a, b); }
  static V PackUS32(V a, V b) { return _mm256_packus_epi32(a, b); }
  static V PackUS16(V a, V b) { return _mm256_packus_epi16(a, b); }
  // sum, plus 1 where low > limit as signed words.
  static V AddCarry(V sum, V low, V limit) { return _mm256_sub_epi16(sum, _mm256_cmpgt_epi16(low, limit)); }
  static V Shuffle8(V a, V mask) { return _mm256_shuffle_epi8(a, mask); }
  static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  // 16 bytes into words, 8 to a lane.
  static V WidenBytes(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  // 64 bytes: the 1st and 3rd 16 into first, the 2nd and 4th into second.
  static void Yuy2Halves(const std::uint8_t* p, V& first, V& second) {
    // Each call joins two 16-byte loads into one vector: the first load fills lane 0 and the
    // second fills lane 1.
    const auto lanes = [](const std::uint8_t* pLow, const std::uint8_t* pHigh) {
      return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pLow))),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(pHigh)), 1);
    };
    // A YUY2 pixel takes two bytes. For a 64-byte block of 32 pixels, first holds pixels 0-7 and
    // 16-23, and second holds 8-15 and 24-31. Lane 0 thus carries pixels 0-15 and lane 1 carries
    // pixels 16-31, as StoreRuns expects.
    first = lanes(p, p + 32);
    second = lanes(p + 16, p + 48);
  }
  // Each lane of a run holds 48 bytes of output: pixels 0-15 in the first, 16-31 in the
  // second.
  static void StoreRuns(const V (&runs)[3], std::uint8_t* pOut) {
    // Selector 0x20 writes the low lanes of runs 0 and 1. Selector 0x30 writes the low lane of run
    // 2, then the high lane of run 0. Selector 0x31 writes the high lanes of runs 1 and 2. The 96
    // bytes come out in order: all 48 bytes of pixels 0-15, then all of pixels 16-31.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut), _mm256_permute2x128_si256(runs[0], runs[1], 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut + 32), _mm256_permute2x128_si256(runs[2], runs[0], 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut + 64), _mm256_permute2x128_si256(runs[1], runs[2], 0x31));
  }
};

}  // namespace

// Each wrapper returns the number of pixels converted in whole 32-pixel blocks. The caller
// converts the rest with the plain form.
std::int32_t PlanarRowToBgrAvx2(const std::uint8_t* pY, const std::uint8_t* pU, const std::uint8_t* pV,
                                std::uint8_t* pBgr, std::int32_t width) {
  return PlanarRows<Avx2>(pY, pU, pV, pBgr, width);
}

std::int32_t SemiPlanarRowToBgrAvx2(const std::uint8_t* pY, const std::uint8_t* pUV, std::uint8_t* pBgr,
                                    std::int32_t width) {
  return SemiPlanarRows<Avx2>(pY, pUV, pBgr, width);
}

std::int32_t Yuy2RowToBgrAvx2(const std::uint8_t* pYuy2, std::uint8_t* pBgr, std::int32_t width) {
  return Yuy2Rows<Avx2>(pYuy2, pBgr, width);
}

std::int32_t AverageRowAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    // _mm256_avg_epu8 gives (a + b + 1) >> 1 per byte, the same result as the plain loop in
    // AverageRow.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_avg_epu8(Avx2::Load(a + i), Avx2::Load(b + i)));
  }
  // i is count rounded down to a multiple of 32. For example, a count of 70 returns 64 and leaves
  // 6 bytes to the plain loop; a count below 32 returns 0.
  return i;
}

#endif
