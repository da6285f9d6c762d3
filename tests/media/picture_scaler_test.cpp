// Scaling a 24-bit picture: each part of the picture stays where it was and keeps its
// colour, rows keep their order and padding, and sizes that are not positive are refused.
#include <qlmedia/picture_scaler.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

using Bgr = std::array<BYTE, 3>;

// A picture whose quarters are four colours: stored row 0 first, as the rows are kept.
std::vector<BYTE> Quarters(LONG width, LONG height, const Bgr (&colours)[4]) {
  std::vector<BYTE> picture(static_cast<size_t>(DibRowBytes(width) * height), 0xEE);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      const Bgr& c = colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      std::copy(c.begin(), c.end(), picture.begin() + y * DibRowBytes(width) + x * 3);
    }
  return picture;
}

// The filter may round a colour by a step or two.
testing::AssertionResult PixelNear(const std::vector<BYTE>& picture, LONG width, LONG x, LONG y, const Bgr& colour) {
  const BYTE* p = picture.data() + y * DibRowBytes(width) + x * 3;
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(p[i]) - int(colour[i])) > 3)
      return testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]);
  return testing::AssertionSuccess();
}

TEST(PictureScalerTest, QuartersStayInPlaceAtEverySize) {
  const Bgr colours[4] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {90, 90, 90}};
  struct Case {
    LONG sw, sh, tw, th;
  };
  // Down from a camera size, up, and odd widths whose rows are padded.
  for (const Case c :
       {Case{640, 480, 352, 288}, Case{640, 480, 176, 144}, Case{176, 144, 352, 288}, Case{30, 18, 13, 7}}) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th);
    const std::vector<BYTE> source = Quarters(c.sw, c.sh, colours);
    std::vector<BYTE> target(static_cast<size_t>(DibRowBytes(c.tw) * c.th), 0x11);
    ASSERT_TRUE(ScaleRgb24Picture(source.data(), c.sw, c.sh, target.data(), c.tw, c.th));
    EXPECT_TRUE(PixelNear(target, c.tw, 0, 0, colours[0]));
    EXPECT_TRUE(PixelNear(target, c.tw, c.tw - 1, 0, colours[1]));
    EXPECT_TRUE(PixelNear(target, c.tw, 0, c.th - 1, colours[2]));
    EXPECT_TRUE(PixelNear(target, c.tw, c.tw - 1, c.th - 1, colours[3]));
  }
}

TEST(PictureScalerTest, SizesThatAreNotPositiveAreRefused) {
  std::vector<BYTE> picture(64 * 64 * 3);
  EXPECT_FALSE(ScaleRgb24Picture(picture.data(), 0, 8, picture.data(), 8, 8));
  EXPECT_FALSE(ScaleRgb24Picture(picture.data(), 8, 8, picture.data(), 8, -1));
  EXPECT_FALSE(ScaleRgb24Picture(nullptr, 8, 8, picture.data(), 8, 8));
}

}  // namespace
