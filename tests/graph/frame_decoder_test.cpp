/*
 * Tests CFrameDecoder::Decode, which turns a camera frame of a given subtype into a
 * 3-byte-per-pixel DIB picture in either row order. Frames come from QuadrantFrame, a picture of
 * four coloured quadrants. ExpectQuadrants compares the picture with QuadrantColour, within a
 * tolerance set for each format. Other tests check three more things: an odd-sized picture leaves
 * its row padding and the bytes after it untouched, Motion JPEG without Huffman tables still
 * decodes, and damaged, mismatched or unsupported frames give E_INVALIDARG.
 */
#include "test_pictures.h"

#include <qlmedia/frame_decoder.h>

#include <gtest/gtest.h>

namespace {

constexpr LONG kSize = kQuadrantPictureSize;

struct Format {
  const char* name;
  const GUID* pSubtype;
  int tolerance;  // JPEG is lossy; the YUV formats only round
};
const Format kFormats[] = {
    {"YUY2", &MEDIASUBTYPE_YUY2, 3},
    {"NV12", &MEDIASUBTYPE_NV12, 3},
    {"I420", &MEDIASUBTYPE_I420, 3},
    {"MJPG", &MEDIASUBTYPE_MJPG, 10},
};

// Every pixel two or more away from a quadrant's edge has the quadrant's colour.
void ExpectQuadrants(const std::vector<BYTE>& picture, bool bTopDown, int tolerance, const char* name) {
  // Keeps the largest distance over all checked pixels, so one expectation reports the worst pixel
  // instead of one failure per pixel.
  int worst = 0;
  for (LONG y = 0; y < kSize; ++y) {
    for (LONG x = 0; x < kSize; ++x) {
      // qx and qy are the pixel's position inside its quadrant, each quadrant being kSize / 2
      // wide.
      const LONG qx = x % (kSize / 2);
      const LONG qy = y % (kSize / 2);
      // Skips a two-pixel border at every quadrant edge. In a quadrant 8 pixels wide, only qx 2 to
      // 5 are checked.
      if (qx < 2 || qy < 2 || qx >= kSize / 2 - 2 || qy >= kSize / 2 - 2) continue;
      const int distance =
          ColourDistance(DibPixel(picture, kSize, kSize, x, y, bTopDown), QuadrantColour(x, y, kSize, kSize));
      worst = std::max(worst, distance);
    }
  }
  EXPECT_LE(worst, tolerance) << name << (bTopDown ? " top-down" : " bottom-up");
}

TEST(FrameDecoder, EachCameraFormatGivesTheKnownPictureInEitherRowOrder) {
  CFrameDecoder decoder;
  for (const Format& format : kFormats) {
    const std::vector<BYTE> frame = QuadrantFrame(*format.pSubtype);
    for (bool bTopDown : {false, true}) {
      // Filled with a non-zero byte so that a picture left as allocated does not pass.
      std::vector<BYTE> picture(size_t(DibRowBytes(kSize) * kSize), 0x5A);
      ASSERT_EQ(
          decoder.Decode(*format.pSubtype, kSize, kSize, frame.data(), LONG(frame.size()), picture.data(), bTopDown),
          S_OK)
          << format.name;
      ExpectQuadrants(picture, bTopDown, format.tolerance, format.name);
    }
  }
}

TEST(FrameDecoder, WritesOnlyThePictureOfAnOddSize) {
  // Rows of 30 pixel bytes in 32-byte rows: the pad bytes and whatever follows the
  // picture stay as they were, in either row order.
  constexpr LONG kWidth = 10;
  // 10 pixels at 3 bytes make 30 bytes, which DibRowBytes rounds up to 32. Bytes 30 and 31 of each
  // row are padding.
  constexpr LONG kHeight = 6;
  // Extra bytes after the picture. They must still hold 0xEE after decoding, which shows Decode
  // wrote nothing past the picture.
  constexpr size_t kGuard = 64;
  CFrameDecoder decoder;
  for (const Format& format : kFormats) {
    const std::vector<BYTE> frame = QuadrantFrame(*format.pSubtype, kWidth, kHeight);
    for (bool bTopDown : {false, true}) {
      std::vector<BYTE> picture(size_t(DibRowBytes(kWidth) * kHeight) + kGuard, 0xEE);
      ASSERT_EQ(
          decoder.Decode(*format.pSubtype, kWidth, kHeight, frame.data(), LONG(frame.size()), picture.data(), bTopDown),
          S_OK)
          << format.name;
      for (LONG row = 0; row < kHeight; ++row) {
        EXPECT_EQ(picture[size_t(row * 32 + 30)], 0xEE) << format.name << " row " << row;
        EXPECT_EQ(picture[size_t(row * 32 + 31)], 0xEE) << format.name << " row " << row;
      }
      EXPECT_EQ(std::vector<BYTE>(picture.end() - kGuard, picture.end()), std::vector<BYTE>(kGuard, 0xEE))
          << format.name;
      // The first pixel and the last, (9, 5), are compared with the colours expected at those
      // corners. A picture in the wrong row order would put another quadrant's colour there.
      EXPECT_LE(ColourDistance(DibPixel(picture, kWidth, kHeight, 0, 0, bTopDown), Bgr{0, 0, 255}), format.tolerance)
          << format.name;
      EXPECT_LE(ColourDistance(DibPixel(picture, kWidth, kHeight, 9, 5, bTopDown), Bgr{255, 255, 255}),
                format.tolerance)
          << format.name;
    }
  }
}

TEST(FrameDecoder, MotionJpegWithoutHuffmanTables) {
  const std::vector<BYTE> jpeg = QuadrantFrame(MEDIASUBTYPE_MJPG);
  const std::vector<BYTE> stripped = StripHuffmanTables(jpeg);
  // A smaller result shows the tables were actually removed, so Decode has to cope without them in
  // the frame.
  ASSERT_LT(stripped.size(), jpeg.size());
  std::vector<BYTE> picture(size_t(DibRowBytes(kSize) * kSize));
  CFrameDecoder decoder;
  ASSERT_EQ(
      decoder.Decode(MEDIASUBTYPE_MJPG, kSize, kSize, stripped.data(), LONG(stripped.size()), picture.data(), false),
      S_OK);
  ExpectQuadrants(picture, false, 10, "MJPG without tables");
}

// Where the entropy-coded data of a JPEG begins: after the start-of-scan segment.
size_t ScanDataStart(const std::vector<BYTE>& jpeg) {
  // Starts after the two-byte start marker. Each segment is 0xFF, a marker byte and a big-endian
  // length that counts its own two bytes. A segment at pos 2 with length 16 therefore ends at 2 +
  // 2 + 16 = 20. If no start-of-scan is found, or a byte other than 0xFF appears, the frame's size
  // is returned.
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (jpeg[pos + 1] == 0xDA) return pos + 2 + length;
    pos += 2 + length;
  }
  return jpeg.size();
}

