// The row kernels 64 pixels at a time, in AVX-512 (byte and word instructions). This file
// is built for that set alone.
#if defined(__x86_64__)

#include <immintrin.h>

// GCC's AVX-512 headers fill unused lanes from a vector left undefined on purpose, which
// its own warnings then report wherever an intrinsic is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "yuv_block.h"

namespace {

struct Avx512 {
  using V = __m512i;
  static constexpr int kPixels = 64;

  static V Set16(short value) { return _mm512_set1_epi16(value); }
  static V Set32(int value) { return _mm512_set1_epi32(value); }
  static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
  static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
  static V MulLo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
  static V MulHi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
  static V Madd16(V a, V b) { return _mm512_madd_epi16(a, b); }
  static V Srli16(V a, int n) { return _mm512_srli_epi16(a, unsigned(n)); }
  static V Srli32(V a, int n) { return _mm512_srli_epi32(a, unsigned(n)); }
  static V Srai32(V a, int n) { return _mm512_srai_epi32(a, unsigned(n)); }
  static V And(V a, V b) { return _mm512_and_si512(a, b); }
  static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  static V UnpackLo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
  static V PackS32(V a, V b) { return _mm512_packs_epi32(a, b); }
  static V PackUS32(V a, V b) { return _mm512_packus_epi32(a, b); }
  static V PackUS16(V a, V b) { return _mm512_packus_epi16(a, b); }
  // sum, plus 1 where low > limit as signed words.
  static V AddCarry(V sum, V low, V limit) {
    return _mm512_mask_sub_epi16(sum, _mm512_cmpgt_epi16_mask(low, limit), sum, _mm512_set1_epi16(-1));
  }
  static V Shuffle8(V a, V mask) { return _mm512_shuffle_epi8(a, mask); }
  static V Load(const void* p) { return _mm512_loadu_si512(p); }
  // 32 bytes into words, 8 to a lane.
  static V WidenBytes(const std::uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  // 128 bytes: the 1st, 3rd, 5th and 7th 16 into first, the others into second.
  static void Yuy2Halves(const std::uint8_t* p, V& first, V& second) {
    const V low = Load(p);
    const V high = Load(p + 64);
    first = _mm512_shuffle_i64x2(low, high, 0x88);
    second = _mm512_shuffle_i64x2(low, high, 0xDD);
  }
  // Lane k of a run holds 48 bytes of output for pixels 16k to 16k + 15, so the output is
  // runs 0, 1, 2 of lane 0, then of lane 1, and so on. Lanes are gathered two sources at a
  // time: lane k of the first is index k, of the second k + 4.
  static V Lanes(V a, V b, int l0, int l1, int l2, int l3) {
    const auto q = [](int lane) { return 2 * (lane % 4) + 8 * (lane / 4); };
    return _mm512_permutex2var_epi64(
        a, _mm512_set_epi64(q(l3) + 1, q(l3), q(l2) + 1, q(l2), q(l1) + 1, q(l1), q(l0) + 1, q(l0)), b);
  }
  static void StoreRuns(const V (&runs)[3], std::uint8_t* pOut) {
    const V first = Lanes(runs[0], runs[1], 0, 4, 1, 5);   // r0.0 r1.0 r0.1 r1.1
    const V second = Lanes(runs[0], runs[1], 2, 6, 5, 5);  // r0.2 r1.2 r1.1 -
    const V third = Lanes(runs[0], runs[1], 3, 7, 7, 7);   // r0.3 r1.3 - -
    _mm512_storeu_si512(pOut, Lanes(first, runs[2], 0, 1, 4, 2));
    _mm512_storeu_si512(pOut + 64, Lanes(second, runs[2], 2, 5, 0, 1));
    _mm512_storeu_si512(pOut + 128, Lanes(runs[2], third, 2, 4, 5, 3));
  }
};

}  // namespace

std::int32_t PlanarRowToBgrAvx512(const std::uint8_t* pY, const std::uint8_t* pU, const std::uint8_t* pV,
                                  std::uint8_t* pBgr, std::int32_t width) {
  return PlanarRows<Avx512>(pY, pU, pV, pBgr, width);
}

std::int32_t SemiPlanarRowToBgrAvx512(const std::uint8_t* pY, const std::uint8_t* pUV, std::uint8_t* pBgr,
                                      std::int32_t width) {
  return SemiPlanarRows<Avx512>(pY, pUV, pBgr, width);
}

std::int32_t Yuy2RowToBgrAvx512(const std::uint8_t* pYuy2, std::uint8_t* pBgr, std::int32_t width) {
  return Yuy2Rows<Avx512>(pYuy2, pBgr, width);
}

#endif
