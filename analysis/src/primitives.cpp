// The grey-image primitives.

#include <cstring>

#include "image_ops.h"
#include "kestrum/kestrum.h"
#include "row_kernels.h"

using namespace kestrum;

namespace {

constexpr char kVersion[] = "**** v1.00 at Nov 30 2003 ****\n";
static_assert(sizeof kVersion == 32, "the version text fills 32 bytes, NUL included");

// Whether a source value v becomes 255 under a threshold mode; the bounds are already
// checked and limited.
bool Passes(int mode, int v, int first, int second) {
  // Mode 1 is an outside-band test. For example, with first 200 and second 50, v 30 and v 220 pass
  // but v 100 fails. Modes 3 to 5 use only first.
  switch (mode) {
    case 1: return v <= second || v >= first;
    case 2: return v < first || v > second;
    case 3: return v == first;
    case 4: return v > first;
    default: return v < first;  // 5
  }
}

}  // namespace

// The halves are taken before adding, so x 10 with width 7 gives 10 + 3 = 13.
void NUVARO_Get_Center(Rect2d rect, Point2d* centre) {
  centre->x = Narrow(rect.x + rect.width / 2);
  centre->y = Narrow(rect.y + rect.height / 2);
}

void NUVARO_Get_Kestrum_Version(char* buffer) { std::memcpy(buffer, kVersion, sizeof kVersion); }

// Sizes are compared before any field of out is written, so a rejected call changes nothing. Sizes
// of 0 or below give a pixel count of 0, so no bytes are read or written.
int32_t NUVARO_Subtract_Image(const Buf2d* a, const Buf2d* b, Buf2d* out) {
  if (a->width != b->width || a->height != b->height) {
    return KESTRUM_REJECTED;
  }
  out->width = a->width;
  out->height = a->height;
  AbsDiffRow(a->data, b->data, out->data, PixelCount(a->width, a->height));
  return KESTRUM_DONE;
}

// The child's size is set even when the rectangle is empty; then no bytes are copied. Rows are
// read at the source's stride and written back to back at rect.width.
void NUVARO_Get_Buf_Child2d(const Buf2d* source, Rect2d rect, Buf2d* child) {
  child->width = rect.width;
  child->height = rect.height;
  if (rect.width <= 0 || rect.height <= 0) {
    return;
  }
  const std::uint8_t* from = source->data + static_cast<std::ptrdiff_t>(rect.y) * source->width + rect.x;
  std::uint8_t* to = child->data;
  for (int y = 0; y < rect.height; ++y) {
    std::memcpy(to, from, static_cast<std::size_t>(rect.width));
    from += source->width;
    to += rect.width;
  }
}

// The target's size is copied before the mode check, so a rejected call still changes it. In mode
// 2, a second bound of 0xFFFF is rejected and any other value above 255 is limited to 255.
int32_t NUVARO_Binarize(const Buf2d* source, Buf2d* target, int mode, int first, int second) {
  target->width = source->width;
  target->height = source->height;
  if (mode < 1 || mode > 5 || (mode == 2 && second == 0xFFFF)) {
    return KESTRUM_REJECTED;
  }
  if (mode == 2 && second > 0xFF) {
    second = 0xFF;
  }
  // Each of the 256 grey values is classified once, so each pixel then costs a single lookup.
  std::uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    table[v] = Passes(mode, v, first, second) ? 0xFF : 0;
  }
  const std::ptrdiff_t count = PixelCount(source->width, source->height);
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    target->data[i] = table[source->data[i]];
  }
  return KESTRUM_DONE;
}

// A mode outside 1 to 5 returns before writing, so *alarm keeps the caller's value. With mode 4
// and first 100, 101 nonzero pixels raise it.
void NUVARO_Get_Alarm(const Buf2d* image, int mode, int first, int second, uint8_t* alarm) {
  const std::ptrdiff_t n = CountNonzero(image->data, PixelCount(image->width, image->height));
  bool raised;
  switch (mode) {
    case 1: raised = n <= second || n >= first; break;
    case 2: raised = n < first || n > second; break;
    case 3: raised = n == first; break;
    case 4: raised = n > first; break;
    case 5: raised = n < first; break;
    default: return;
  }
  *alarm = raised ? 1 : 0;
}

void NUVARO_Find_Target(const Buf2d* image, Rect2d* box, uint8_t* found) {
  const int width = image->width;
  const int height = image->height;
  BoxAccumulator accumulator(width, height);
  if (width > 0) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = image->data + static_cast<std::ptrdiff_t>(y) * width;
      // Only rows holding a nonzero byte are passed on, which is what AddRow requires.
      if (AnyNonzero(row, width)) {
        accumulator.AddRow(y, row, Span{0, width - 1});
      }
    }
  }
  *box = accumulator.Box();
  *found = accumulator.found() ? 1 : 0;
}

void NUVARO_Detect_Boundary(const Buf2d* image, Rect2d box, uint8_t* touches) {
  *touches = TouchesBorder(image->width, image->height, box) ? 1 : 0;
}

// A width of 0 or less leaves the target untouched. The first and last rows stand in for their own
// missing neighbour, which leaves the AND unchanged.
void NUVARO_Erode(const Buf2d* source, Buf2d* target) {
  const int width = source->width;
  const int height = source->height;
  if (width <= 0) {
    return;
  }
  const auto row = [&](int y) { return source->data + static_cast<std::ptrdiff_t>(y) * width; };
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* above = y > 0 ? row(y - 1) : row(y);
    const std::uint8_t* below = y + 1 < height ? row(y + 1) : row(y);
    ErodeRow(above, row(y), below, target->data + static_cast<std::ptrdiff_t>(y) * width, width);
  }
}
