/*
 * Reads where the first image of a GIF lies on its logical screen by walking the bytes: the
 * 13-byte header, the global colour table if the header flags one, then any extension blocks, up
 * to the first image descriptor.
 */
#include "gif_layout.h"

namespace qlafx {
namespace {

// Little-endian 16-bit value: bytes 0x20, 0x01 give 288.
int word(const BYTE* p) { return p[0] | (p[1] << 8); }

}  // namespace

bool readGifLayout(const BYTE* data, size_t size, GifLayout* layout) {
  if (size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return false;
  const QSize screen(word(data + 6), word(data + 8));
  if (screen.isEmpty() || static_cast<long long>(screen.width()) * screen.height() > kMaxGifPixels) return false;
  size_t at = 13;
  // The table holds 3 << (N + 1) bytes for the low three bits N: N = 7 gives 768.
  if (data[10] & 0x80) at += 3u << ((data[10] & 7) + 1);
  while (at < size) {
    if (data[at] == 0x2C) {
      if (size - at < 10) return false;
      const QRect frame(word(data + at + 1), word(data + at + 3), word(data + at + 5), word(data + at + 7));
      if (frame.isEmpty() || !QRect(QPoint(0, 0), screen).contains(frame)) return false;
      *layout = GifLayout{screen, frame};
      return true;
    }
    // Only extensions may come before the first image: the introducer, the label and
    // a chain of sub-blocks.
    if (data[at] != 0x21 || size - at < 2) return false;
    at += 2;
    while (true) {
      if (at >= size) return false;
      const size_t length = data[at];
      // Each sub-block is a length byte and that many bytes; a zero length ends the chain.
      at += 1 + length;
      if (length == 0) break;
    }
  }
  return false;
}

}  // namespace qlafx
