// The format block of uncompressed video: the video-info header, which carries a
// bitmap header. The layouts are fixed: they travel as raw
// bytes in media types and files.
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
