#include "yuv_rows.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>
#endif

// The pixel loop has an AVX2 form chosen at run time and a plain form, which serves other
// machines and the last pixels of a row. Both give the same bytes.

namespace {

constexpr int kShift = 16;
constexpr int kRound = 1 << (kShift - 1);
constexpr int kLuma = 76309;    // 1.164383 = 255 / 219
constexpr int kBlueU = 132201;  // 2.017232
constexpr int kGreenU = 25675;  // 0.391762
constexpr int kGreenV = 53279;  // 0.812968
constexpr int kRedV = 104597;   // 1.596027

BYTE Clamp(int value) { return BYTE(std::clamp(value >> kShift, 0, 255)); }

// A row goes in stretches: first the chroma terms of every pixel, then its pixels, so that
// each loop alone has a vector form. Pixel x takes luma pY[kLumaStep * x] and chroma
// pU[kChromaStep * (x / 2)], pV[kChromaStep * (x / 2)], which serves planar rows, paired
// chroma and packed YUY2 alike.
template <int kLumaStep, int kChromaStep>
void RowToBgrPlain(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pBgr, LONG width) {
  constexpr LONG kStretch = 256;
  // One more than a stretch: the last pair of an odd run fills both of its places.
  int blue[kStretch + 1];
  int green[kStretch + 1];
  int red[kStretch + 1];
  for (LONG start = 0; start < width; start += kStretch) {
    const LONG n = std::min(kStretch, width - start);
    const BYTE* pStretchU = pU + kChromaStep * (start / 2);
    const BYTE* pStretchV = pV + kChromaStep * (start / 2);
    for (LONG j = 0; j < (n + 1) / 2; ++j) {
      const int u = pStretchU[kChromaStep * j] - 128;
      const int v = pStretchV[kChromaStep * j] - 128;
      blue[2 * j] = blue[2 * j + 1] = kBlueU * u + kRound;
      green[2 * j] = green[2 * j + 1] = kRound - kGreenU * u - kGreenV * v;
      red[2 * j] = red[2 * j + 1] = kRedV * v + kRound;
    }
    const BYTE* pStretchY = pY + kLumaStep * start;
    BYTE* pOut = pBgr + 3 * start;
    for (LONG i = 0; i < n; ++i) {
      const int luma = kLuma * (pStretchY[kLumaStep * i] - 16);
      pOut[3 * i] = Clamp(luma + blue[i]);
      pOut[3 * i + 1] = Clamp(luma + green[i]);
      pOut[3 * i + 2] = Clamp(luma + red[i]);
    }
  }
}

#if defined(__x86_64__)

// The same sums in 16-bit lanes, exactly. Each channel is floor((L + C) / 65536) with luma
// term L = kLuma * y' and chroma term C (rounding included). Split each into 65536 * high +
// low with low in [0, 65535]; the channel is then high(L) + high(C) + 1 when low(L) + low(C)
// carries, that is when low(L) > 65535 - low(C) unsigned. Constants past 16 bits are split
// into whole multiples of 65536, which only add to the high part.
constexpr int kLumaRest = kLuma - 65536;       // 10773
constexpr int kBlueRest = kBlueU - 2 * 65536;  // 1129
constexpr int kRedRest = kRedV - 2 * 65536;    // -26475
constexpr int kGreenVRest = 65536 - kGreenV;   // 12257: -kGreenV = -65536 + 12257

// The high part and the unsigned-compare form of 65535 - low of one chroma term, per chroma
// sample.
struct ChromaTerm {
  __m256i high;
  __m256i limit;
};

// For S = 2 * 65536 * c + a * c: floor((S + 32768) / 65536), and ~(S mod 65536) (which,
// flipped into signed order, is 65535 - low(S + 32768)). The rounding carries when bit 15 of
// the low part is set.
__attribute__((target("avx2"))) ChromaTerm SingleTerm(__m256i c, int a) {
  const __m256i factor = _mm256_set1_epi16(short(a));
  const __m256i low = _mm256_mullo_epi16(c, factor);
  const __m256i high = _mm256_add_epi16(_mm256_mulhi_epi16(c, factor), _mm256_srli_epi16(low, 15));
  return {_mm256_add_epi16(high, _mm256_add_epi16(c, c)), _mm256_xor_si256(low, _mm256_set1_epi32(-1))};
}

// The same for S = a * u + b * v, whose high part takes 32-bit sums.
__attribute__((target("avx2"))) ChromaTerm PairTerm(__m256i uvFirst, __m256i uvSecond, __m256i u, __m256i v, int a,
                                                    int b) {
  const __m256i pair = _mm256_set1_epi32(int((unsigned(b) << 16) | (unsigned(a) & 0xFFFF)));
  const __m256i round = _mm256_set1_epi32(kRound);
  const __m256i first = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(uvFirst, pair), round), kShift);
  const __m256i second = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(uvSecond, pair), round), kShift);
  const __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(u, _mm256_set1_epi16(short(a))),
                                       _mm256_mullo_epi16(v, _mm256_set1_epi16(short(b))));
  return {_mm256_packs_epi32(first, second), _mm256_xor_si256(low, _mm256_set1_epi32(-1))};
}

