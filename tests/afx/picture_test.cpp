// Memory streams and pictures decoded from BMP, JPEG and GIF files.
#include <qlafx/cdc.h>
#include <qlcom/picture.h>

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<BYTE> encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// A GIF with a four-colour table, written with a clear code before every pair of
// pixels so that every code keeps three bits.
std::vector<BYTE> gif(int width, int height, const std::vector<QRgb>& palette, const std::vector<int>& indices,
                      int transparent) {
  // Header, then width and height little-endian; 0x81 sets the global colour table flag with a
  // size field of 1, that is 2^(1+1) = 4 entries, followed by background index 0 and aspect ratio
  // 0.
  std::vector<BYTE> out = {
      'G', 'I', 'F', '8', '9', 'a', BYTE(width), BYTE(width >> 8), BYTE(height), BYTE(height >> 8), 0x81, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const QRgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : 0;
    out.insert(out.end(), {BYTE(qRed(c)), BYTE(qGreen(c)), BYTE(qBlue(c))});
  }
  // Graphic control extension whose flag byte 1 marks the given index as transparent.
  if (transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, BYTE(transparent), 0});
  // Image descriptor at 0, 0 with no local table, then minimum code size 2: the clear code is 4,
  // the end code 5, and codes start three bits wide, so indices {0, 0, 0, 1} become 4, 0, 0, 4, 0,
  // 1, 5.
  out.insert(out.end(), {0x2C, 0, 0, 0, 0, BYTE(width), BYTE(width >> 8), BYTE(height), BYTE(height >> 8), 0, 2});
  std::vector<int> codes;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(indices[i]);
  }
  codes.push_back(5);
  std::vector<BYTE> packed;
  unsigned bits = 0, count = 0;
  // Codes are packed least significant bit first: 4, 0, 0 fill nine bits, so byte 0x04 goes out
  // and one zero bit carries over.
  for (int code : codes) {
    bits |= static_cast<unsigned>(code) << count;
    count += 3;
    while (count >= 8) {
      packed.push_back(BYTE(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count) packed.push_back(BYTE(bits));
  // Data goes out in sub-blocks of at most 255 bytes, each after its length; 600 indices give 901
  // codes, 2703 bits, 338 bytes, sent as 255 then 83.
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(BYTE(n));
    out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
  }
  out.insert(out.end(), {0, 0x3B});
  return out;
}

QImage sample() {
  QImage image(3, 2, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  image.setPixel(1, 0, qRgb(0, 255, 0));
  image.setPixel(2, 0, qRgb(0, 0, 255));
  image.setPixel(0, 1, qRgb(10, 20, 30));
  image.setPixel(1, 1, qRgb(40, 50, 60));
  image.setPixel(2, 1, qRgb(70, 80, 90));
  return image;
}

// The stream is released here whatever the result, and the picture's outcome is returned through
// hr and picture.
HRESULT load(const std::vector<BYTE>& bytes, IPicture** picture) {
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  const HRESULT hr =
      OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, IID_IPicture, reinterpret_cast<void**>(picture));
  stream->Release();
  return hr;
}

// The bitmap is read through a memory DC, and the old object is put back before the DC is deleted.
COLORREF pixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST(MemoryStream, ReadsSeeksAndReportsItsSize) {
  const BYTE data[] = {1, 2, 3, 4, 5};
  IStream* stream = SHCreateMemStream(data, sizeof data);
  ASSERT_NE(stream, nullptr);
  BYTE out[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(out, 2, &read), S_OK);
  EXPECT_EQ(read, 2u);
  ULARGE_INTEGER position{};
  // One back from the end of five bytes is position 4, so the next read gets only the last byte.
  EXPECT_EQ(stream->Seek(LARGE_INTEGER{-1}, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 4u);
  EXPECT_EQ(stream->Read(out, 8, &read), S_FALSE) << "short read at the end";
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(out[0], 5);
  // Nine back from position 5 would fall before the start, so the seek is refused.
  EXPECT_NE(stream->Seek(LARGE_INTEGER{-9}, STREAM_SEEK_CUR, nullptr), S_OK);
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize.QuadPart, 5u);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  // QueryInterface took a reference that was given back, so this release drops the count to zero.
  EXPECT_EQ(stream->Release(), 0u);
}

struct FormatCase {
  const char* format;
  int tolerance;  // JPEG is lossy
};

class PictureFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PictureFormat, DecodesToABitmapWithHimetricSize) {
  IPicture* picture = nullptr;
  // For GIF all 600 = 30 × 20 indices use palette entry 0, red; the other formats scale the 3×2
  // sample, whose top-left pixel is red.
  const std::vector<BYTE> bytes = std::string(GetParam().format) == "GIF"
                                      ? gif(30, 20, {qRgb(255, 0, 0)}, std::vector<int>(600, 0), -1)
                                      : encode(sample().scaled(30, 20), GetParam().format);
  ASSERT_EQ(load(bytes, &picture), S_OK);
  OLE_HANDLE handle = 0;
  picture->get_Handle(&handle);
  auto bitmap = reinterpret_cast<HBITMAP>(handle);
  BITMAP info{};
  ASSERT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 30);
  EXPECT_EQ(info.bmHeight, 20);
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  // Himetric units are hundredths of a millimetre: 30 / 96 × 2540 = 793.75, rounded to 794, and 20
  // pixels give 529.17, so 529.
  picture->get_Width(&width);
  picture->get_Height(&height);
  EXPECT_EQ(width, 794);   // 30 pixels at 96 an inch
  EXPECT_EQ(height, 529);  // 20 pixels
  // Scaling 3×2 to 30×20 makes each source pixel a 10×10 block, so (5, 5) sits in the middle of
  // the red one, away from block edges.
  const COLORREF topLeft = pixelOf(bitmap, 5, 5);
  EXPECT_NEAR(GetRValue(topLeft), 255, GetParam().tolerance);
  EXPECT_NEAR(GetGValue(topLeft), 0, GetParam().tolerance);
  EXPECT_EQ(picture->Release(), 0u);
  // Once the last reference goes the handle no longer names any object, so its type reads as 0.
  EXPECT_EQ(GetObjectType(bitmap), 0u) << "the picture's bitmap goes with it";
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormat,
                         ::testing::Values(FormatCase{"BMP", 0}, FormatCase{"JPEG", 40}, FormatCase{"GIF", 8}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.format);
                         });

