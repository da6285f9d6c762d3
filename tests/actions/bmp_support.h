// Bitmap files made in memory for the snapshot tests: a header, a colour table and rows
// as the program's own still images and other writers lay them out.
#pragma once

#include <qlwin/bitmap.h>

#include <cstring>
#include <vector>

struct BmpLayout {
  LONG width;
  LONG height;  // negative: rows top-down
  WORD bits;
  std::vector<RGBQUAD> table;
  LONG pelsPerMeter = 0;
};

// The picture's pixel at (x, y) counted from the top, as blue, green, red.
inline void SamplePixel(LONG x, LONG y, BYTE* bgr) {
  bgr[0] = BYTE(x * 7 + y);
  bgr[1] = BYTE(y * 5 + 40);
  bgr[2] = BYTE(x * 3 + y * 2);
}

inline size_t BmpStride(LONG width, WORD bits) { return (size_t(width) * bits + 31) / 32 * 4; }

// A file of the given layout; pixels of 24 and 32 bits come from SamplePixel, indexed ones
// take index (x + y) mod the table size.
inline std::vector<BYTE> MakeBmp(const BmpLayout& layout) {
  const LONG height = layout.height < 0 ? -layout.height : layout.height;
  const size_t stride = BmpStride(layout.width, layout.bits);
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = layout.width;
  info.biHeight = layout.height;
  info.biPlanes = 1;
  info.biBitCount = layout.bits;
  info.biCompression = BI_RGB;
  info.biSizeImage = DWORD(stride * size_t(height));
  info.biXPelsPerMeter = layout.pelsPerMeter;
  info.biYPelsPerMeter = layout.pelsPerMeter;
  info.biClrUsed = DWORD(layout.table.size());
  file.bfType = 0x4D42;
  file.bfOffBits = DWORD(sizeof file + sizeof info + layout.table.size() * sizeof(RGBQUAD));
  file.bfSize = file.bfOffBits + info.biSizeImage;

  std::vector<BYTE> data(file.bfSize, 0);
  std::memcpy(data.data(), &file, sizeof file);
  std::memcpy(data.data() + sizeof file, &info, sizeof info);
  if (!layout.table.empty())
    std::memcpy(data.data() + sizeof file + sizeof info, layout.table.data(), layout.table.size() * sizeof(RGBQUAD));
  for (LONG y = 0; y < height; ++y) {
    BYTE* row = data.data() + file.bfOffBits + stride * size_t(layout.height < 0 ? y : height - 1 - y);
    for (LONG x = 0; x < layout.width; ++x) {
      if (layout.bits >= 24) {
        SamplePixel(x, y, row + size_t(x) * (layout.bits / 8));
        continue;
      }
      const unsigned index = unsigned(x + y) % unsigned(layout.table.size());
      const size_t bit = size_t(x) * layout.bits;
      row[bit / 8] |= BYTE(index << (8 - layout.bits - bit % 8));
    }
  }
  return data;
}
