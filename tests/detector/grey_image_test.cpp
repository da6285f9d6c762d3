// What the motion filter hands to the image-analysis library, seen through a stand-in
// library that records each call: the grey images, their pairing and the regions.

#include "detector_support.h"
#include "kestrum_probe.h"

#include <gtest/gtest.h>

namespace {

// Every graph here is 64 by 48, a width not above 352, so of the two logo files the 32-pixel one
// is the one the filter reads.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The grey value of one pixel by the definition: (151 G + 105 R) / 256, blue ignored.
uint8_t ReferenceGrey(COLORREF color) { return uint8_t((151 * GetGValue(color) + 105 * GetRValue(color)) / 256); }

// Builds the expected grey image: one byte per pixel, rows from the top down, so 3072 bytes at 64
// by 48. The weights sum to 256, so white gives 255 and the value always fits a byte. For example,
// RGB(10, 20, 30) gives (151 * 20 + 105 * 10) / 256 = 4070 / 256, truncated to 15.
std::vector<uint8_t> ReferenceGreyImage(const Picture& picture) {
  std::vector<uint8_t> grey;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) grey.push_back(ReferenceGrey(picture.At(x, y)));
  }
  return grey;
}

// A picture with no symmetry: every pixel differs from its mirror images.
Picture Asymmetric(int width, int height, int seed) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // BYTE() wraps each channel modulo 256, and the seed moves each channel by a different step,
      // so different seeds give different frames. For example, x 1, y 2, seed 1 gives RGB(14, 29,
      // 3).
      picture.Set(x, y, RGB(BYTE(x * 7 + y * 3 + seed), BYTE(x * 5 + y * 11 + 2 * seed), BYTE(x * y + seed)));
    }
  }
  return picture;
}

class GreyImages : public ::testing::Test {
 protected:
  // Clears the probe's process-wide record and script, so calls left by an earlier test are not
  // counted here.
  void SetUp() override { ProbeReset(); }

  TempWorkspace workspace;
  MotionGraph graph{kWidth, kHeight};
};

TEST_F(GreyImages, AreTopDownGreyOfTheFrameBeforeAnythingIsDrawn) {
  ZoneTable zones = DefaultZones();
  // The red outline round the frame and the logo written next would change edge and top pixels. A
  // match with the reference grey therefore shows that the grey is taken before anything is drawn.
  zones[0] = Zone(0, 0, kWidth, kHeight, RGB(255, 0, 0));
  graph.SetZones(zones);
  WriteOverlayBitmap(workspace.PathOf("logo32.bmp"), 32, [](int, int) { return RGB(1, 2, 3); });
  graph.Prime(Asymmetric(kWidth, kHeight, 0));
  // Drops the calls Prime made, so each of the two pushes accounts for exactly one.
  ProbeReset();
  const Picture first = Asymmetric(kWidth, kHeight, 1);
  const Picture second = Asymmetric(kWidth, kHeight, 2);
  ASSERT_EQ(graph.Push(first), S_OK);
  ASSERT_EQ(graph.Push(second), S_OK);

  const std::vector<ProbeCall> calls = ProbeCalls();
  ASSERT_EQ(calls.size(), 2u);
  const std::vector<uint8_t> greyFirst = ReferenceGreyImage(first);
  const std::vector<uint8_t> greySecond = ReferenceGreyImage(second);
  // The second call is the one pairing the two pushed frames.
  const ProbeCall& call = calls[1];
  EXPECT_EQ(call.first.width, kWidth);
  EXPECT_EQ(call.first.height, kHeight);
  EXPECT_EQ(call.second.width, kWidth);
  EXPECT_EQ(call.second.height, kHeight);
  // The two images live in two blocks used in turn; the one in block 0 always goes first.
  const bool bInOrder = call.first.pixels == greyFirst && call.second.pixels == greySecond;
  const bool bSwapped = call.first.pixels == greySecond && call.second.pixels == greyFirst;
  EXPECT_TRUE(bInOrder || bSwapped) << "the images are not the reference grey of the two frames";
  // The first call pairs the primed frame with the first push, on either side.
  EXPECT_EQ(calls[0].first.pixels == greyFirst || calls[0].second.pixels == greyFirst, true);
}

