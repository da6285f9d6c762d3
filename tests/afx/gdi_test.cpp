// Raster operations, colour conversions, fills, mapping, text and regions.
#include <qlafx/cdc.h>
#include <qlafx/code_page.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A memory context holding a bitmap of one depth, filled with one colour.
class Surface {
 public:
  // FillSolidRect leaves the fill colour as the background colour, so the background is reset to
  // white afterwards.
  Surface(int bits, int width, int height, COLORREF fill) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(width, height, 1, static_cast<UINT>(bits), nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, fill);
    dc.SetBkColor(RGB(255, 255, 255));
  }
  // Selects the original bitmap back before the members are destroyed, because a bitmap still
  // selected into a context cannot be deleted.
  ~Surface() { dc.SelectObject(old); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct RasterCase {
  const char* name;
  int sourceBits;
  COLORREF sourcePixel;
  COLORREF sourceBackground;
  int targetBits;
  COLORREF targetPixel;
  COLORREF targetText;
  COLORREF targetBackground;
  DWORD rop;
  COLORREF expected;
};

class RasterOperation : public ::testing::TestWithParam<RasterCase> {};

// Both surfaces are 3 x 3, and one pixel goes from source (0, 0) to target (1, 1); target (0, 0)
// checks that nothing outside the block changes.
TEST_P(RasterOperation, CombinesOnePixelExactly) {
  const RasterCase& c = GetParam();
  Surface source(c.sourceBits, 3, 3, c.sourcePixel);
  Surface target(c.targetBits, 3, 3, c.targetPixel);
  source.dc.SetBkColor(c.sourceBackground);
  target.dc.SetTextColor(c.targetText);
  target.dc.SetBkColor(c.targetBackground);
  ASSERT_TRUE(target.dc.BitBlt(1, 1, 1, 1, &source.dc, 0, 0, c.rop));
  EXPECT_EQ(target.dc.GetPixel(1, 1), c.expected);
  EXPECT_EQ(target.dc.GetPixel(0, 0), c.targetPixel) << "outside the block";
}

// The AND case works per channel: 0xF0 & 0x3C = 0x30, 0x0F & 0x3C = 0x0C, 0xFF & 0x3C = 0x3C. From
// a monochrome source, a 1 bit takes the target's background colour and a 0 bit takes its text
// colour. Into a monochrome target, a source pixel equal to the source background becomes 1, which
// is white. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, RasterOperation,
    ::testing::Values(RasterCase{"ColourCopy", 32, RGB(0x12, 0x34, 0x56), kWhite, 32, RGB(9, 9, 9), kBlack, kWhite,
                                 SRCCOPY, RGB(0x12, 0x34, 0x56)},
                      RasterCase{"ColourAnd", 32, RGB(0xF0, 0x0F, 0xFF), kWhite, 32, RGB(0x3C, 0x3C, 0x3C), kBlack,
                                 kWhite, SRCAND, RGB(0x30, 0x0C, 0x3C)},
                      RasterCase{"ColourOr", 32, RGB(0xF0, 0x0F, 0x00), kWhite, 32, RGB(0x0C, 0x30, 0x3C), kBlack,
                                 kWhite, SRCPAINT, RGB(0xFC, 0x3F, 0x3C)},
                      RasterCase{"MonoOneTakesTargetBackground", 1, kWhite, kWhite, 32, RGB(9, 9, 9), RGB(1, 2, 3),
                                 RGB(4, 5, 6), SRCCOPY, RGB(4, 5, 6)},
                      RasterCase{"MonoZeroTakesTargetText", 1, kBlack, kWhite, 32, RGB(9, 9, 9), RGB(1, 2, 3),
                                 RGB(4, 5, 6), SRCCOPY, RGB(1, 2, 3)},
                      RasterCase{"MaskOneBlackensWithWhiteTextBlackBack", 1, kWhite, kWhite, 32, RGB(200, 100, 50),
                                 kWhite, kBlack, SRCAND, kBlack},
                      RasterCase{"MaskZeroKeepsWithWhiteTextBlackBack", 1, kBlack, kWhite, 32, RGB(200, 100, 50),
                                 kWhite, kBlack, SRCAND, RGB(200, 100, 50)},
                      RasterCase{"MaskOneWhiteWithBlackTextWhiteBack", 1, kWhite, kWhite, 32, RGB(200, 100, 50), kBlack,
                                 kWhite, SRCAND, RGB(200, 100, 50)},
                      RasterCase{"ColourMatchingSourceBackgroundIsOne", 32, RGB(10, 20, 30), RGB(10, 20, 30), 1, kBlack,
                                 kBlack, kWhite, SRCCOPY, kWhite},
                      RasterCase{"OtherColourIsZero", 32, RGB(10, 20, 31), RGB(10, 20, 30), 1, kWhite, kBlack, kWhite,
                                 SRCCOPY, kBlack},
                      RasterCase{"MonoToMonoAnd", 1, kBlack, kWhite, 1, kWhite, kBlack, kWhite, SRCAND, kBlack},
                      RasterCase{"MonoToMonoOr", 1, kWhite, kWhite, 1, kBlack, kBlack, kWhite, SRCPAINT, kWhite}),
    [](const ::testing::TestParamInfo<RasterCase>& info) { return std::string(info.param.name); });

