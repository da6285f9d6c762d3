// Grey images owned by a test and lent to the library as Buf2d records. The pixel
// vector holds exactly width x height bytes, so the sanitizers catch any access
// beyond it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "kestrum/kestrum.h"

struct TestImage {
  TestImage(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(std::max(0, w * h)), fill) {}

  Buf2d buf() { return Buf2d{pixels.data(), static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)}; }
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }

  // Sets the block of w x h pixels whose top-left pixel is (x, y).
  void Fill(int x, int y, int w, int h, std::uint8_t value) {
    for (int row = y; row < y + h; ++row) {
      for (int col = x; col < x + w; ++col) {
        at(col, row) = value;
      }
    }
  }

  int width;
  int height;
  std::vector<std::uint8_t> pixels;
};

inline bool operator==(const Rect2d& a, const Rect2d& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator==(const Point2d& a, const Point2d& b) { return a.x == b.x && a.y == b.y; }

inline std::ostream& operator<<(std::ostream& out, const Rect2d& r) {
  return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
inline std::ostream& operator<<(std::ostream& out, const Point2d& p) { return out << "(" << p.x << ", " << p.y << ")"; }
