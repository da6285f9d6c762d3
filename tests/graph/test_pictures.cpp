/*
 * Builds the quadrant test picture in each camera layout and gives helpers to read and compare
 * decoded pictures. Each pixel's colour comes from kColours through QuadrantOf, which pairs a BGR
 * value with its studio-range YUV value: RGB24 frames are written from the BGR half, YUV frames
 * from the YUV half, and MJPG frames are encoded with libjpeg from RGB samples. StripHuffmanTables
 * rewrites an existing JPEG, copying every header segment except the Huffman ones.
 */
#include "test_pictures.h"

#include <qlmedia/video_types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

struct Yuv {
  BYTE y, u, v;
};

// The four colours in 8-bit studio-range BT.601.
struct Colour {
  Bgr bgr;
  Yuv yuv;
};
const Colour kColours[4] = {
    {{0, 0, 255}, {81, 90, 240}},        // red
    {{0, 255, 0}, {145, 54, 34}},        // green
    {{255, 0, 0}, {41, 240, 110}},       // blue
    {{255, 255, 255}, {235, 128, 128}},  // white
};

const Colour& QuadrantOf(LONG x, LONG y, LONG width, LONG height) {
  // The top half picks 0, the bottom half 2, and the right half adds 1; at 16x16, (12, 3) gives 0
  // + 1, green.
  return kColours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
}

std::vector<BYTE> EncodeTestJpeg(LONG width, LONG height) {
  std::vector<BYTE> rgb;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const Bgr c = QuadrantColour(x, y, width, height);
      // libjpeg takes JCS_RGB samples in R, G, B order, so the Bgr is reordered.
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* pOut = nullptr;
  unsigned long cbOut = 0;
  // libjpeg allocates the output buffer and sets its size at finish; it is copied and then freed
  // below.
  jpeg_mem_dest(&info, &pOut, &cbOut);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The RGB rows have no padding, so row n starts at n * width * 3.
    JSAMPROW row = &rgb[size_t(info.next_scanline) * size_t(width) * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<BYTE> jpeg(pOut, pOut + cbOut);
  std::free(pOut);
  return jpeg;
}

}  // namespace

Bgr QuadrantColour(LONG x, LONG y, LONG width, LONG height) { return QuadrantOf(x, y, width, height).bgr; }

std::vector<BYTE> QuadrantFrame(const GUID& subtype, LONG width, LONG height) {
  if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG)) return EncodeTestJpeg(width, height);
  // YUV layouts keep a width * height luma plane first and the chroma after it.
  std::vector<BYTE> frame(size_t(VideoFrameBytes(subtype, width, height)));
  const LONG cw = width / 2;
  const LONG ch = height / 2;
  BYTE* pY = frame.data();
  BYTE* pChroma = pY + width * height;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const Colour& c = QuadrantOf(x, y, width, height);
      if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) {
        // RGB24 is stored bottom-up, so picture row y goes to stored row height - 1 - y, rows
        // DibRowBytes apart.
        BYTE* p = &frame[size_t(DibRowBytes(width) * (height - 1 - y) + x * 3)];
        p[0] = c.bgr.b;
        p[1] = c.bgr.g;
        p[2] = c.bgr.r;
      } else if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) {
        BYTE* p = &frame[size_t(y * width * 2 + x * 2)];
        p[0] = c.yuv.y;
        // Each pixel writes its luma at byte 2x; an even pixel writes the pair's U, an odd pixel
        // the pair's V.
        p[1] = x % 2 == 0 ? c.yuv.u : c.yuv.v;
      } else {
        pY[y * width + x] = c.yuv.y;
        // Chroma is taken once per 2x2 block, from its top-left pixel.
        if (x % 2 == 0 && y % 2 == 0) {
          if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) {
            // NV12 interleaves U and V in rows of cw * 2 bytes; x is even, so x and x + 1 are this
            // pair's two slots.
            pChroma[(y / 2) * cw * 2 + x] = c.yuv.u;
            pChroma[(y / 2) * cw * 2 + x + 1] = c.yuv.v;
          } else {
            pChroma[(y / 2) * cw + x / 2] = c.yuv.u;
            // I420 keeps a cw * ch U plane and then a V plane of the same size.
            pChroma[cw * ch + (y / 2) * cw + x / 2] = c.yuv.v;
          }
        }
      }
    }
  }
  return frame;
}

Bgr DibPixel(const std::vector<BYTE>& picture, LONG width, LONG height, LONG x, LONG y, bool bTopDown) {
  const LONG row = bTopDown ? y : height - 1 - y;
  const BYTE* p = &picture.at(size_t(DibRowBytes(width) * row + x * 3));
  return {p[0], p[1], p[2]};
}

int ColourDistance(const Bgr& a, const Bgr& b) {
  return std::max({std::abs(a.b - b.b), std::abs(a.g - b.g), std::abs(a.r - b.r)});
}

std::vector<BYTE> StripHuffmanTables(const std::vector<BYTE>& jpeg) {
  // Copies the two-byte start marker, then walks segments of 0xFF, a marker byte and a big-endian
  // length that counts itself but not the marker. Huffman table segments (0xC4) are skipped; the
  // walk stops at start of scan or at any byte that is not 0xFF, and everything from there on is
  // copied unchanged.
  std::vector<BYTE> out(jpeg.begin(), jpeg.begin() + 2);
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const BYTE marker = jpeg[pos + 1];
    const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (marker == 0xDA) break;  // start of scan: the rest is entropy-coded data
    if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + long(pos), jpeg.begin() + long(pos + 2 + length));
    pos += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + long(pos), jpeg.end());
  return out;
}
