// The platform's picture loader on GIF data: a one-frame GIF decodes to the frame's
// own rectangle, interlaced rows land in their places, transparent pixels stay
// transparent when the picture is drawn, and damaged or oversized data is refused or
// shown in part.
#include <gtest/gtest.h>
#include <qlafx/cdc.h>
#include <qlcom/com_ptr.h>
#include <qlcom/picture.h>

#include "gif_writer.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The rendering background, which is none of the palette's colours. Any pixel still grey was not
// drawn.
constexpr COLORREF kGrey = RGB(90, 90, 90);
const std::vector<COLORREF> kPalette{kRed, kGreen, kBlue, kWhite};

// Returns an empty pointer when the loader fails, releasing anything it may have left. The stream
// is released either way.
CComPtr<IPicture> Decode(const Bytes& gif) {
  CComPtr<IPicture> picture;
  IStream* stream = SHCreateMemStream(gif.data(), static_cast<UINT>(gif.size()));
  if (FAILED(OleLoadPicture(stream, static_cast<LONG>(gif.size()), FALSE, IID_IPicture,
                            reinterpret_cast<void**>(&picture))))
    picture.Release();
  stream->Release();
  return picture;
}

SIZE PixelSize(IPicture* picture) {
  OLE_XSIZE_HIMETRIC cx = 0;
  OLE_YSIZE_HIMETRIC cy = 0;
  picture->get_Width(&cx);
  picture->get_Height(&cy);
  // IPicture reports its size in HIMETRIC units, which are converted to pixels for comparison.
  return SIZE{HimetricToPixels(cx), HimetricToPixels(cy)};
}

// The picture rendered 1:1 over a grey memory bitmap; the pixels read back.
class Rendered {
 public:
  Rendered(IPicture* picture, int width, int height) : m_dc(CreateCompatibleDC(nullptr)) {
    m_bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    HBRUSH grey = CreateSolidBrush(kGrey);
    const RECT all{0, 0, width, height};
    FillRect(m_dc, &all, grey);
    DeleteObject(grey);
    OLE_XSIZE_HIMETRIC cx = 0;
    OLE_YSIZE_HIMETRIC cy = 0;
    picture->get_Width(&cx);
    picture->get_Height(&cy);
    // IPicture::Render takes its source rectangle in HIMETRIC with the y axis upward. Starting at
    // cy with a height of -cy draws the picture upright.
    drawn = SUCCEEDED(picture->Render(m_dc, 0, 0, width, height, 0, cy, cx, -cy, nullptr));
  }
  ~Rendered() {
    // The old bitmap is selected back before the DC and bitmap are deleted, since GDI objects
    // selected into a DC should not be deleted.
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
  }
  COLORREF operator()(int x, int y) const { return GetPixel(m_dc, x, y); }
  bool drawn = false;

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

TEST(PictureGif, OneFrameDecodesToTheFramesOwnRectangle) {
  Bytes gif = GifHeader(16, 12, kPalette);
  // The 3x2 frame at (5, 4) on a 16x12 screen decodes to 3 × 2, not to the screen's size.
  GifImage image = SolidImage(5, 4, 3, 2, 1);
  image.indexes = {0, 1, 2, 2, 1, 0};
  Append(gif, ImageBlock(image, 2));
  Trailer(gif);
  CComPtr<IPicture> picture = Decode(gif);
  ASSERT_TRUE(picture);
  const SIZE size = PixelSize(picture);
  EXPECT_EQ(size.cx, 3);
  EXPECT_EQ(size.cy, 2);
  Rendered pixels(picture, 3, 2);
  ASSERT_TRUE(pixels.drawn);
  const COLORREF expected[2][3] = {{kRed, kGreen, kBlue}, {kBlue, kGreen, kRed}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixels(x, y), expected[y][x]) << x << "," << y;
}

TEST(PictureGif, InterlacedRowsLandInTheirPlaces) {
  Bytes gif = GifHeader(3, 11, kPalette);
  GifImage image = SolidImage(0, 0, 3, 11, 0);
  image.interlaced = true;
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 3; ++x) image.indexes[static_cast<size_t>(y * 3 + x)] = static_cast<BYTE>(y % 4);
  Append(gif, ImageBlock(image, 2));
  Trailer(gif);
  CComPtr<IPicture> picture = Decode(gif);
  ASSERT_TRUE(picture);
  Rendered pixels(picture, 3, 11);
  for (int y = 0; y < 11; ++y) EXPECT_EQ(pixels(1, y), kPalette[static_cast<size_t>(y % 4)]) << "row " << y;
}

TEST(PictureGif, TransparentPixelsAreNotDrawn) {
  Bytes gif = GifHeader(2, 2, kPalette);
  // Index 3 (white) is made transparent.
  Append(gif, ControlBlock(0, 0, 3));
  GifImage image = SolidImage(0, 0, 2, 2, 0);
  image.indexes = {0, 3, 3, 1};
  Append(gif, ImageBlock(image, 2));
  Trailer(gif);
  CComPtr<IPicture> picture = Decode(gif);
  ASSERT_TRUE(picture);
  Rendered pixels(picture, 2, 2);
  EXPECT_EQ(pixels(0, 0), kRed);
  EXPECT_EQ(pixels(1, 0), kGrey) << "transparent: what was there stays";
  EXPECT_EQ(pixels(0, 1), kGrey);
  EXPECT_EQ(pixels(1, 1), kGreen);
}

