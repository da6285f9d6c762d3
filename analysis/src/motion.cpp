// The single- and multi-region motion tests.
//
// Both run difference, threshold, erosion and bounding box in one pass over a region's
// rows: the motion mask is kept as bits for three rows at a time, and an eroded row is
// worked out, 64 columns at a time, only when all three of its rows hold motion that
// may line up. Nothing is cropped or copied.

#include <algorithm>
#include <cstring>

#include "image_ops.h"
#include "kestrum/kestrum.h"
#include "row_kernels.h"

using namespace kestrum;

namespace {

// A region of two frames: its top-left pixel in each and each frame's row stride.
struct RegionView {
  const std::uint8_t* prev;
  const std::uint8_t* cur;
  int prevStride;
  int curStride;
  int width;   // above 0
  int height;  // above 0
};

struct Motion {
  Rect2d box;
  bool found;
};

// Finds the bounding box of the eroded motion mask of a region. With work, the eroded
// mask is also written there, packed at the region's width.
Motion ScanMotion(const RegionView& region, int threshold, std::uint8_t* work) {
  const int width = region.width;
  const int height = region.height;
  const auto rowOffset = [](int y, int stride) { return static_cast<std::ptrdiff_t>(y) * stride; };
  BoxAccumulator box(width, height);
  if (work != nullptr) {
    std::memset(work, 0, static_cast<std::size_t>(PixelCount(width, height)));
  }

  BitWord rows[3][kMaxBitWords];
  BitWord eroded[kMaxBitWords];
  MotionMap moved[3];
  const auto makeRow = [&](int y) {
    moved[y % 3] = MotionBitsRow(region.prev + rowOffset(y, region.prevStride),
                                 region.cur + rowOffset(y, region.curStride), rows[y % 3], width, threshold);
  };

  makeRow(0);
  for (int y = 0; y < height; ++y) {
    if (y + 1 < height) {
      makeRow(y + 1);
    }
    // Rows outside the region repeat the middle row, which leaves the AND unchanged.
    const int at = y % 3;
    const int above = y > 0 ? (y - 1) % 3 : at;
    const int below = y + 1 < height ? (y + 1) % 3 : at;
    // An eroded pixel needs its column set in all three rows.
    if ((moved[above] & moved[at] & moved[below]) == 0) {
      continue;
    }
    const Span span = ErodeBits(rows[above], rows[at], rows[below], work != nullptr ? eroded : nullptr, width);
    if (span.empty()) {
      continue;
    }
    box.AddSpan(y, span);
    if (work != nullptr) {
      SetMaskBytes(eroded, work + rowOffset(y, width), width);
    }
  }
  return Motion{box.Box(), box.found()};
}

// The part of rect that lies in a frame of width x height; width and height 0 when
// nothing of it does.
Rect2d ClipToFrame(const Rect2d& rect, int width, int height) {
  const int left = std::max<int>(rect.x, 0);
  const int top = std::max<int>(rect.y, 0);
  const int right = std::min(rect.x + rect.width, width);
  const int bottom = std::min(rect.y + rect.height, height);
  if (right <= left || bottom <= top) {
    return Rect2d{0, 0, 0, 0};
  }
  return Rect2d{Narrow(left), Narrow(top), Narrow(right - left), Narrow(bottom - top)};
}

}  // namespace

void NUVARO_Detect_Motion(const Buf2d* prev, const Buf2d* cur, Buf2d* work, int16_t diffThreshold, int16_t areaPercent,
                          uint8_t* alarm, Rect2d* box, uint8_t* found) {
  // Images of different sizes have no pixel pairs to compare: prev is compared with
  // itself, so nothing moves.
  if (cur->width != prev->width || cur->height != prev->height) {
    cur = prev;
  }
  const int width = prev->width;
  const int height = prev->height;
  if (width <= 0 || height <= 0) {
    // Nothing to erode or find; the difference step still runs over the pixel count.
    NUVARO_Subtract_Image(prev, cur, work);
    *box = BoxAccumulator(width, height).Box();
    *found = 0;
    *alarm = 0;
    return;
  }
  const RegionView region{prev->data, cur->data, width, width, width, height};
  const Motion motion = ScanMotion(region, diffThreshold, work->data);
  *box = motion.box;
  *found = motion.found ? 1 : 0;
  *alarm = motion.found && CoversArea(motion.box, width, height, areaPercent) ? 1 : 0;
  work->width = prev->width;
  work->height = prev->height;
}

int NUVARO_Detect_Motion_Multiple(const Buf2d* prev, const Buf2d* cur, int16_t count, const MotionRegion* regions,
                                  uint8_t* alarms, Point2d* centres, Rect2d* targets, uint8_t* found) {
  // Regions are clipped to the part that both frames hold.
  const int frameWidth = std::max(0, std::min<int>(prev->width, cur->width));
  const int frameHeight = std::max(0, std::min<int>(prev->height, cur->height));
  for (int i = 0; i < count; ++i) {
    MotionRegion descriptor;
    std::memcpy(&descriptor, &regions[i], sizeof descriptor);
    alarms[i] = 0;
    const Rect2d rect = ClipToFrame(descriptor.rect, frameWidth, frameHeight);
    if (rect.width == 0) {
      found[i] = 0;
      continue;
    }
    const RegionView region{prev->data + static_cast<std::ptrdiff_t>(rect.y) * prev->width + rect.x,
                            cur->data + static_cast<std::ptrdiff_t>(rect.y) * cur->width + rect.x,
                            prev->width,
                            cur->width,
                            rect.width,
                            rect.height};
    const Motion motion = ScanMotion(region, descriptor.diffThreshold, nullptr);
    found[i] = motion.found ? 1 : 0;
    if (!motion.found) {
      continue;
    }
    const Rect2d& box = motion.box;
    switch (descriptor.alarmMode) {
      case MOTION_MODE_AREA:
        alarms[i] = CoversArea(box, rect.width, rect.height, descriptor.areaPercent) ? 1 : 0;
        break;
      case MOTION_MODE_BORDER: alarms[i] = TouchesBorder(rect.width, rect.height, box) ? 1 : 0; break;
      default: break;
    }
    centres[i] = Point2d{Narrow(rect.x + box.x + box.width / 2), Narrow(rect.y + box.y + box.height / 2)};
    targets[i] = Rect2d{Narrow(rect.x + box.x), Narrow(rect.y + box.y), box.width, box.height};
  }
  return count;
}
