// The ways RgbToYuv420 can run: table look-ups, or integer vector code on processors that
// have it. Every path gives the same samples as the tables.
#pragma once

#include "remote/colour_conversion.h"

// A table split for integer vector code: T[i] = i x nWhole + ((i x nFraction) >> 16),
// exactly, since 256 x f has at most 16 bits after the binary point.
struct RGB_TO_YUV_SPLIT {
  LONG nWhole;
  WORD nFraction;
};
extern RGB_TO_YUV_SPLIT g_RgbToYuvSplits[RGB_TO_YUV_TABLE_COUNT];

// One block row: two source rows in, two Y rows and one row each of U and V out.
struct RGB_TO_YUV_ROWS {
  const BYTE* pRgb0;
  const BYTE* pRgb1;
  DWORD* pY0;
  DWORD* pY1;
  DWORD* pU;
  DWORD* pV;
};

// The block row that starts at source row `row` (even) of a w x h frame.
inline RGB_TO_YUV_ROWS BlockRow(int w, int h, const BYTE* pRgb, DWORD* pYuv, int row) {
  const size_t width = static_cast<size_t>(w);
  const size_t first = static_cast<size_t>(row) * width;
  DWORD* const pU = pYuv + width * static_cast<size_t>(h);
  DWORD* const pV = pU + width * static_cast<size_t>(h) / 4;
  return {pRgb + 3 * first, pRgb + 3 * (first + width), pYuv + first, pYuv + first + width, pU + first / 4,
          pV + first / 4};
}

enum class RgbToYuvPath { Scalar, Avx2, Avx512 };

// Whether this processor runs the path.
bool IsRgbToYuvPathSupported(RgbToYuvPath path);

// RgbToYuv420 on one path; FALSE also when the processor lacks it.
BOOL RgbToYuv420On(RgbToYuvPath path, int w, int h, const BYTE* pRgb, DWORD* pYuv);

// The vector kernels convert the leading columns of every block row of a frame (w and h
// even and positive) in steps of 16 and return how many columns they did; the table code
// does the rest.
int RgbToYuvColumnsAvx2(int w, int h, const BYTE* pRgb, DWORD* pYuv);
int RgbToYuvColumnsAvx512(int w, int h, const BYTE* pRgb, DWORD* pYuv);
