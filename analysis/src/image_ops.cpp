#include "image_ops.h"

#include <algorithm>

namespace kestrum {

void BoxAccumulator::AddRow(int y, const std::uint8_t* row, Span span) {
  // Only columns of the span left of the box so far, and right of it, can move its
  // sides. When the span reaches past the box, a nonzero byte lies in the part looked at.
  int left = left_;
  int right = right_;
  if (span.first < left_) {
    const int end = std::min(left_, span.last + 1);
    left = span.first + FirstNonzero(row + span.first, end - span.first);
  }
  const int start = std::max(right_ + 1, span.first);
  if (start <= span.last) {
    const int last = LastNonzero(row + start, span.last + 1 - start);
    if (last >= 0) {
      right = start + last;
    }
  }
  AddSpan(y, Span{left, right});
}

void BoxAccumulator::AddSpan(int y, Span span) {
  if (!found_) {
    top_ = y;
    found_ = true;
  }
  bottom_ = y;
  left_ = std::min(left_, span.first);
  right_ = std::max(right_, span.last);
}

bool TouchesBorder(int width, int height, const Rect2d& box) {
  return box.x <= 4 || box.y <= 4 || Narrow(box.x + box.width) >= width - 4 || Narrow(box.y + box.height) >= height - 4;
}

bool CoversArea(const Rect2d& box, int width, int height, int percent) {
  return static_cast<std::int64_t>(box.width) * box.height * 100 > static_cast<std::int64_t>(width) * height * percent;
}

}  // namespace kestrum
