// Camera rows to blue, green, red: studio-range BT.601 in 16-bit fixed point, rounded, each
// channel clamped to 0 to 255. Two pixels share one chroma pair. Internal to the layer.
#pragma once

#include <qlwin/types.h>

// Pixel x of a row takes luma pY[x] and chroma pU[x / 2], pV[x / 2].
void PlanarRowToBgr(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pBgr, LONG width);

// The same with the chroma in pairs: pixel x takes U pUV[x / 2 * 2] and V the byte after it.
void SemiPlanarRowToBgr(const BYTE* pY, const BYTE* pUV, BYTE* pBgr, LONG width);

// A packed YUY2 row: each pixel pair is even luma, U, odd luma, V.
void Yuy2RowToBgr(const BYTE* pYuy2, BYTE* pBgr, LONG width);

// out[i] = the rounded-up mean of a[i] and b[i].
void AverageRow(const BYTE* a, const BYTE* b, BYTE* out, LONG count);
