// Two grey frames of a still scene, the second with blocks of changed pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrum/kestrum.h"
#include "test_image.h"

struct Block {
  int x, y, width, height;
};

struct MotionScene {
  // Every pixel of a block differs by `delta` between the frames.
  MotionScene(int width, int height, const std::vector<Block>& changed, int delta = 100)
      : prev(width, height), cur(width, height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        prev.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 13) % 128);
      }
    }
    cur.pixels = prev.pixels;
    for (const Block& block : changed) {
      for (int y = block.y; y < block.y + block.height; ++y) {
        for (int x = block.x; x < block.x + block.width; ++x) {
          cur.at(x, y) = static_cast<std::uint8_t>(prev.at(x, y) + delta);
        }
      }
    }
  }

  TestImage prev;
  TestImage cur;
};

inline MotionRegion Region(Rect2d rect, int mode, int threshold = 50, int areaPercent = 0) {
  MotionRegion region{};
  region.rect = rect;
  region.areaPercent = static_cast<std::int16_t>(areaPercent);
  region.diffThreshold = static_cast<std::int16_t>(threshold);
  region.alarmMode = static_cast<std::int8_t>(mode);
  return region;
}
