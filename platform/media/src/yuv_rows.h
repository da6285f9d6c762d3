// Camera rows to blue, green, red: studio-range BT.601 in 16-bit fixed point, rounded, each
// channel clamped to 0 to 255. Two pixels share one chroma pair. Internal to the layer.
#pragma once

#include <qlwin/types.h>

// Pixel x of a row takes luma pY[x] and chroma pU[x / 2], pV[x / 2].
void PlanarRowToBgr(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pBgr, LONG width);

// out[i] = the rounded-up mean of a[i] and b[i].
void AverageRow(const BYTE* a, const BYTE* b, BYTE* out, LONG count);

// Splits count pairs of interleaved bytes into two rows.
void SplitPairs(const BYTE* pPairs, BYTE* pFirst, BYTE* pSecond, LONG count);

// Splits a YUY2 row of width pixels into luma and its chroma pairs.
void SplitYuy2(const BYTE* pYuy2, BYTE* pY, BYTE* pU, BYTE* pV, LONG width);