// One channel of 32 pixels: the even pixels (which own the chroma samples) in the first
// vector, the odd in the second. Each 128-bit lane comes out as 8 even then 8 odd pixels.
__attribute__((target("avx2"))) __m256i ChannelBytes(const __m256i (&lumaHigh)[2], const __m256i (&lumaLow)[2],
                                                     const ChromaTerm& term) {
  __m256i parity[2];
  for (int half = 0; half < 2; ++half) {
    parity[half] =
        _mm256_sub_epi16(_mm256_add_epi16(lumaHigh[half], term.high), _mm256_cmpgt_epi16(lumaLow[half], term.limit));
  }
  return _mm256_packus_epi16(parity[0], parity[1]);
}

// Byte shuffles that place 16 bytes of one channel (pixels 0, 2, ..., 14, then 1, 3, ..., 15)
// into each of three 16-byte runs of blue, green, red triples.
constexpr std::array<std::array<char, 32>, 9> InterleaveMasks() {
  std::array<std::array<char, 32>, 9> masks{};
  for (int channel = 0; channel < 3; ++channel) {
    for (int run = 0; run < 3; ++run) {
      for (int i = 0; i < 32; ++i) {
        const int k = 16 * run + i % 16;
        const int pixel = k / 3;
        masks[size_t(3 * channel + run)][size_t(i)] = char(k % 3 == channel ? pixel / 2 + pixel % 2 * 8 : 0x80);
      }
    }
  }
  return masks;
}
constexpr std::array<std::array<char, 32>, 9> kInterleave = InterleaveMasks();

__attribute__((target("avx2"))) __m256i Run(const __m256i (&channels)[3], int run) {
  __m256i out = _mm256_setzero_si256();
  for (int channel = 0; channel < 3; ++channel) {
    const __m256i mask =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kInterleave[size_t(3 * channel + run)].data()));
    out = _mm256_or_si256(out, _mm256_shuffle_epi8(channels[channel], mask));
  }
  return out;
}

// One block of 32 pixels into 96 bytes at pOut. The words of each 128-bit lane belong to 16
// pixels in order: chroma sample i of the lane (u and v, not yet less 128) to its pixels
// 2i and 2i + 1, whose luma words are word i of evenLuma and of oddLuma.
__attribute__((target("avx2"), always_inline)) inline void BlockToBgr(__m256i evenLuma, __m256i oddLuma, __m256i uWords,
                                                                      __m256i vWords, BYTE* pOut) {
  const __m256i chromaBias = _mm256_set1_epi16(128);
  const __m256i lumaBias = _mm256_set1_epi16(16);
  const __m256i lumaRest = _mm256_set1_epi16(short(kLumaRest));
  const __m256i signFlip = _mm256_set1_epi16(short(0x8000));
  const __m256i u = _mm256_sub_epi16(uWords, chromaBias);
  const __m256i v = _mm256_sub_epi16(vWords, chromaBias);
  const ChromaTerm blue = SingleTerm(u, kBlueRest);
  ChromaTerm green = PairTerm(_mm256_unpacklo_epi16(u, v), _mm256_unpackhi_epi16(u, v), u, v, -kGreenU, kGreenVRest);
  green.high = _mm256_sub_epi16(green.high, v);
  const ChromaTerm red = SingleTerm(v, kRedRest);

  const __m256i lumaWords[2] = {evenLuma, oddLuma};
  __m256i lumaHigh[2];
  __m256i lumaLow[2];
  for (int half = 0; half < 2; ++half) {
    const __m256i y = _mm256_sub_epi16(lumaWords[half], lumaBias);
    lumaHigh[half] = _mm256_add_epi16(y, _mm256_mulhi_epi16(y, lumaRest));
    lumaLow[half] = _mm256_xor_si256(_mm256_mullo_epi16(y, lumaRest), signFlip);
  }
  const __m256i channels[3] = {ChannelBytes(lumaHigh, lumaLow, blue), ChannelBytes(lumaHigh, lumaLow, green),
                               ChannelBytes(lumaHigh, lumaLow, red)};
  const __m256i runs[3] = {Run(channels, 0), Run(channels, 1), Run(channels, 2)};
  // Each lane holds 48 bytes of output: pixels 0-15 in the first, 16-31 in the second.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut), _mm256_permute2x128_si256(runs[0], runs[1], 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut + 32), _mm256_permute2x128_si256(runs[2], runs[0], 0x30));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut + 64), _mm256_permute2x128_si256(runs[1], runs[2], 0x31));
}