TEST(FrameDecoder, RefusesFramesItCannotRead) {
  const std::vector<BYTE> yuy2 = QuadrantFrame(MEDIASUBTYPE_YUY2);
  const std::vector<BYTE> jpeg = QuadrantFrame(MEDIASUBTYPE_MJPG);
  std::vector<BYTE> garbage(jpeg.size(), 0x42);
  // The first third of a valid JPEG.
  std::vector<BYTE> truncated(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 3));
  // libjpeg only warns about damage inside the scan and fills what is missing with grey.
  const size_t scan = ScanDataStart(jpeg);
  // Guarantees scan data beyond byte scan + 3 for the cut and the corruption below.
  ASSERT_LT(scan + 8, jpeg.size());
  // Keeps the headers and half of the scan data.
  std::vector<BYTE> cutInScan(jpeg.begin(), jpeg.begin() + long(scan + (jpeg.size() - scan) / 2));
  std::vector<BYTE> corruptScan = jpeg;
  corruptScan[scan + 2] = 0xFF;
  corruptScan[scan + 3] = 0xD4;  // a restart marker in a picture without restart intervals
  struct Case {
    const char* name;
    const GUID* pSubtype;
    LONG width;
    const std::vector<BYTE>* pFrame;
    LONG cbFrame;
  };
  // Every case must give E_INVALIDARG. "Another width" decodes a valid JPEG into a picture sized
  // for twice the width, so only the dimensions disagree. "Empty frame" passes a real pointer with
  // a zero length.
  const Case cases[] = {
      {"YUY2 frame one byte short", &MEDIASUBTYPE_YUY2, kSize, &yuy2, LONG(yuy2.size()) - 1},
      {"RGB24 is no camera format", &MEDIASUBTYPE_RGB24, kSize, &yuy2, LONG(yuy2.size())},
      {"JPEG of another width", &MEDIASUBTYPE_MJPG, kSize * 2, &jpeg, LONG(jpeg.size())},
      {"not a JPEG", &MEDIASUBTYPE_MJPG, kSize, &garbage, LONG(garbage.size())},
      {"JPEG cut short", &MEDIASUBTYPE_MJPG, kSize, &truncated, LONG(truncated.size())},
      {"JPEG cut inside its scan data", &MEDIASUBTYPE_MJPG, kSize, &cutInScan, LONG(cutInScan.size())},
      {"JPEG with corrupt scan data", &MEDIASUBTYPE_MJPG, kSize, &corruptScan, LONG(corruptScan.size())},
      {"empty frame", &MEDIASUBTYPE_MJPG, kSize, &jpeg, 0},
  };
  CFrameDecoder decoder;
  for (const Case& c : cases) {
    // Sized for each case's own width.
    std::vector<BYTE> picture(size_t(DibRowBytes(c.width) * kSize));
    EXPECT_EQ(decoder.Decode(*c.pSubtype, c.width, kSize, c.pFrame->data(), c.cbFrame, picture.data(), false),
              E_INVALIDARG)
        << c.name;
  }
}

}  // namespace
