/*
 * Plain per-pixel versions of the image operations on 8-bit Buf2d images, one loop per step.
 * Subtract, Binarize, Erode and FindTarget are building blocks. DetectMotion chains difference,
 * threshold, erosion and bounding box for one pair of frames. DetectMotionMultiple runs that chain
 * on each region cut from the frames and maps its results back to frame coordinates. Callers own
 * every output buffer and must size it to at least width x height bytes; only the two detectors
 * allocate, and only for their own masks and crops.
 */
#include "scalar_reference.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace scalar_reference {
namespace {

// Keeps the low 16 bits, so values wrap rather than clamp: 40000 becomes -25536.
std::int16_t Short(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// A negative product from bad sizes counts as zero pixels, so the loops that use it do not run.
int Pixels(const Buf2d& image) {
  const int product = image.width * image.height;
  return product > 0 ? product : 0;
}

// Does no bounds check; callers keep x and y inside the image.
std::uint8_t Pixel(const Buf2d& image, int x, int y) { return image.data[y * image.width + x]; }

bool RowHasPixel(const Buf2d& image, int y) {
  for (int x = 0; x < image.width; ++x) {
    if (Pixel(image, x, y) != 0) return true;
  }
  return false;
}

bool ColumnHasPixel(const Buf2d& image, int x) {
  for (int y = 0; y < image.height; ++y) {
    if (Pixel(image, x, y) != 0) return true;
  }
  return false;
}

}  // namespace

// On a size mismatch it returns 0xFFFF and leaves out untouched. Otherwise it writes |a - b| for
// each pixel, so 30 and 200 give 170, and returns 1.
std::int32_t Subtract(const Buf2d& a, const Buf2d& b, Buf2d* out) {
  if (a.width != b.width || a.height != b.height) return 0xFFFF;
  out->width = a.width;
  out->height = a.height;
  for (int i = 0; i < Pixels(a); ++i) out->data[i] = static_cast<std::uint8_t>(std::abs(a.data[i] - b.data[i]));
  return 1;
}

void Crop(const Buf2d& source, Rect2d rect, Buf2d* child) {
  child->width = rect.width;
  child->height = rect.height;
  for (int row = 0; row < rect.height; ++row) {
    for (int col = 0; col < rect.width; ++col) {
      child->data[row * rect.width + col] = Pixel(source, rect.x + col, rect.y + row);
    }
  }
}

// Writes 255 where the mode's test holds and 0 elsewhere. Mode 1 keeps values at or beyond either
// bound, mode 2 keeps values outside [first, second], mode 3 keeps one value, and modes 4 and 5
// keep values above or below first. The size is copied even when the mode is refused.
std::int32_t Binarize(const Buf2d& source, Buf2d* target, int mode, int first, int second) {
  target->width = source.width;
  target->height = source.height;
  if (mode < 1 || mode > 5) return 0xFFFF;
  if (mode == 2) {
    // In mode 2 an upper bound of 0xFFFF is refused; a larger bound is clamped to 255, the top
    // pixel value.
    if (second == 0xFFFF) return 0xFFFF;
    if (second > 255) second = 255;
  }
  for (int i = 0; i < Pixels(source); ++i) {
    const int v = source.data[i];
    bool set = false;
    if (mode == 1) set = v <= second || v >= first;
    if (mode == 2) set = v < first || v > second;
    if (mode == 3) set = v == first;
    if (mode == 4) set = v > first;
    if (mode == 5) set = v < first;
    target->data[i] = set ? 255 : 0;
  }
  return 1;
}

// Counts nonzero pixels and judges the count with the same five tests Binarize applies to pixel
// values; any other mode leaves *alarm as it was.
void GetAlarm(const Buf2d& image, int mode, int first, int second, std::uint8_t* alarm) {
  int n = 0;
  for (int i = 0; i < Pixels(image); ++i) n += image.data[i] != 0;
  if (mode == 1) *alarm = n <= second || n >= first;
  if (mode == 2) *alarm = n < first || n > second;
  if (mode == 3) *alarm = n == first;
  if (mode == 4) *alarm = n > first;
  if (mode == 5) *alarm = n < first;
}

// Scans rows from each end and columns from each end for the first that holds a nonzero pixel.
// Width is right minus left, so a lone pixel at (5, 7) gives (5, 7, 0, 0). With no pixel set the
// starting values remain, giving (width, height, -width, -height).
void FindTarget(const Buf2d& image, Rect2d* box, std::uint8_t* found) {
  int top = image.height, bottom = 0, left = image.width, right = 0;
  for (int y = 0; y < image.height; ++y) {
    if (RowHasPixel(image, y)) {
      top = y;
      break;
    }
  }
  for (int y = image.height - 1; y >= 0; --y) {
    if (RowHasPixel(image, y)) {
      bottom = y;
      break;
    }
  }
  for (int x = 0; x < image.width; ++x) {
    if (ColumnHasPixel(image, x)) {
      left = x;
      break;
    }
  }
  for (int x = image.width - 1; x >= 0; --x) {
    if (ColumnHasPixel(image, x)) {
      right = x;
      break;
    }
  }
  *box = Rect2d{Short(left), Short(top), Short(right - left), Short(bottom - top)};
  *found = 0;
  for (int y = 0; y < image.height; ++y) {
    if (RowHasPixel(image, y)) *found = 1;
  }
}

// The box touches when any side lies within 4 pixels of the matching image edge. In a 100-wide
// image, x = 10 and width 86 give right = 96 >= 96, so it touches.
void DetectBoundary(const Buf2d& image, Rect2d box, std::uint8_t* touches) {
  const std::int16_t right = Short(box.x + box.width);
  const std::int16_t bottom = Short(box.y + box.height);
  *touches = box.x <= 4 || box.y <= 4 || right >= image.width - 4 || bottom >= image.height - 4;
}

// Each output pixel is the AND of its 3x3 neighbourhood, skipping neighbours outside the frame, so
// on a 0/255 mask a pixel stays 255 only if every in-frame neighbour is 255. Source and target
// must be different buffers, or already-eroded values would feed later pixels. The target's size
// is not set.
void Erode(const Buf2d& source, Buf2d* target) {
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      std::uint8_t value = 0xFF;
      for (int ny = y - 1; ny <= y + 1; ++ny) {
        for (int nx = x - 1; nx <= x + 1; ++nx) {
          if (nx >= 0 && nx < source.width && ny >= 0 && ny < source.height) {
            value &= Pixel(source, nx, ny);
          }
        }
      }
      target->data[y * source.width + x] = value;
    }
  }
}

