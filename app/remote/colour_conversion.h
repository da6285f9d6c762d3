// The colour conversions of the remote stream on fixed-point tables (ITU-R BT.601,
// studio range): 3-byte pixels to planar YUV 4:2:0 on the server, and decoded planes back
// to 3-byte pixels on the viewer.
//
// Byte 0 of a pixel takes the red weights and byte 2 the blue ones, and rows are taken in
// memory order, at both ends. A bottom-up BGR frame therefore travels upside down with
// red and blue exchanged, and the viewer, which draws its output as a bottom-up BGR
// bitmap, shows it upright in true colours.
#pragma once

#include <qlwin/types.h>

// The RGB-to-YUV tables: T(f)[i] = i x 256 x f truncated toward zero, where f is held as a
// 32-bit float and the product is formed exactly (in double precision, which holds it).
enum RGB_TO_YUV_TABLE {
  RGB_TO_YUV_Y_RED,    // f = 65.481
  RGB_TO_YUV_Y_GREEN,  // f = 128.553
  RGB_TO_YUV_Y_BLUE,   // f = 24.966
  RGB_TO_YUV_U_RED,    // f = 37.797, subtracted
  RGB_TO_YUV_U_GREEN,  // f = 74.203, subtracted
  RGB_TO_YUV_V_GREEN,  // f = 93.786, subtracted
  RGB_TO_YUV_V_BLUE,   // f = 18.214, subtracted
  RGB_TO_YUV_UV_112,   // f = 112: the blue term of U and the red term of V
  RGB_TO_YUV_TABLE_COUNT
};
extern const float g_RgbToYuvFactors[RGB_TO_YUV_TABLE_COUNT];
extern LONG g_RgbToYuvTables[RGB_TO_YUV_TABLE_COUNT][256];

// Fills the RGB-to-YUV tables; called once before the first frame is converted.
void BuildRgbToYuvTables();

// Converts a w x h frame of 3-byte pixels (rows packed) into a YUV frame of 32-bit
// samples: the Y plane (w x h), then the U and the V plane ((w/2) x (h/2) each), each
// chroma sample the integer mean of its 2 x 2 block. FALSE, with the YUV frame untouched,
// when w or h is not positive and even.
BOOL RgbToYuv420(int w, int h, const BYTE* pRgb, DWORD* pYuv);

// The YUV-to-RGB tables: the BT.601 coefficients scaled by 65536, and the clip table,
// indexed by a shifted value plus 384 (-384 to 639).
extern LONG g_YuvToRgbLuma[256];    // 76309 x (i - 16)
extern LONG g_YuvToRgbRedV[256];    // 104597 x (i - 128)
extern LONG g_YuvToRgbGreenV[256];  // 53279 x (i - 128), subtracted
extern LONG g_YuvToRgbGreenU[256];  // 25675 x (i - 128), subtracted
extern LONG g_YuvToRgbBlueU[256];   // 132201 x (i - 128)
constexpr int YUV_TO_RGB_CLIP_OFFSET = 384;
extern BYTE g_YuvToRgbClip[1024];

// Fills the YUV-to-RGB tables and the clip table.
void BuildYuvToRgbTables();

// Converts decoded planes (Y w x h, U and V (w/2) x (h/2), 8-bit samples, rows packed;
// w and h even) into w x h x 3 bytes: red, green and blue at a pixel's bytes 0, 1 and 2.
void Yuv420ToRgb24(const BYTE* pY, const BYTE* pU, const BYTE* pV, BYTE* pRgb, int w, int h);
