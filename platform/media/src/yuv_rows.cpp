#include "yuv_rows.h"
#include "target_clones.h"

#include <algorithm>

// Plain loops that the compiler vectorises, built once for AVX2 and once for any x86-64.
// A row goes in stretches: first the chroma terms of every pixel, then its pixels, so that
// each loop alone has a vector form.

namespace {

constexpr int kShift = 16;
constexpr int kRound = 1 << (kShift - 1);
constexpr int kLuma = 76309;    // 1.164383 = 255 / 219
constexpr int kBlueU = 132201;  // 2.017232
constexpr int kGreenU = 25675;  // 0.391762
constexpr int kGreenV = 53279;  // 0.812968
constexpr int kRedV = 104597;   // 1.596027

BYTE Clamp(int value) { return BYTE(std::clamp(value >> kShift, 0, 255)); }

}  // namespace

QL_TARGET_CLONES void PlanarRowToBgr(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pBgr, LONG width) {
  constexpr LONG kStretch = 256;
  // One more than a stretch: the last pair of an odd run fills both of its places.
  int blue[kStretch + 1];
  int green[kStretch + 1];
  int red[kStretch + 1];
  for (LONG start = 0; start < width; start += kStretch) {
    const LONG n = std::min(kStretch, width - start);
    const BYTE* pStretchU = pU + start / 2;
    const BYTE* pStretchV = pV + start / 2;
    for (LONG j = 0; j < (n + 1) / 2; ++j) {
      const int u = pStretchU[j] - 128;
      const int v = pStretchV[j] - 128;
      blue[2 * j] = blue[2 * j + 1] = kBlueU * u + kRound;
      green[2 * j] = green[2 * j + 1] = kRound - kGreenU * u - kGreenV * v;
      red[2 * j] = red[2 * j + 1] = kRedV * v + kRound;
    }
    const BYTE* pStretchY = pY + start;
    BYTE* pOut = pBgr + 3 * start;
    for (LONG i = 0; i < n; ++i) {
      const int luma = kLuma * (pStretchY[i] - 16);
      pOut[3 * i] = Clamp(luma + blue[i]);
      pOut[3 * i + 1] = Clamp(luma + green[i]);
      pOut[3 * i + 2] = Clamp(luma + red[i]);
    }
  }
}

QL_TARGET_CLONES void AverageRow(const BYTE* a, const BYTE* b, BYTE* out, LONG count) {
  for (LONG i = 0; i < count; ++i) out[i] = BYTE((a[i] + b[i] + 1) >> 1);
}

QL_TARGET_CLONES void SplitPairs(const BYTE* pPairs, BYTE* pFirst, BYTE* pSecond, LONG count) {
  for (LONG i = 0; i < count; ++i) {
    pFirst[i] = pPairs[2 * i];
    pSecond[i] = pPairs[2 * i + 1];
  }
}

QL_TARGET_CLONES void SplitYuy2(const BYTE* pYuy2, BYTE* pY, BYTE* pU, BYTE* pV, LONG width) {
  for (LONG i = 0; i < width; ++i) pY[i] = pYuy2[2 * i];
  for (LONG i = 0; i < (width + 1) / 2; ++i) {
    pU[i] = pYuy2[4 * i + 1];
    pV[i] = pYuy2[4 * i + 3];
  }
}
