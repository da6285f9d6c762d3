#include "yuv_rows.h"

#include "yuv_rows_wide.h"

#include <algorithm>

// Each row kernel has vector forms chosen at run time (AVX-512 where the machine has its
// byte and word instructions, else AVX2) and a plain form, which serves other machines and
// the last pixels of a row. All give the same bytes.

namespace {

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

}  // namespace

// How much of a row the widest vector form the machine has converts; none on other machines.
#if defined(__x86_64__)
#define QL_WIDE(wide512, wide256) \
  (__builtin_cpu_supports("avx512bw") ? (wide512) : __builtin_cpu_supports("avx2") ? (wide256) : 0)
#else
#define QL_WIDE(wide512, wide256) 0
#endif

void PlanarRowToBgr(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pBgr, LONG width) {
  const LONG done = QL_WIDE(PlanarRowToBgrAvx512(pY, pU, pV, pBgr, width), PlanarRowToBgrAvx2(pY, pU, pV, pBgr, width));
  RowToBgrPlain<1, 1>(pY + done, pU + done / 2, pV + done / 2, pBgr + 3 * done, width - done);
}

void SemiPlanarRowToBgr(const BYTE* pY, const BYTE* pUV, BYTE* pBgr, LONG width) {
  const LONG done =
      QL_WIDE(SemiPlanarRowToBgrAvx512(pY, pUV, pBgr, width), SemiPlanarRowToBgrAvx2(pY, pUV, pBgr, width));
  RowToBgrPlain<1, 2>(pY + done, pUV + done, pUV + done + 1, pBgr + 3 * done, width - done);
}

void Yuy2RowToBgr(const BYTE* pYuy2, BYTE* pBgr, LONG width) {
  const LONG done = QL_WIDE(Yuy2RowToBgrAvx512(pYuy2, pBgr, width), Yuy2RowToBgrAvx2(pYuy2, pBgr, width));
  const BYTE* const pRest = pYuy2 + 2 * done;
  RowToBgrPlain<2, 4>(pRest, pRest + 1, pRest + 3, pBgr + 3 * done, width - done);
}

// The mean is memory-bound: AVX2 serves every machine that has it.
void AverageRow(const BYTE* a, const BYTE* b, BYTE* out, LONG count) {
  const LONG done = QL_WIDE(AverageRowAvx2(a, b, out, count), AverageRowAvx2(a, b, out, count));
  for (LONG i = done; i < count; ++i) out[i] = BYTE((a[i] + b[i] + 1) >> 1);
}
