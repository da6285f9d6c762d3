// GIF files made by the tests, block by block: header with a global colour table,
// graphic control, comment, application and plain text extensions, images (plain or
// interlaced, with or without a local table) and the trailer. Pixel data is LZW-coded
// with a clear code often enough that the code width never grows.
#pragma once

#include <qlwin/types.h>

#include <algorithm>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

inline void PutWord(Bytes& to, int value) {
  to.push_back(static_cast<BYTE>(value & 0xFF));
  to.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
}

// Size bits of a colour table of at least count entries (2 to 256).
inline int TableBits(size_t count) {
  int bits = 1;
  while ((1u << bits) < count) ++bits;
  return bits;
}

inline void PutTable(Bytes& to, const std::vector<COLORREF>& colours, int bits) {
  for (size_t i = 0; i < (1u << bits); ++i) {
    const COLORREF c = i < colours.size() ? colours[i] : 0;
    to.push_back(GetRValue(c));
    to.push_back(GetGValue(c));
    to.push_back(GetBValue(c));
  }
}

// Signature, logical screen and global colour table (none when colours is empty).
inline Bytes GifHeader(int width, int height, const std::vector<COLORREF>& colours, const char* version = "89a") {
  Bytes out{'G', 'I', 'F', static_cast<BYTE>(version[0]), static_cast<BYTE>(version[1]), static_cast<BYTE>(version[2])};
  PutWord(out, width);
  PutWord(out, height);
  const int bits = colours.empty() ? 0 : TableBits(colours.size());
  out.push_back(colours.empty() ? 0 : static_cast<BYTE>(0x80 | (bits - 1)));
  out.push_back(0);  // background colour
  out.push_back(0);  // aspect
  if (!colours.empty()) PutTable(out, colours, bits);
  return out;
}

inline Bytes SubBlocks(const Bytes& data) {
  Bytes out;
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<BYTE>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

inline Bytes ControlBlock(int delayCs, int dispose, int transparentIndex = -1) {
  Bytes out{0x21, 0xF9, 4};
  out.push_back(static_cast<BYTE>((dispose << 2) | (transparentIndex >= 0 ? 1 : 0)));
  PutWord(out, delayCs);
  out.push_back(static_cast<BYTE>(transparentIndex >= 0 ? transparentIndex : 0));
  out.push_back(0);
  return out;
}

inline Bytes CommentBlock(const std::string& text) {
  Bytes out{0x21, 0xFE};
  Append(out, SubBlocks(Bytes(text.begin(), text.end())));
  return out;
}

inline Bytes LoopBlock() {
  Bytes out{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  Append(out, SubBlocks(Bytes{1, 0, 0}));
  return out;
}

inline Bytes PlainTextBlock(const std::string& text) {
  Bytes out{0x21, 0x01, 12};
  for (int i = 0; i < 12; ++i) out.push_back(0);
  Append(out, SubBlocks(Bytes(text.begin(), text.end())));
  return out;
}

// LZW codes of the indexes, each a literal: a clear code starts every run short
// enough that the decoder's code width stays at its first value.
inline Bytes LzwData(const Bytes& indexes, int codeBits) {
  const int clear = 1 << codeBits;
  const int width = codeBits + 1;
  const size_t run = static_cast<size_t>(std::max(1, clear - 3));
  Bytes out;
  unsigned long long bits = 0;
  int count = 0;
  auto put = [&](int code) {
    bits |= static_cast<unsigned long long>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<BYTE>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (i % run == 0) put(clear);
    put(indexes[i]);
  }
  put(clear + 1);
  if (count > 0) out.push_back(static_cast<BYTE>(bits & 0xFF));
  return out;
}

struct GifImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  Bytes indexes;  // row by row from the top
  bool interlaced = false;
  std::vector<COLORREF> localColours;
};

inline Bytes ImageBlock(const GifImage& image, int tableBits = 8) {
  Bytes out{0x2C};
  PutWord(out, image.left);
  PutWord(out, image.top);
  PutWord(out, image.width);
  PutWord(out, image.height);
  const int localBits = image.localColours.empty() ? 0 : TableBits(image.localColours.size());
  BYTE packed = image.interlaced ? 0x40 : 0;
  if (localBits) packed |= static_cast<BYTE>(0x80 | (localBits - 1));
  out.push_back(packed);
  if (localBits) PutTable(out, image.localColours, localBits);
  Bytes rows;
  if (image.interlaced) {
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = starts[pass]; y < image.height; y += steps[pass])
        rows.insert(rows.end(), image.indexes.begin() + y * image.width, image.indexes.begin() + (y + 1) * image.width);
  } else {
    rows = image.indexes;
  }
  const int codeBits = std::max(2, localBits ? localBits : tableBits);
  out.push_back(static_cast<BYTE>(codeBits));
  Append(out, SubBlocks(LzwData(rows, codeBits)));
  return out;
}

// A width x height image of one colour index, at (left, top).
inline GifImage SolidImage(int left, int top, int width, int height, BYTE index) {
  GifImage image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  image.indexes.assign(static_cast<size_t>(width * height), index);
  return image;
}

inline void Trailer(Bytes& gif) { gif.push_back(0x3B); }
