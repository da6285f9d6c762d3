// Format blocks of uncompressed video: the bitmap header and the video-info header that
// carries it. The layouts are fixed: they travel as raw bytes in media types and files.
#pragma once

#include <qlwin/bitmap.h>
#include <qlwin/types.h>

// Media time in units of 100 ns.
using REFERENCE_TIME = LONGLONG;

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER is 88 bytes");
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48, "bitmap header follows the frame time");
