// Bitmaps: device-dependent (compatible, monochrome) and 32-bit bottom-up sections.
#include "device_context.h"

namespace qlafx {

// Negative sizes become zero, so a width of -3 gives an empty bitmap. Every pixel starts as the
// fourth-byte value: a window image starts with its top byte 0xFF and its colour bytes zero, any
// other bitmap starts all zero.
Bitmap::Bitmap(int width, int height, int bitsPerPixel, bool bottomUp, bool windowImage)
    : m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_bitsPerPixel(bitsPerPixel),
      m_bottomUp(bottomUp),
      m_fourthByte(windowImage ? 0xFF000000u : 0u),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), m_fourthByte) {}

// Colour bitmaps store pixelFromColour's value with the fourth byte added. Monochrome bitmaps
// store only two values: zero or 0x00FFFFFF.
std::uint32_t Bitmap::storedValue(COLORREF colour) const {
  if (!monochrome()) return pixelFromColour(colour) | m_fourthByte;
  // The nearer of black and white.
  const int sum = GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
  // The channel sum runs from 0 to 765, and 383 is the first sum past half. For example
  // RGB(128,128,127) sums to 383 and becomes white, while RGB(127,127,128) sums to 382 and becomes
  // black.
  return sum >= 383 ? 0x00FFFFFFu : 0u;
}

void Bitmap::setPixel(int x, int y, COLORREF colour) { row(y)[x] = storedValue(colour); }

}  // namespace qlafx

using qlafx::Bitmap;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // Only one plane at 1 or 32 bits per pixel is accepted; any other shape returns NULL.
  if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
  auto* bitmap = new Bitmap(width, height, static_cast<int>(bitsPerPixel), false);
  if (bits) {
    const auto* bytes = static_cast<const BYTE*>(bits);
    if (bitsPerPixel == 32) {
      for (int y = 0; y < height; ++y) {
        std::memcpy(bitmap->row(y), bytes + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
        // Rows are copied top-down, and the top byte of each pixel is cleared, so any alpha the
        // caller supplied is dropped.
        for (int x = 0; x < width; ++x) bitmap->row(y)[x] &= 0x00FFFFFF;
      }
    } else {
      // Each monochrome row is padded to a 16-bit word. Width 16 gives 2 bytes per row, width 17
      // gives 4, and width 20 gives 4.
      const size_t stride = ((static_cast<size_t>(width) + 15) / 16) * 2;  // word-aligned rows
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // The high bit of each byte is the leftmost pixel, so x = 9 reads bit 6 of the row's
          // second byte.
          const bool set = (bytes[y * stride + x / 8] >> (7 - x % 8)) & 1;
          bitmap->row(y)[x] = set ? 0x00FFFFFFu : 0u;
        }
    }
  }
  qlafx::registerObject(bitmap);
  return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  // Unlike CreateBitmap, a zero width or height is allowed here and gives an empty bitmap.
  if (!qlafx::isLiveDC(dc) || width < 0 || height < 0) return nullptr;
  // A memory context makes bitmaps like the one selected into it (monochrome for a
  // fresh context); every other context is a true-colour one.
  int bits = 32;
  if (dc->kind == HDC__::Kind::Memory && dc->selectedBitmap) bits = dc->selectedBitmap->bitsPerPixel();
  auto* bitmap = new Bitmap(width, height, bits, false);
  qlafx::registerObject(bitmap);
  return bitmap;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // The out pointer is cleared first, so every failure leaves it NULL.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biWidth <= 0 || h.biHeight == 0)
    return nullptr;
  // As in DIB headers, a positive height means bottom-up rows and a negative one means top-down
  // rows.
  const bool bottomUp = h.biHeight > 0;
  const LONG height = bottomUp ? h.biHeight : -h.biHeight;
  // The product is taken in long long, so it cannot overflow. Requests above 2^28 pixels (1 GiB at
  // 4 bytes each) are refused.
  if (static_cast<long long>(h.biWidth) * height > (1LL << 28)) return nullptr;
  auto* bitmap = new Bitmap(h.biWidth, height, 32, bottomUp);
  // The caller writes pixels straight through this pointer into the bitmap's own storage.
  if (bits) *bits = bitmap->bits();
  qlafx::registerObject(bitmap);
  return bitmap;
}