// The kernels below convert whole blocks of 32 pixels and return how many pixels they did.

__attribute__((target("avx2"))) LONG PlanarRowToBgrAvx2(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pBgr,
                                                        LONG width) {
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  LONG x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i u = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pU + x / 2)));
    const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pV + x / 2)));
    const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pY + x));
    BlockToBgr(_mm256_and_si256(luma, lowBytes), _mm256_srli_epi16(luma, 8), u, v, pBgr + 3 * x);
  }
  return x;
}

// Chroma pairs are words of U in the low byte and V in the high one, the same order as the
// luma words.
__attribute__((target("avx2"))) LONG SemiPlanarRowToBgrAvx2(const BYTE* pY, const BYTE* pUV, BYTE* pBgr, LONG width) {
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  LONG x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pUV + x));
    const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pY + x));
    BlockToBgr(_mm256_and_si256(luma, lowBytes), _mm256_srli_epi16(luma, 8), _mm256_and_si256(pairs, lowBytes),
               _mm256_srli_epi16(pairs, 8), pBgr + 3 * x);
  }
  return x;
}

// 16 bytes from each address, the first into the low lane.
__attribute__((target("avx2"), always_inline)) inline __m256i LoadLanes(const BYTE* pLow, const BYTE* pHigh) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pLow))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(pHigh)), 1);
}

// Each 32-bit group of YUY2 is one pixel pair: even luma, U, odd luma, V. The block's first
// 8 and third 8 pixels go into one vector, the second and fourth into the other, so that
// packing the groups' halves puts each lane's 16 pixels in order.
__attribute__((target("avx2"))) LONG Yuy2RowToBgrAvx2(const BYTE* pYuy2, BYTE* pBgr, LONG width) {
  const __m256i lowBytes = _mm256_set1_epi16(0xFF);
  const __m256i lowWords = _mm256_set1_epi32(0xFFFF);
  LONG x = 0;
  for (; x + 32 <= width; x += 32) {
    const BYTE* const pBlock = pYuy2 + 2 * x;
    const __m256i first = LoadLanes(pBlock, pBlock + 32);
    const __m256i second = LoadLanes(pBlock + 16, pBlock + 48);
    // Words of even luma and U, then of odd luma and V.
    const __m256i evenU = _mm256_packus_epi32(_mm256_and_si256(first, lowWords), _mm256_and_si256(second, lowWords));
    const __m256i oddV = _mm256_packus_epi32(_mm256_srli_epi32(first, 16), _mm256_srli_epi32(second, 16));
    BlockToBgr(_mm256_and_si256(evenU, lowBytes), _mm256_and_si256(oddV, lowBytes), _mm256_srli_epi16(evenU, 8),
               _mm256_srli_epi16(oddV, 8), pBgr + 3 * x);
  }
  return x;
}

__attribute__((target("avx2"))) LONG AverageRowAvx2(const BYTE* a, const BYTE* b, BYTE* out, LONG count) {
  LONG i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_avg_epu8(first, second));
  }
  return i;
}

#endif

}  // namespace

// Each kernel's AVX2 form, when the machine has it, does whole blocks; the plain form the rest.
#if defined(__x86_64__)
#define QL_WIDE(call) (__builtin_cpu_supports("avx2") ? (call) : 0)
#else
#define QL_WIDE(call) 0
#endif

void PlanarRowToBgr(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pBgr, LONG width) {
  const LONG done = QL_WIDE(PlanarRowToBgrAvx2(pY, pU, pV, pBgr, width));
  RowToBgrPlain<1, 1>(pY + done, pU + done / 2, pV + done / 2, pBgr + 3 * done, width - done);
}

void SemiPlanarRowToBgr(const BYTE* pY, const BYTE* pUV, BYTE* pBgr, LONG width) {
  const LONG done = QL_WIDE(SemiPlanarRowToBgrAvx2(pY, pUV, pBgr, width));
  RowToBgrPlain<1, 2>(pY + done, pUV + done, pUV + done + 1, pBgr + 3 * done, width - done);
}

void Yuy2RowToBgr(const BYTE* pYuy2, BYTE* pBgr, LONG width) {
  const LONG done = QL_WIDE(Yuy2RowToBgrAvx2(pYuy2, pBgr, width));
  const BYTE* const pRest = pYuy2 + 2 * done;
  RowToBgrPlain<2, 4>(pRest, pRest + 1, pRest + 3, pBgr + 3 * done, width - done);
}

void AverageRow(const BYTE* a, const BYTE* b, BYTE* out, LONG count) {
  for (LONG i = QL_WIDE(AverageRowAvx2(a, b, out, count)); i < count; ++i) out[i] = BYTE((a[i] + b[i] + 1) >> 1);
}
