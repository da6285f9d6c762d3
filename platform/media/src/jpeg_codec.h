// JPEG pictures in memory through libjpeg, with 24-bit BGR pixels.
#pragma once

#include <qlwin/types.h>

#include <vector>

// Decodes a JPEG of exactly width x height into BGR rows of rowStride bytes starting
// at pFirstRow (a negative stride writes the rows upwards). False for damaged data
// (also what libjpeg only warns about: a frame cut short, corrupt scan data) or another
// size. Motion-JPEG frames without Huffman tables decode with the standard ones.
bool DecodeJpeg(const BYTE* pData, size_t cbData, LONG width, LONG height, BYTE* pFirstRow, ptrdiff_t rowStride);

// Encodes top-down BGR rows (width * 3 bytes each) as a baseline JPEG of the quality.
std::vector<BYTE> EncodeJpeg(const BYTE* pBgr, LONG width, LONG height, int quality);
