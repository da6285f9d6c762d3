// CxImage: the imaging kit's picture, in the one use the program makes of it: a BMP file
// read into memory and written out again as a JPEG file.
//
// The reader takes uncompressed bitmaps of 1, 4, 8 (with their colour table), 24 and 32
// bits a pixel, rows bottom-up or top-down. The writer makes a baseline JPEG at quality
// 90 whose density is the bitmap's resolution.
#pragma once

#include <qlwin/types.h>

#include <vector>

constexpr DWORD CXIMAGE_FORMAT_BMP = 1;
constexpr DWORD CXIMAGE_FORMAT_JPG = 3;

class CxImage {
 public:
  // The quality of every JPEG the kit writes.
  static constexpr int kJpegQuality = 90;

  // Reads a file (a path written with '\' or '/'). false, leaving no picture, when it is
  // missing or unreadable or no picture of that type.
  bool Load(const char* fileName, DWORD imageType);
  // The same from bytes in memory.
  bool Decode(const BYTE* pData, size_t cbData, DWORD imageType);
  // Writes the picture to a new file, replacing one of that name. false without a picture,
  // for another type, or when the file cannot be written whole (errno then says why); no
  // file is left then.
  bool Save(const char* fileName, DWORD imageType) const;

  bool IsValid() const { return m_width > 0; }
  LONG GetWidth() const { return m_width; }
  LONG GetHeight() const { return m_height; }
  // Top-down rows of 3 bytes a pixel, blue first.
  const std::vector<BYTE>& GetBgr() const { return m_bgr; }

 private:
  bool DecodeBmp(const BYTE* pData, size_t cbData);

  std::vector<BYTE> m_bgr;
  LONG m_width = 0;
  LONG m_height = 0;
  LONG m_xPelsPerMeter = 0;
  LONG m_yPelsPerMeter = 0;
};
