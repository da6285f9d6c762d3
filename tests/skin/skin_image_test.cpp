// The skin image routines: regions from masks, loading, cutting and painting images.
#include "skin/skin_image.h"

#include "test_images.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The colour the mask tests treat as outside the window: in every mask case, only pixels exactly
// equal to it fall outside the region.
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Passed as the transparent colour together with kTolerance; with this pair the tests expect only
// exact white to be cut away, so RGB(255, 255, 254) still belongs to the region.
constexpr COLORREF kTransparent = 0xFFFFFFFF;
constexpr COLORREF kTolerance = 0x101010;

// GetRegionData is called twice: first with a zero size to learn how many bytes the region needs,
// then to fill a buffer of that size. The rectangles follow the RGNDATAHEADER, and nCount says how
// many there are.
std::vector<RECT> rectsOf(HRGN region) {
  const DWORD size = GetRegionData(region, 0, nullptr);
  std::vector<BYTE> data(size);
  GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data()));
  const auto* header = reinterpret_cast<const RGNDATAHEADER*>(data.data());
  const auto* rects = reinterpret_cast<const RECT*>(data.data() + sizeof(RGNDATAHEADER));
  return std::vector<RECT>(rects, rects + header->nCount);
}

struct MaskCase {
  const char* name;
  int width, height;
  PixelFunction pixel;
};

class RegionFromMask : public ::testing::TestWithParam<MaskCase> {};

