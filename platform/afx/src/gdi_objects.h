// The objects behind the drawing handles. Internal to the layer.
#pragma once

#include <qlafx/gdi.h>

#include <QFont>
#include <QRegion>

#include <cstdint>
#include <vector>

namespace qlafx {

// A bitmap: 32 bits a pixel laid out as blue, green, red and a fourth byte (the
// device-independent layout), or 1 bit a pixel kept as one word a pixel that is
// either 0 (black) or 0x00FFFFFF (white). Device-independent sections keep their rows
// bottom-up, as their callers read the bits directly. Drawing stores the fourth byte as
// 0, or as 0xFF in a window's image, whose rows then go to the screen as they are.
class Bitmap : public HBITMAP__ {
 public:
  Bitmap(int width, int height, int bitsPerPixel, bool bottomUp, bool windowImage = false);

  int width() const { return m_width; }
  int height() const { return m_height; }
  int bitsPerPixel() const { return m_bitsPerPixel; }
  bool monochrome() const { return m_bitsPerPixel == 1; }
  bool bottomUp() const { return m_bottomUp; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  // Row y counted from the image's top.
  std::uint32_t* row(int y) { return m_pixels.data() + memoryRow(y) * static_cast<size_t>(m_width); }
  const std::uint32_t* row(int y) const { return m_pixels.data() + memoryRow(y) * static_cast<size_t>(m_width); }
  std::uint32_t* bits() { return m_pixels.data(); }

  // Pixel as 0x00RRGGBB (the fourth byte cleared), and stored from a COLORREF with
  // the mono mapping applied.
  std::uint32_t pixel(int x, int y) const { return row(y)[x] & 0x00FFFFFF; }
  void setPixel(int x, int y, COLORREF colour);
  std::uint32_t storedValue(COLORREF colour) const;
  // What drawing stores in the fourth byte, in place.
  std::uint32_t fourthByte() const { return m_fourthByte; }

  bool selected = false;  // a bitmap is selected into one memory context at a time

 private:
  size_t memoryRow(int y) const { return static_cast<size_t>(m_bottomUp ? m_height - 1 - y : y); }

  int m_width;
  int m_height;
  int m_bitsPerPixel;
  bool m_bottomUp;
  std::uint32_t m_fourthByte;
  std::vector<std::uint32_t> m_pixels;
};

class Brush : public HBRUSH__ {
 public:
  explicit Brush(COLORREF colour, bool hollow = false) : colour(colour), hollow(hollow) {}
  COLORREF colour;
  bool hollow;
};

class Pen : public HPEN__ {
 public:
  Pen(int style, int width, COLORREF colour) : style(style), width(width), colour(colour) {}
  int style;
  int width;
  COLORREF colour;
};

class Font : public HFONT__ {
 public:
  explicit Font(const LOGFONT& logFont);
  LOGFONT logFont;
  QFont font;
};

class Region : public HRGN__ {
 public:
  explicit Region(QRegion area = QRegion()) : area(std::move(area)) {}
  QRegion area;
};

class Palette : public HPALETTE__ {};

// Every live object; handles are checked against it before use.
void registerObject(HGDIOBJ object);
bool isLiveObject(HGDIOBJ object);
template <typename T>
T* liveObject(HGDIOBJ object) {
  return isLiveObject(object) ? dynamic_cast<T*>(object) : nullptr;
}

// 0x00RRGGBB pixel words and COLORREF (0x00BBGGRR) values.
inline std::uint32_t pixelFromColour(COLORREF c) {
  return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF colourFromPixel(std::uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

// Makes the application object when the program has not (fonts need it).
void ensureApplication();

// Converts a LOGFONT height to a font for the screen.
QFont fontFromLogFont(const LOGFONT& logFont);
Font* defaultGuiFont();

}  // namespace qlafx
