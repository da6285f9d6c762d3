// Small known pictures in each camera format: four quadrants of red, green, blue and
// white (top left, top right, bottom left, bottom right), for checking conversions.
#pragma once

#include <qlwin/types.h>

#include <vector>

struct Bgr {
  BYTE b, g, r;
};

constexpr LONG kQuadrantPictureSize = 16;

// The quadrant colour at a point of the picture, counted from the top left.
Bgr QuadrantColour(LONG x, LONG y, LONG width, LONG height);

// The picture as a camera frame of the subtype (YUY2, NV12, I420 in studio-range
// BT.601 values; MJPG as a JPEG of quality 95; RGB24 as a bottom-up DIB).
std::vector<BYTE> QuadrantFrame(const GUID& subtype, LONG width = kQuadrantPictureSize,
                                LONG height = kQuadrantPictureSize);

// The pixel at (x, y) from the top of a 24-bit DIB picture stored bottom-up or top-down.
Bgr DibPixel(const std::vector<BYTE>& picture, LONG width, LONG height, LONG x, LONG y, bool bTopDown);

// The largest difference of one colour channel.
int ColourDistance(const Bgr& a, const Bgr& b);

// Removes every Huffman table segment from a JPEG, as many cameras send their frames.
std::vector<BYTE> StripHuffmanTables(const std::vector<BYTE>& jpeg);