void DetectMotion(const Buf2d& prev, const Buf2d& cur, Buf2d* work, std::int16_t diffThreshold,
                  std::int16_t areaPercent, std::uint8_t* alarm, Rect2d* box, std::uint8_t* found) {
  // A separate mask is needed because Erode cannot read and write work at once.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(Pixels(prev)));
  Subtract(prev, cur, work);
  for (int i = 0; i < Pixels(*work); ++i) mask[i] = work->data[i] > diffThreshold ? 255 : 0;
  const Buf2d maskImage{mask.data(), work->width, work->height};
  Erode(maskImage, work);
  FindTarget(*work, box, found);
  // The alarm needs the box to cover more than areaPercent percent of the frame. With a 100x100
  // frame, 10 percent and a 40x30 box, 120000 > 100000 raises it. The 64-bit products cannot
  // overflow.
  const long long moving = static_cast<long long>(box->width) * box->height * 100;
  const long long limit = static_cast<long long>(work->width) * work->height * areaPercent;
  *alarm = *found == 1 && moving > limit;
  work->width = prev.width;
  work->height = prev.height;
}

int DetectMotionMultiple(const Buf2d& prev, const Buf2d& cur, std::int16_t count, const MotionRegion* regions,
                         std::uint8_t* alarms, Point2d* centres, Rect2d* targets, std::uint8_t* found) {
  for (int i = 0; i < count; ++i) {
    alarms[i] = 0;
    // Regions reaching out of the frame are cut to the frame.
    const Rect2d asked = regions[i].rect;
    // Clipping example: a region (-10, 5, 50, 20) on a 40x30 frame becomes (0, 5, 40, 20).
    const int left = std::max(0, int{asked.x});
    const int top = std::max(0, int{asked.y});
    const int right = std::min(asked.x + asked.width, int{prev.width});
    const int bottom = std::min(asked.y + asked.height, int{prev.height});
    // A region left with no area is reported as not found and skipped.
    if (right <= left || bottom <= top) {
      found[i] = 0;
      continue;
    }
    const Rect2d rect{Short(left), Short(top), Short(right - left), Short(bottom - top)};
    const auto size = static_cast<std::size_t>(rect.width * rect.height);
    std::vector<std::uint8_t> first(size), second(size), third(size);
    Buf2d prevCrop{first.data(), 0, 0}, curCrop{second.data(), 0, 0}, work{third.data(), 0, 0};
    Crop(prev, rect, &prevCrop);
    Crop(cur, rect, &curCrop);
    std::uint8_t alarm = 0;
    Rect2d box{};
    DetectMotion(prevCrop, curCrop, &work, regions[i].diffThreshold, regions[i].areaPercent, &alarm, &box, &found[i]);
    if (found[i] == 1) {
      // The border mode tests the box against the cropped image, so it reports boxes near the
      // region's edges, not the frame's. Any other mode leaves the alarm at 0.
      if (regions[i].alarmMode == MOTION_MODE_AREA) alarms[i] = alarm;
      if (regions[i].alarmMode == MOTION_MODE_BORDER) DetectBoundary(work, box, &alarms[i]);
      // Box coordinates are relative to the crop, so the crop origin is added back; half widths
      // round down.
      centres[i] = Point2d{Short(rect.x + box.x + box.width / 2), Short(rect.y + box.y + box.height / 2)};
      targets[i] = Rect2d{Short(rect.x + box.x), Short(rect.y + box.y), box.width, box.height};
    }
  }
  return count;
}

}  // namespace scalar_reference
