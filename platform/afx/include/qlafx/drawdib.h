// DrawDib: drawing a device-independent bitmap into a device context, stretched to a
// destination rectangle. Only 24-bit uncompressed bitmaps are drawn (rows bottom-up when
// the height is positive, each padded to 4 bytes, bytes blue, green, red).
#pragma once

#include <qlafx/gdi.h>
#include <qlwin/bitmap.h>

struct HDRAWDIB__;
using HDRAWDIB = HDRAWDIB__*;

// Draw with the parameters of the last DrawDibBegin.
constexpr UINT DDF_SAME_DRAW = 0x0008;

// A drawing handle; DrawDibClose frees it.
HDRAWDIB DrawDibOpen();
BOOL DrawDibClose(HDRAWDIB hdd);
// Prepares drawing of bitmaps of this header into hdc; a destination size of -1 by -1
// means the source size. FALSE for a bitmap that cannot be drawn.
BOOL DrawDibBegin(HDRAWDIB hdd, HDC hdc, int dxDst, int dyDst, const BITMAPINFOHEADER* lpbi, int dxSrc, int dySrc,
                  UINT wFlags);
BOOL DrawDibEnd(HDRAWDIB hdd);
// Draws the source rectangle (top-left origin, in the bitmap's pixels) of the bits into the
// destination rectangle of hdc, stretched. FALSE for a bitmap that cannot be drawn or a
// source rectangle outside it.
BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* lpbi,
                 const void* lpBits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT wFlags);
