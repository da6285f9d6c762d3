// Skin images made by the tests: 24-bit BMP files and in-memory bitmaps, and reading
// pixels back.
#pragma once

#include <qlafx/cdc.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using PixelFunction = std::function<COLORREF(int x, int y)>;

// A bottom-up 24-bit BMP file.
inline void WriteBmp(const std::string& path, int width, int height, const PixelFunction& pixel) {
  // Each row is padded to a multiple of four bytes: width 6 needs 18 bytes and gets a stride of
  // 20.
  const int stride = (width * 3 + 3) & ~3;
  const DWORD imageSize = static_cast<DWORD>(stride * height);
  // 54 bytes are the 14-byte file header plus the 40-byte info header. The zero fill leaves
  // compression and the remaining header fields at 0.
  std::vector<BYTE> file(54 + imageSize, 0);
  auto put16 = [&](size_t at, unsigned v) {
    file[at] = BYTE(v);
    file[at + 1] = BYTE(v >> 8);
  };
  auto put32 = [&](size_t at, unsigned v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  file[0] = 'B';
  file[1] = 'M';
  // Fields are little-endian: file size at 2, pixel data offset at 10, header size at 14, width at
  // 18, height at 22, planes at 26, bits per pixel at 28 and image size at 34. A positive height
  // marks the rows as bottom-up.
  put32(2, static_cast<unsigned>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<unsigned>(width));
  put32(22, static_cast<unsigned>(height));
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const COLORREF c = pixel(x, y);
      // Row y is stored at height - 1 - y, and each pixel as blue, green, red.
      BYTE* p = &file[54 + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

// A 32-bit bitmap filled pixel by pixel.
inline void MakeBitmap(CBitmap* bitmap, int width, int height, const PixelFunction& pixel) {
  bitmap->CreateBitmap(width, height, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // The bitmap is selected into a memory DC so SetPixel can draw on it. The old object goes back
  // before DeleteDC, which releases the bitmap again.
  HGDIOBJ old = SelectObject(dc, *bitmap);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(dc, x, y, pixel(x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Reads pixels of a bitmap.
class PixelReader {
 public:
  // m_dc is declared before m_old, so it is created before the bitmap is selected into it.
  explicit PixelReader(HBITMAP bitmap) : m_dc(CreateCompatibleDC(nullptr)), m_old(SelectObject(m_dc, bitmap)) {}
  ~PixelReader() {
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  COLORREF operator()(int x, int y) const { return GetPixel(m_dc, x, y); }

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// A temporary folder removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  std::string path;
};