// Only source pixel (1, 1) exists, and it lands on target (0, 0); the other target pixels keep
// their blue.
TEST(BitBlt, CopiesOnlyPixelsPresentInBothBitmaps) {
  Surface source(32, 2, 2, RGB(255, 0, 0));
  Surface target(32, 4, 4, RGB(0, 0, 255));
  // A 3 x 3 block from (1, 1) of a 2 x 2 source: only one source pixel exists.
  target.dc.BitBlt(0, 0, 3, 3, &source.dc, 1, 1, SRCCOPY);
  EXPECT_EQ(target.dc.GetPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(target.dc.GetPixel(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(target.dc.GetPixel(0, 1), RGB(0, 0, 255));
}

// If the copy read pixels it had already written, every pixel would become 0; the original row
// gives 0, 10, 20.
TEST(BitBlt, OverlappingCopyWithinOneBitmapReadsTheOriginal) {
  Surface s(32, 4, 1, kBlack);
  for (int x = 0; x < 4; ++x) s.dc.SetPixel(x, 0, RGB(x * 10, 0, 0));
  s.dc.BitBlt(1, 0, 3, 1, &s.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(s.dc.GetPixel(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(s.dc.GetPixel(2, 0), RGB(10, 0, 0));
  EXPECT_EQ(s.dc.GetPixel(3, 0), RGB(20, 0, 0));
}

// With the target's window origin at (10, 20), logical (10, 20) is device pixel (0, 0), and that
// pixel must receive source pixel (2, 3).
TEST(BitBlt, WindowOriginShiftsBothContexts) {
  Surface source(32, 4, 4, kBlack);
  source.dc.SetPixel(2, 3, RGB(1, 2, 3));
  Surface target(32, 4, 4, kWhite);
  target.dc.SetWindowOrg(10, 20);
  target.dc.BitBlt(10, 20, 1, 1, &source.dc, 2, 3, SRCCOPY);
  target.dc.SetWindowOrg(0, 0);
  EXPECT_EQ(target.dc.GetPixel(0, 0), RGB(1, 2, 3));
}

// A 32-bit section selected into a memory context, its bits filled with a pattern that
// sets the fourth byte, so every pixel differs and a copied fourth byte shows.
class Section {
 public:
  // A negative biHeight makes the section top-down. The two sections get different seeds (1 and
  // 7), so source and target pixels differ.
  Section(int width, int height, bool bottomUp, std::uint32_t seed) : width(width), height(height), bottomUp(bottomUp) {
    BITMAPINFO bmi{};
    bmi.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, bottomUp ? height : -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) pixels[i] = (seed + std::uint32_t(i)) * 2654435761u;
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Section() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  // In a bottom-up section, image row y is stored at memory row height - 1 - y; with height 19,
  // row 0 is memory row 18.
  int memoryRow(int y) const { return bottomUp ? height - 1 - y : y; }
  std::uint32_t& At(int x, int y) { return pixels[memoryRow(y) * width + x]; }
  std::vector<std::uint32_t> Bits() const { return std::vector<std::uint32_t>(pixels, pixels + width * height); }

  int width, height;
  bool bottomUp;
  HBITMAP bitmap;
  std::uint32_t* pixels;
  HDC dc;
  HGDIOBJ old;
};

// The expected memory is computed pixel by pixel from the rule and then compared with the whole
// target, fourth bytes included.
TEST(BitBlt, CopyBetweenColourBitmapsMatchesThePixelRule) {
  // Target pixel (x, y) inside the block, the clip and the source takes source pixel
  // (x + dx, y + dy) without its fourth byte; every other pixel keeps all four bytes.
  struct Case {
    const char* what;
    bool sourceBottomUp, targetBottomUp;
    int x, y, width, height, sourceX, sourceY;
    std::vector<RECT> clip;  // none: no clip
  };
  // The 31 x 19 source is smaller than the 37 x 23 target, so most blocks reach past the source.
  // The block at x 40 lies wholly outside the target, so nothing may change.
  const Case cases[] = {
      {"whole picture, both top-down", false, false, 0, 0, 37, 23, 0, 0, {}},
      {"bottom-up source into a top-down target", true, false, 0, 0, 37, 23, 0, 0, {}},
      {"shifted block, source partly outside", false, true, 5, 3, 40, 30, 9, 4, {}},
      {"negative source origin", true, true, 0, 0, 20, 10, -3, -2, {}},
      {"two clip rectangles", false, false, 1, 1, 35, 21, 0, 0, {RECT{2, 2, 9, 20}, RECT{15, 4, 33, 7}}},
      {"block outside the target", false, false, 40, 0, 5, 5, 0, 0, {}},
      {"odd widths around vector widths", true, false, 3, 0, 17, 23, 2, 0, {RECT{3, 0, 12, 23}}},
  };
  for (const Case& c : cases) {
    Section source(31, 19, c.sourceBottomUp, 1);
    Section target(37, 23, c.targetBottomUp, 7);
    std::vector<std::uint32_t> expected = target.Bits();
    HRGN clip = nullptr;
    // The first rectangle becomes the region, and each later one is added by union and then
    // deleted.
    for (const RECT& r : c.clip) {
      HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
      if (clip) {
        CombineRgn(clip, clip, part, RGN_OR);
        DeleteObject(part);
      } else {
        clip = part;
      }
    }
    for (int y = 0; y < target.height; ++y) {
      for (int x = 0; x < target.width; ++x) {
        // Maps a target pixel to its source pixel; in the shifted case, target (5, 3) reads source
        // (9, 4).
        const int sx = x - c.x + c.sourceX, sy = y - c.y + c.sourceY;
        const bool inBlock = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
        const bool inSource = sx >= 0 && sy >= 0 && sx < source.width && sy < source.height;
        bool inClip = c.clip.empty();
        for (const RECT& r : c.clip) inClip |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        // Masking with 0x00FFFFFF clears the fourth byte, which the copy must not carry over.
        if (inBlock && inSource && inClip)
          expected[target.memoryRow(y) * target.width + x] = source.At(sx, sy) & 0x00FFFFFFu;
      }
    }
    // A fresh target is made for each case, so no clip carries over between cases.
    if (clip) SelectClipRgn(target.dc, clip);
    ASSERT_TRUE(BitBlt(target.dc, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY, SRCCOPY)) << c.what;
    EXPECT_EQ(target.Bits(), expected) << c.what;
    if (clip) DeleteObject(clip);
  }
}

// Each source row is 16 one-bit pixels, taking two bytes of the table.
TEST(BitBlt, CopyBetweenMonochromeBitmapsKeepsEachBit) {
  // Rows of 16 bits, word-aligned: a pattern with no repeat within a row.
  const BYTE bits[] = {0xA5, 0x3C, 0x0F, 0xF0, 0x96, 0x69, 0xFF, 0x00};
  CBitmap source;
  source.CreateBitmap(16, 4, 1, 1, bits);
  CDC sourceDc;
  sourceDc.CreateCompatibleDC(nullptr);
  CBitmap* oldSource = sourceDc.SelectObject(&source);
  Surface target(1, 16, 4, kBlack);
  target.dc.BitBlt(2, 1, 12, 3, &sourceDc, 1, 0, SRCCOPY);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int sx = x - 2 + 1, sy = y - 1;
      const bool copied = x >= 2 && x < 14 && y >= 1;
      // Pixels are packed from the high bit down. Target (3, 1) reads source bit 2 of row 0: (0xA5
      // >> 5) & 1 = 1, so it is white.
      const bool set = copied && (bits[sy * 2 + sx / 8] >> (7 - sx % 8)) & 1;
      EXPECT_EQ(target.dc.GetPixel(x, y), set ? kWhite : kBlack) << x << "," << y;
    }
  }
  sourceDc.SelectObject(oldSource);
}

// A fresh memory context holds a 1-bit bitmap, so compatible bitmaps follow its depth; once a
// 32-bit surface is selected they become 32-bit, and the screen gives 32 bits too.
TEST(CompatibleBitmap, FollowsTheSelectedBitmapOfAMemoryContext) {
  CDC fresh;
  fresh.CreateCompatibleDC(nullptr);
  CBitmap mono;
  mono.CreateCompatibleBitmap(&fresh, 4, 4);
  BITMAP info{};
  mono.GetBitmap(&info);
  EXPECT_EQ(info.bmBitsPixel, 1) << "a fresh memory context holds a monochrome bitmap";

  Surface colour(32, 2, 2, kBlack);
  CBitmap second;
  second.CreateCompatibleBitmap(&colour.dc, 4, 4);
  second.GetBitmap(&info);
  EXPECT_EQ(info.bmBitsPixel, 32);

  HDC screen = GetDC(nullptr);
  HBITMAP fromScreen = CreateCompatibleBitmap(screen, 2, 2);
  GetObject(fromScreen, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);
  DeleteObject(fromScreen);
  ReleaseDC(nullptr, screen);
}

// For a 3 x 2 section at 4 bytes a pixel, bottom-right (2, 1) is in memory row 0 at byte 8, and
// top-left is in memory row 1 at byte 12. Each pixel stores blue, green, red in that order.
TEST(DibSection, RowsAreBottomUpWithBlueGreenRedBytes) {
  BITMAPINFO bmi{};
  bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(bits, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  SetPixel(dc, 0, 0, RGB(0x11, 0x22, 0x33));  // top-left
  SetPixel(dc, 2, 1, RGB(0x44, 0x55, 0x66));  // bottom-right
  const auto* bytes = static_cast<const BYTE*>(bits);
  // Memory row 0 is the image's bottom row.
  EXPECT_EQ(bytes[2 * 4 + 0], 0x66);
  EXPECT_EQ(bytes[2 * 4 + 1], 0x55);
  EXPECT_EQ(bytes[2 * 4 + 2], 0x44);
  EXPECT_EQ(bytes[12 + 0], 0x33);
  EXPECT_EQ(bytes[12 + 2], 0x11);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(section));

  // Only 32-bit sections are accepted; the same header at 24 bits must fail.
  bmi.bmiHeader.biBitCount = 24;
  EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// While the bitmap is selected into one context, deleting it fails and selecting it into a second
// context returns null.
TEST(Objects, ASelectedBitmapCannotBeDeletedOrSelectedTwice) {
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(first, bitmap);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(SelectObject(second, bitmap), nullptr);
  SelectObject(first, old);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a handle is gone once deleted";
  DeleteDC(first);
  DeleteDC(second);
}

// This background change is why Surface resets its background to white after filling.
TEST(Fills, SolidFillLeavesItsColourAsBackground) {
  Surface s(32, 4, 4, kBlack);
  s.dc.FillSolidRect(1, 1, 2, 2, RGB(7, 8, 9));
  EXPECT_EQ(s.dc.GetBkColor(), RGB(7, 8, 9));
  EXPECT_EQ(s.dc.GetPixel(1, 1), RGB(7, 8, 9));
  EXPECT_EQ(s.dc.GetPixel(2, 2), RGB(7, 8, 9));
  EXPECT_EQ(s.dc.GetPixel(3, 3), kBlack) << "right and bottom edges are exclusive";
}

// For the rectangle 1..5, the right edge is column 4 and the bottom edge is row 4, and both take
// the second colour, corners included.
TEST(Fills, ThreeDimensionalOutlineColoursEachEdge) {
  Surface s(32, 6, 6, kBlack);
  const COLORREF tl = RGB(255, 0, 0), br = RGB(0, 0, 255);
  s.dc.Draw3dRect(CRect(1, 1, 5, 5), tl, br);
  EXPECT_EQ(s.dc.GetPixel(1, 1), tl);
  EXPECT_EQ(s.dc.GetPixel(3, 1), tl);
  EXPECT_EQ(s.dc.GetPixel(1, 3), tl);
  EXPECT_EQ(s.dc.GetPixel(4, 1), br) << "top-right corner belongs to the right edge";
  EXPECT_EQ(s.dc.GetPixel(1, 4), br) << "bottom-left corner belongs to the bottom edge";
  EXPECT_EQ(s.dc.GetPixel(4, 4), br);
  EXPECT_EQ(s.dc.GetPixel(2, 2), kBlack) << "inside untouched";
  EXPECT_EQ(s.dc.GetPixel(5, 5), kBlack);
}

// The frame covers the rectangle's outermost pixels, 0 through 4, and not column or row 5.
TEST(Fills, FrameIsOnePixelInside) {
  Surface s(32, 5, 5, kBlack);
  CBrush brush(RGB(0, 255, 0));
  s.dc.FrameRect(CRect(0, 0, 5, 5), &brush);
  EXPECT_EQ(s.dc.GetPixel(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(s.dc.GetPixel(4, 4), RGB(0, 255, 0));
  EXPECT_EQ(s.dc.GetPixel(2, 2), kBlack);
}

// Counts clearly red pixels to show that ink was drawn. A width for three Ws that is exactly three
// times one W's width shows that no extra spacing is added.
TEST(Text, DrawsInTheTextColourAndMeasures) {
  Surface s(32, 80, 40, kWhite);
  s.dc.SetTextColor(RGB(255, 0, 0));
  s.dc.SetBkMode(TRANSPARENT);
  CRect rect(0, 0, 80, 40);
  s.dc.DrawText("WWW", 3, rect, DT_LEFT | DT_TOP);
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x)
      if (GetRValue(s.dc.GetPixel(x, y)) > 200 && GetGValue(s.dc.GetPixel(x, y)) < 60) ++red;
  EXPECT_GT(red, 10);
  const CSize one = s.dc.GetTextExtent("W", 1);
  const CSize three = s.dc.GetTextExtent("WWW", 3);
  EXPECT_GT(one.cx, 0);
  EXPECT_EQ(three.cx, 3 * one.cx);
}

// Without DT_SINGLELINE, DT_VCENTER has no effect, so the ink starts near the top; with it, the
// letter moves down past row 15 of the 60-pixel rectangle.
TEST(Text, VerticalCentringNeedsASingleLine) {
  Surface s(32, 60, 60, kWhite);
  s.dc.SetTextColor(kBlack);
  s.dc.SetBkMode(TRANSPARENT);
  CRect rect(0, 0, 60, 60);
  auto topmostInk = [&] {
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x)
        if (s.dc.GetPixel(x, y) != kWhite) return y;
    return -1;
  };
  s.dc.DrawText("X", 1, rect, DT_VCENTER);
  const int multiLine = topmostInk();
  s.dc.FillSolidRect(rect, kWhite);
  s.dc.DrawText("X", 1, rect, DT_VCENTER | DT_SINGLELINE);
  const int singleLine = topmostInk();
  EXPECT_LT(multiLine, 15);
  EXPECT_GT(singleLine, 15);
}

// 120 tenths of a point is 12 points, which at 96 dots an inch is 16 pixels. The height is
// negative, so it gives the character height, not the cell height.
TEST(Fonts, PointFontBecomesACharacterHeightAndKeepsTheFace) {
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, "Arial"));
  LOGFONT lf{};
  font.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
}

// Right and bottom edges are exclusive, so (4, 0) lies just outside the first rectangle and (5, 1)
// lies in the gap before the second.
TEST(Regions, RectangleListsCombineAndAnswerHitTests) {
  struct {
    RGNDATAHEADER header;
    RECT rects[2];
  } data{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 2, 0, {0, 0, 10, 2}}, {{0, 0, 4, 1}, {6, 1, 10, 2}}};
  HRGN region = ExtCreateRegion(nullptr, sizeof data, reinterpret_cast<RGNDATA*>(&data));
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(PtInRegion(region, 3, 0));
  EXPECT_FALSE(PtInRegion(region, 4, 0));
  EXPECT_TRUE(PtInRegion(region, 9, 1));
  EXPECT_FALSE(PtInRegion(region, 5, 1));

  HRGN hole = CreateRectRgn(2, 0, 3, 1);
  // Cutting the 1 x 1 hole at (2, 0) splits the first rectangle, so the region stays complex;
  // adding the hole back fills (2, 0) again.
  EXPECT_EQ(CombineRgn(region, region, hole, RGN_DIFF), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(region, 2, 0));
  EXPECT_EQ(CombineRgn(region, region, hole, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(region, 2, 0));
  RECT box;
  GetRgnBox(region, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(box.bottom, 2);
  DeleteObject(hole);
  DeleteObject(region);
}

// Refused in turn: a count of 5 with room for one rectangle, a type other than RDH_RECTANGLES, and
// a count of 1 with only the header's size. A count of 0 gives an empty region.
TEST(Regions, RejectsRegionDataThatDoesNotHoldItsRectangles) {
  struct {
    RGNDATAHEADER header;
    RECT rect;
  } data{{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 5, 0, {0, 0, 1, 1}}, {0, 0, 1, 1}};
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof data, reinterpret_cast<RGNDATA*>(&data)), nullptr);
  data.header.nCount = 1;
  data.header.iType = 7;
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof data, reinterpret_cast<RGNDATA*>(&data)), nullptr);
  data.header.iType = RDH_RECTANGLES;
  HRGN empty = ExtCreateRegion(nullptr, sizeof(RGNDATAHEADER), reinterpret_cast<RGNDATA*>(&data));
  ASSERT_EQ(empty, nullptr) << "count 1 needs room for one rectangle";
  data.header.nCount = 0;
  empty = ExtCreateRegion(nullptr, sizeof(RGNDATAHEADER), reinterpret_cast<RGNDATA*>(&data));
  ASSERT_NE(empty, nullptr);
  RECT box;
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  DeleteObject(empty);
}

// Each input is given in the code page named by the second argument and is expected back as UTF-8;
// code page 0 must leave plain ASCII text as it is.
TEST(CodePages, TextsKeepTheirBytesAndConvertForDisplay) {
  EXPECT_EQ(CodePageToUtf8("Resimden Region Olu\xFEturulama", 1254), "Resimden Region Olu\xC5\x9Fturulama");
  EXPECT_EQ(CodePageToUtf8("\xBD\x54\xA9\x77", 950), "\xE7\xA2\xBA\xE5\xAE\x9A");
  EXPECT_EQ(CodePageToUtf8("plain", 0), "plain");
}

}  // namespace