TEST(PictureGif, LocalColourTableAndFirstFrameOnly) {
  Bytes gif = GifHeader(4, 4, kPalette);
  GifImage image = SolidImage(0, 0, 4, 4, 1);
  // Index 1 of the local table is blue, where the global table would give green. The second,
  // all-red frame must not show.
  image.localColours = {kWhite, kBlue};
  Append(gif, ImageBlock(image));
  Append(gif, ImageBlock(SolidImage(0, 0, 4, 4, 0), 2));
  Trailer(gif);
  CComPtr<IPicture> picture = Decode(gif);
  ASSERT_TRUE(picture);
  Rendered pixels(picture, 4, 4);
  EXPECT_EQ(pixels(3, 3), kBlue);
}

TEST(PictureGif, DamagedDataIsShownInPartOrRefused) {
  Bytes whole = GifHeader(8, 8, kPalette);
  Append(whole, ImageBlock(SolidImage(0, 0, 8, 8, 2), 2));
  Trailer(whole);
  // Cut at every length: never a crash, and a picture that decodes has the frame's
  // size; once the image descriptor is whole, what there is of the frame shows.
  const size_t descriptorEnd = 13 + 12 + 10;
  size_t decoded = 0;
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes part(whole.begin(), whole.begin() + static_cast<long>(length));
    CComPtr<IPicture> picture = Decode(part);
    if (length <= descriptorEnd) {
      EXPECT_FALSE(picture);
    }
    if (!picture) continue;
    ++decoded;
    const SIZE size = PixelSize(picture);
    EXPECT_EQ(size.cx, 8);
    EXPECT_EQ(size.cy, 8);
  }
  EXPECT_GT(decoded, 0u);
  // The data's first sub-block survives; its pixels are shown.
  Bytes damaged = GifHeader(8, 8, kPalette);
  Bytes image = ImageBlock(SolidImage(0, 0, 8, 8, 2), 2);
  // This drops the data's sub-block terminator and its last bytes. The appended 0 and the trailer
  // close the file, and pixel (0, 0), coded first, is among what remains.
  image.resize(image.size() - 6);
  Append(damaged, image);
  damaged.push_back(0);
  Trailer(damaged);
  CComPtr<IPicture> picture = Decode(damaged);
  ASSERT_TRUE(picture);
  Rendered pixels(picture, 8, 8);
  EXPECT_EQ(pixels(0, 0), kBlue);
}

struct RefusedCase {
  const char* name;
  Bytes gif;
};

std::vector<RefusedCase> RefusedCases() {
  std::vector<RefusedCase> cases;
  {
    Bytes gif = GifHeader(65535, 65535, kPalette);
    Append(gif, ImageBlock(SolidImage(0, 0, 1, 1, 0), 2));
    Trailer(gif);
    cases.push_back({"oversized screen", gif});
  }
  {
    Bytes gif = GifHeader(4, 4, kPalette);
    // The frame reaches (6, 6) on a 4x4 screen.
    Append(gif, ImageBlock(SolidImage(2, 2, 4, 4, 0), 2));
    Trailer(gif);
    cases.push_back({"frame off the screen", gif});
  }
  {
    Bytes gif = GifHeader(0, 0, kPalette);
    Append(gif, ImageBlock(SolidImage(0, 0, 1, 1, 0), 2));
    Trailer(gif);
    cases.push_back({"empty screen", gif});
  }
  {
    Bytes gif = GifHeader(4, 4, kPalette);
    Append(gif, CommentBlock("only a comment"));
    Trailer(gif);
    cases.push_back({"no image", gif});
  }
  {
    Bytes gif = GifHeader(4, 4, kPalette);
    // The comment's sub-block claims 40 bytes but holds two, and no trailer follows.
    Append(gif, Bytes{0x21, 0xFE, 40, 1, 2});
    cases.push_back({"extension past the end", gif});
  }
  return cases;
}

TEST(PictureGif, RefusesWhatItCannotShow) {
  for (const RefusedCase& c : RefusedCases()) EXPECT_FALSE(Decode(c.gif)) << c.name;
}

TEST(PictureGif, AnyVersionIsAGif) {
  // The version bytes are not checked; "00z" still decodes.
  Bytes gif = GifHeader(2, 2, kPalette, "00z");
  Append(gif, ImageBlock(SolidImage(0, 0, 2, 2, 1), 2));
  Trailer(gif);
  CComPtr<IPicture> picture = Decode(gif);
  ASSERT_TRUE(picture);
  Rendered pixels(picture, 2, 2);
  EXPECT_EQ(pixels(1, 1), kGreen);
}

}  // namespace