TEST_F(GreyImages, RegionsFollowTheZonesCutToTheFrame) {
  ZoneTable zones = DefaultZones();
  // Arguments run left, top, right, bottom, colour, enabled, alarm mode, threshold; the rectangles
  // come back as x, y, width, height.
  zones[0] = Zone(0, 0, kWidth, kHeight, 0, TRUE, 2, 30);
  zones[1] = Zone(5, 6, 25, 16, 0, FALSE, 2, 12);
  zones[2] = Zone(-10, 40, 20, 100, 0, TRUE, 7, 300);
  zones[3] = Zone(63, 0, 80, 10, 0, TRUE, 1, 50);
  zones[4] = Zone(30, 20, 10, 40, 0, TRUE, 2, 50);
  zones[5] = Zone(2, 3, 5, 9, 0, TRUE, 0, 99999);
  graph.SetZones(zones);
  graph.Prime(Picture(kWidth, kHeight));
  const std::vector<ProbeCall> calls = ProbeCalls();
  ASSERT_FALSE(calls.empty());
  const std::vector<MotionRegion>& regions = calls.back().regions;
  ASSERT_EQ(regions.size(), size_t(MOTION_ZONE_COUNT));
  struct Expected {
    Rect2d rect;
    int8_t alarmMode;
    int16_t diffThreshold;
  };
  // Modes 0 and 7 both come out as 1, while 1 and 2 stay as they are, and empty rectangles still
  // keep their mode and threshold. int16_t(99999) wraps to -31073, so the threshold is expected
  // cut to 16 bits as it is.
  const Expected expected[] = {
      {{0, 0, kWidth, kHeight}, 2, 30},
      {{0, 0, 0, 0}, 2, 12},     // disabled: empty
      {{0, 40, 20, 8}, 1, 300},  // cut at the left and bottom; unknown mode: area rule
      {{0, 0, 0, 0}, 1, 50},     // one column left inside: too small
      {{0, 0, 0, 0}, 2, 50},     // inverted
      {{2, 3, 3, 6}, 1, int16_t(99999)},
  };
  for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
    const MotionRegion& r = regions[size_t(i)];
    EXPECT_EQ(r.rect.x, expected[i].rect.x) << "region " << i;
    EXPECT_EQ(r.rect.y, expected[i].rect.y) << "region " << i;
    EXPECT_EQ(r.rect.width, expected[i].rect.width) << "region " << i;
    EXPECT_EQ(r.rect.height, expected[i].rect.height) << "region " << i;
    EXPECT_EQ(r.alarmMode, expected[i].alarmMode) << "region " << i;
    EXPECT_EQ(r.diffThreshold, expected[i].diffThreshold) << "region " << i;
    EXPECT_EQ(r.areaPercent, 0) << "region " << i;
  }
}

TEST_F(GreyImages, ShortSamplesAreNeitherComparedNorDrawn) {
  ZoneTable zones = DefaultZones();
  zones[1] = Zone(2, 2, 30, 30, RGB(255, 0, 0));
  graph.SetZones(zones);
  const Picture still = Asymmetric(kWidth, kHeight, 5);
  graph.Prime(still);
  ProbeReset();
  std::vector<BYTE> shortFrame = Asymmetric(kWidth, kHeight, 9).Bytes();
  // One byte short of the 64 * 48 * 3 bytes of a full frame.
  shortFrame.resize(shortFrame.size() - 1);
  ASSERT_EQ(graph.PushBytes(shortFrame), S_OK);
  EXPECT_TRUE(ProbeCalls().empty());
  // Had the short sample been drawn into, the red zone outline would have changed these bytes.
  EXPECT_EQ(graph.LastOutputBytes(), shortFrame) << "nothing is drawn into a short sample";
  ASSERT_EQ(graph.Push(still), S_OK);
  const std::vector<ProbeCall> calls = ProbeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first.pixels, calls[0].second.pixels) << "the full frames are compared, the short one skipped";
}

TEST_F(GreyImages, ANewFrameSizeStartsANewPair) {
  graph.Prime(Picture(kWidth, kHeight));
  graph.Reconnect(80, 60);
  ProbeReset();
  ASSERT_EQ(graph.Push(Picture(80, 60, RGB(10, 20, 30))), S_OK);
  EXPECT_TRUE(ProbeCalls().empty()) << "an image of the old size is never compared with one of the new";
  // Only the second frame of the new size makes a call, with both images 80 by 60.
  ASSERT_EQ(graph.Push(Picture(80, 60, RGB(10, 20, 30))), S_OK);
  const std::vector<ProbeCall> calls = ProbeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first.width, 80);
  EXPECT_EQ(calls[0].second.height, 60);
}

}  // namespace
