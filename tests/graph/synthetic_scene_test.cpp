// The synthetic camera's scene against its plain per-pixel form, byte for byte: every
// option and setting that changes the picture, widths around the vector widths, frame
// numbers beyond 32 bits, and the square partly outside the picture.
#include <qlmedia/synthetic_camera.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The hash that scene columns 2 * pair and 2 * pair + 1 share.
uint32_t ReferenceNoiseHash(uint32_t seed, int64_t frame, LONG pair, LONG y) {
  uint32_t h = seed * 0x9E3779B1u ^ uint32_t(frame) * 0x85EBCA77u ^ uint32_t(frame >> 32) * 0x27D4EB2Fu ^
               uint32_t(pair) * 0xC2B2AE3Du ^ uint32_t(y) * 0x165667B1u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// The scene as the camera's documentation states it, one pixel at a time.
std::vector<BYTE> ReferenceScene(const SyntheticCameraConfig& camera, const SceneSettings& settings, LONG width,
                                 LONG height, int64_t frame) {
  BYTE background[3];
  for (int channel = 0; channel < 3; ++channel)
    background[(channel + settings.videoInput % 3) % 3] = camera.background[channel];
  const LONG side = std::clamp<LONG>(height * camera.objectSize / 100, std::min<LONG>(2, height), height);
  const LONG left = LONG(frame * camera.speed % (width + side)) - side;
  const LONG top = (height - side) / 2;
  std::vector<BYTE> bgr(size_t(width) * size_t(height) * 3);
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const LONG sx = settings.bMirror ? width - 1 - x : x;
      const bool bObject = sx >= left && sx < left + side && y >= top && y < top + side;
      const BYTE* rgb = bObject ? camera.object : background;
      int offset = int(settings.brightness);
      if (camera.noise > 0) {
        // Half of the pair's hash (the low one for an even column) scaled to the span of
        // 2 * noise + 1 values.
        const uint32_t hash = ReferenceNoiseHash(camera.seed, frame, sx / 2, y);
        const uint32_t half = sx % 2 == 0 ? hash & 0xFFFF : hash >> 16;
        offset += int(half * uint32_t(2 * camera.noise + 1) >> 16) - camera.noise;
      }
      BYTE* p = &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3];
      for (int channel = 0; channel < 3; ++channel) p[channel] = BYTE(std::clamp(rgb[2 - channel] + offset, 0, 255));
    }
  }
  return bgr;
}

TEST(SyntheticSceneRows, MatchThePlainFormByteForByte) {
  struct Case {
    const char* options;
    SceneSettings settings;
    LONG width, height;
    int64_t frame;
  };
  const Case cases[] = {
      {"A", {}, 640, 48, 7},
      {"A:noise=64,seed=4294967295", {}, 97, 31, 123456},
      {"A:noise=1", {1, 0, false}, 33, 17, 3},
      {"A:noise=0", {2, 30, false}, 40, 20, 9},
      {"A:noise=64", {0, 64, false}, 64, 16, 5},
      {"A:noise=64", {0, -64, true}, 63, 16, 5},
      {"A:noise=37,size=100,speed=1000", {}, 1, 1, 77},
      {"A:noise=8,size=60,speed=0", {0, 0, true}, 31, 29, 0},
      {"A:noise=8,speed=13", {0, 5, true}, 176, 144, int64_t(1) << 33},
      {"A:noise=20,background=FF0080,object=00FF7F,size=10", {3, -20, false}, 352, 12, 41},
  };
  for (const Case& c : cases) {
    const std::vector<SyntheticCameraConfig> cameras = ParseTestCameras(c.options, nullptr);
    ASSERT_EQ(cameras.size(), 1u) << c.options;
    for (int64_t frame = c.frame; frame < c.frame + 12; frame += 5) {
      std::vector<BYTE> bgr(size_t(c.width) * size_t(c.height) * 3 + 16, 0xA5);
      RenderScene(cameras[0], c.settings, c.width, c.height, frame, bgr.data());
      EXPECT_EQ(std::vector<BYTE>(bgr.end() - 16, bgr.end()), std::vector<BYTE>(16, 0xA5))
          << c.options << " wrote past the picture";
      bgr.resize(bgr.size() - 16);
      EXPECT_EQ(bgr, ReferenceScene(cameras[0], c.settings, c.width, c.height, frame))
          << c.options << " " << c.width << "x" << c.height << " frame " << frame;
    }
  }
}

}  // namespace
