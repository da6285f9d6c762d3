// Image-level building blocks shared by the primitives and the motion tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrum/kestrum.h"
#include "row_kernels.h"

namespace kestrum {

// Stores an int in a 16-bit record field, wrapping as 16-bit arithmetic does.
inline std::int16_t Narrow(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// Pixels of an image of width x height: the product, or none when it is 0 or less.
inline std::ptrdiff_t PixelCount(int width, int height) {
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(width) * height;
  return count > 0 ? count : 0;
}

// Bounding box of the nonzero pixels of an image, fed row by row from the top.
// Without any nonzero pixel the edges keep their starting values, so the box is
// (width, height, -width, -height).
class BoxAccumulator {
 public:
  BoxAccumulator(int width, int height) : top_(height), bottom_(0), left_(width), right_(0) {}

  // Takes row y (width bytes), which holds at least one nonzero byte, all of them
  // within span.
  void AddRow(int y, const std::uint8_t* row, Span span);
  // Takes row y whose first and last nonzero pixels are span's ends.
  void AddSpan(int y, Span span);

  bool found() const { return found_; }
  Rect2d Box() const { return Rect2d{Narrow(left_), Narrow(top_), Narrow(right_ - left_), Narrow(bottom_ - top_)}; }

 private:
  int top_;
  int bottom_;
  int left_;
  int right_;
  bool found_ = false;
};

// Whether box lies within 4 pixels of the edge of an image of width x height; the
// box's far edges are summed in 16 bits.
bool TouchesBorder(int width, int height, const Rect2d& box);

// The area rule: the box covers more than percent of a region of width x height.
// The products are taken in 64 bits, so no region size can overflow them.
bool CoversArea(const Rect2d& box, int width, int height, int percent);

}  // namespace kestrum
