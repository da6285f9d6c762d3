// Kernels over one row (or any run) of packed 8-bit pixels. They are plain loops that
// the compiler vectorises; every image operation of the library is built from them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrum {

// out[i] = |a[i] - b[i]|.
void AbsDiffRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n);

// A summary of where a mask row holds 255: 0 when it holds none. Rows of one width are
// summed up alike, so the AND of the maps of three such rows is 0 when no column holds
// 255 in all three.
typedef std::uint64_t MotionMap;

// mask[i] = 255 where |a[i] - b[i]| > threshold, else 0. Returns the row's map, 0 when
// no byte is 255.
MotionMap MotionMaskRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* mask, int n, int threshold);

// Columns first to last of a row; outside them the row holds only zeros.
struct Span {
  int first;
  int last;
  bool empty() const { return last < first; }
};

// out[x] = AND of rows above, at and below over the columns x - 1 to x + 1 that lie in
// 0 to n - 1. A row outside the image is given as `at` again: x & x == x, so the AND
// stays clipped to the image. Returns the span of out that may hold nonzero bytes,
// empty when none does.
Span ErodeRow(const std::uint8_t* above, const std::uint8_t* at, const std::uint8_t* below, std::uint8_t* out, int n);

bool AnyNonzero(const std::uint8_t* data, std::ptrdiff_t n);
std::ptrdiff_t CountNonzero(const std::uint8_t* data, std::ptrdiff_t n);

// Index of the first nonzero byte of row[0..n), or n when there is none.
int FirstNonzero(const std::uint8_t* row, int n);
// Index of the last nonzero byte of row[0..n), or -1 when there is none.
int LastNonzero(const std::uint8_t* row, int n);

}  // namespace kestrum