// Every pixel of the mask is checked: a point is inside the region exactly when its pixel is not
// white.
TEST_P(RegionFromMask, CoversExactlyTheNonWhitePixels) {
  const MaskCase& c = GetParam();
  CBitmap mask;
  MakeBitmap(&mask, c.width, c.height, c.pixel);
  HRGN region = BitmapToRegion(mask, kTransparent, kTolerance);
  ASSERT_NE(region, nullptr);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      ASSERT_EQ(PtInRegion(region, x, y) != 0, c.pixel(x, y) != kWhite) << x << "," << y;
  // The column just right of the bitmap must be outside, so no run reaches past the last pixel of
  // a row.
  EXPECT_FALSE(PtInRegion(region, c.width, 0));
  DeleteObject(region);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, RegionFromMask,
    ::testing::Values(
        MaskCase{"NoWhitePixel", 7, 5, [](int, int) { return RGB(0, 0, 0); }},
        MaskCase{"NearlyWhiteBelongs", 4, 2, [](int x, int) { return x == 1 ? RGB(255, 255, 254) : kWhite; }},
        MaskCase{"WhiteCorners", 10, 10,
                 [](int x, int y) { return ((x < 2 || x > 7) && (y < 2 || y > 7)) ? kWhite : RGB(10, 10, 10); }},
        // 5000 runs: the region is combined from three pieces of up to 2000.
        MaskCase{"Checkerboard", 100, 100, [](int x, int y) { return (x + y) % 2 ? kWhite : RGB(0, 0, 255); }}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// Rows 0 and 2 are fully non-white and give one 9-wide rectangle each. Row 1 is white at 0 to 2
// and 6 to 8, which leaves one run from 3 to 5, stored as (3, 1, 6, 2). That makes three
// rectangles, in row order.
TEST(RegionFromMask, RunsAreOnePixelHighPerRow) {
  CBitmap mask;
  MakeBitmap(&mask, 9, 3, [](int x, int y) { return (y == 1 && (x < 3 || x > 5)) ? kWhite : RGB(1, 2, 3); });
  HRGN region = BitmapToRegion(mask, kTransparent, kTolerance);
  ASSERT_NE(region, nullptr);
  const std::vector<RECT> rects = rectsOf(region);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(CRect(rects[1]), CRect(3, 1, 6, 2)) << "the run of pixels 3 to 5 in the middle row";
  EXPECT_EQ(CRect(rects[0]), CRect(0, 0, 9, 1));
  DeleteObject(region);
}

// A null mask and a mask with no non-white pixel both give a null handle rather than an empty
// region.
TEST(RegionFromMask, NoRegionWithoutAMaskOrWithoutAWindowPixel) {
  EXPECT_EQ(BitmapToRegion(nullptr, kTransparent, kTolerance), nullptr);
  CBitmap white;
  MakeBitmap(&white, 5, 5, [](int, int) { return kWhite; });
  EXPECT_EQ(BitmapToRegion(white, kTransparent, kTolerance), nullptr);
}

// With transparent RGB(100, 100, 100) and tolerance RGB(10, 0, 0), red values from 100 to 110
// count as transparent. So pixels 0 and 1 (red 100 and 110) drop out, and pixel 2 (red 120) stays.
TEST(RegionFromMask, ToleranceWidensTheTransparentRange) {
  CBitmap mask;
  MakeBitmap(&mask, 3, 1, [](int x, int) { return RGB(100 + x * 10, 100, 100); });
  HRGN region = BitmapToRegion(mask, RGB(100, 100, 100), RGB(10, 0, 0));
  ASSERT_NE(region, nullptr);
  EXPECT_FALSE(PtInRegion(region, 0, 0));
  EXPECT_FALSE(PtInRegion(region, 1, 0)) << "both ends of the range are transparent";
  EXPECT_TRUE(PtInRegion(region, 2, 0));
  DeleteObject(region);
}

class LoadImage : public ::testing::Test {
 protected:
  TempFolder folder;
};

// Pixel (5, 3) is written as RGB(5 * 40, 3 * 60, 7) = RGB(200, 180, 7). Reading it back at the
// same place shows that the bottom-up rows were turned the right way.
TEST_F(LoadImage, DecodesABitmapFileWithItsSize) {
  WriteBmp(folder.path + "/main.bmp", 6, 4, [](int x, int y) { return RGB(x * 40, y * 60, 7); });
  CBitmap target;
  SIZE size{};
  // Written the Windows way, with a backslash.
  LoadImageFile((folder.path + "\\main.bmp").c_str(), &target, &size);
  ASSERT_NE(target.GetSafeHandle(), nullptr);
  EXPECT_EQ(size.cx, 6);
  EXPECT_EQ(size.cy, 4);
  PixelReader pixels(target);
  EXPECT_EQ(pixels(0, 0), RGB(0, 0, 7));
  EXPECT_EQ(pixels(5, 3), RGB(200, 180, 7));
}

// The target starts with a 2 x 2 bitmap and size {9, 9}, so the checks show that a failed load
// clears both. The name "" leaves the path as the folder itself.
TEST_F(LoadImage, MissingEmptyOrUndecodableFilesLeaveTheTargetEmpty) {
  // The temporary stream is closed at the end of the statement, leaving a file of zero bytes.
  std::ofstream(folder.path + "/empty.bmp");
  std::ofstream(folder.path + "/text.bmp") << "not a picture at all";
  for (const char* name : {"/absent.bmp", "/empty.bmp", "/text.bmp", ""}) {
    CBitmap target;
    MakeBitmap(&target, 2, 2, [](int, int) { return RGB(1, 1, 1); });
    SIZE size{9, 9};
    LoadImageFile((folder.path + name).c_str(), &target, &size);
    EXPECT_EQ(target.GetSafeHandle(), nullptr) << name;
    EXPECT_EQ(size.cx, 0) << name;
    EXPECT_EQ(size.cy, 0) << name;
  }
}

// Cropping {10, 20, 60, 45} gives 50 x 25. Pixel (0, 0) of the piece is source (10, 20), and pixel
// (49, 24) is source (59, 44).
TEST(CropBitmap, CutsTheRectangleIntoANewBitmap) {
  CBitmap screen;
  MakeBitmap(&screen, 80, 60, [](int x, int y) { return RGB(x, y, 99); });
  CDC* screenDC = CDC::FromHandle(GetDC(nullptr));
  CBitmap piece;
  CropBitmap(screenDC, &piece, &screen, RECT{10, 20, 60, 45});
  BITMAP bm{};
  piece.GetBitmap(&bm);
  EXPECT_EQ(bm.bmWidth, 50);
  EXPECT_EQ(bm.bmHeight, 25);
  PixelReader pixels(piece);
  EXPECT_EQ(pixels(0, 0), RGB(10, 20, 99));
  EXPECT_EQ(pixels(49, 24), RGB(59, 44, 99));

  // A CBitmap with no handle as the source leaves the target without a bitmap.
  CBitmap none, target;
  CropBitmap(screenDC, &target, &none, RECT{0, 0, 5, 5});
  EXPECT_EQ(target.GetSafeHandle(), nullptr);
  // The DC comes from GetDC on the screen, so it is handed back with ReleaseDC.
  ReleaseDC(nullptr, screenDC->m_hDC);
}

// The 4 x 3 image drawn at (1, 1) covers x 1 to 4 and y 1 to 3. (5, 3) and (4, 4) lie just outside
// it and stay blue, even though the target rectangle is 8 x 8.
TEST(BlitBitmap, PaintsUnscaledAndLeavesTheRestAlone) {
  CBitmap image, canvas;
  MakeBitmap(&image, 4, 3, [](int, int) { return RGB(255, 0, 0); });
  MakeBitmap(&canvas, 10, 10, [](int, int) { return RGB(0, 0, 255); });
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&canvas);
  BlitBitmap(&dc, image, RECT{1, 1, 9, 9});
  // A null bitmap paints nothing, so (0, 0) stays blue.
  BlitBitmap(&dc, nullptr, RECT{0, 0, 10, 10});
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(4, 3), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(5, 3), RGB(0, 0, 255)) << "no stretching";
  EXPECT_EQ(dc.GetPixel(4, 4), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255));
  // The old bitmap is selected back before the canvas is destroyed.
  dc.SelectObject(old);
}

}  // namespace
