// Pictures for the suites: RGB24 frames made of four coloured quarters, and the pixels
// of the packed bitmaps the renderer hands out.
#pragma once

#include <qlmedia/video_types.h>

#include <vector>

struct Quarters {
  COLORREF topLeft, topRight, bottomLeft, bottomRight;
};

// An RGB24 frame, rows padded to four bytes, bottom-up unless bTopDown.
inline std::vector<BYTE> QuarterFrame(LONG width, LONG height, const Quarters& q, bool bTopDown = false) {
  const LONG stride = DibRowBytes(width);
  std::vector<BYTE> frame(size_t(stride) * size_t(height), 0);
  for (LONG y = 0; y < height; ++y) {
    BYTE* row = frame.data() + size_t(stride) * size_t(bTopDown ? y : height - 1 - y);
    for (LONG x = 0; x < width; ++x) {
      const bool top = y < height / 2;
      const bool left = x < width / 2;
      const COLORREF c = top ? (left ? q.topLeft : q.topRight) : (left ? q.bottomLeft : q.bottomRight);
      row[x * 3] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
    }
  }
  return frame;
}

inline std::vector<BYTE> SolidFrame(LONG width, LONG height, COLORREF c) {
  return QuarterFrame(width, height, Quarters{c, c, c, c});
}

// The pixel at (x, y), counted from the top, of a packed 32-bit bottom-up bitmap.
inline COLORREF DibPixel(const BYTE* pDib, LONG x, LONG y) {
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(pDib);
  const BYTE* pixel =
      pDib + header->biSize + (size_t(header->biHeight - 1 - y) * size_t(header->biWidth) + size_t(x)) * 4;
  return RGB(pixel[2], pixel[1], pixel[0]);
}