TEST(Picture, RefusesWhatIsNoPictureOfAKnownKind) {
  IPicture* picture = nullptr;
  EXPECT_EQ(load({'n', 'o', 'p', 'e'}, &picture), CTL_E_INVALIDPICTURE);
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(load(encode(sample(), "PNG"), &picture), CTL_E_INVALIDPICTURE);
  // Cut to 40 bytes, the BMP ends inside its headers.
  std::vector<BYTE> cut = encode(sample().scaled(64, 64), "BMP");
  cut.resize(40);
  EXPECT_EQ(load(cut, &picture), CTL_E_INVALIDPICTURE);
}

TEST(Picture, RendersTheWholePictureScaledAndKeepsTransparentPixelsOut) {
  IPicture* picture = nullptr;
  // Indices 0, 0, 0, 1 make a 2×2 picture that is blue except the bottom-right pixel, whose index
  // 1 is the transparent one.
  ASSERT_EQ(load(gif(2, 2, {qRgb(0, 0, 255), qRgb(0, 0, 0)}, {0, 0, 0, 1}, 1), &picture), S_OK);
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  picture->get_Width(&width);
  picture->get_Height(&height);

  // The target is filled red first, so any pixel Render leaves alone reads back red.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  RECT all{0, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  // The source starts at the himetric height with a negative extent, so the picture's top row
  // lands at the target's top, which the blue at 0, 0 confirms; the 4×4 target doubles each pixel.
  EXPECT_EQ(picture->Render(dc, 0, 0, 4, 4, 0, height, width, -height, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0)) << "the transparent pixel, doubled";
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);
  DeleteObject(red);
  picture->Release();
}

}  // namespace
