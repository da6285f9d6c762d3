// Kernels over one row (or any run) of packed 8-bit pixels. They are plain loops that
// the compiler vectorises; every image operation of the library is built from them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrum {

// out[i] = |a[i] - b[i]|.
void AbsDiffRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n);

// A motion mask row kept as bits: column x is bit x % 64 of word x / 64, and the bits
// past the row's end are 0.
typedef std::uint64_t BitWord;
// Words of a bit row of n columns, n above 0.
constexpr int BitWords(int n) { return (n + 63) / 64; }
// Enough for any row: widths are 16-bit.
constexpr int kMaxBitWords = BitWords(0x7FFF);

// A summary of where a bit row holds a set bit: 0 when it holds none. Rows of one width
// are summed up alike, so the AND of the maps of three such rows is 0 when no column is
// set in all three.
typedef std::uint64_t MotionMap;

// Bit x of bits set where |a[x] - b[x]| > threshold, for a row of n columns, n above 0.
// Returns the row's map.
MotionMap MotionBitsRow(const std::uint8_t* a, const std::uint8_t* b, BitWord* bits, int n, int threshold);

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

// ErodeRow on bit rows, 64 columns at a time; out may be null. Returns the span from the
// first to the last set bit of the eroded row, empty when none is set.
Span ErodeBits(const BitWord* above, const BitWord* at, const BitWord* below, BitWord* out, int n);

// out[x] = 255 where bit x of a bit row of n columns is set; other bytes are left as
// they are.
void SetMaskBytes(const BitWord* bits, std::uint8_t* out, int n);

bool AnyNonzero(const std::uint8_t* data, std::ptrdiff_t n);
std::ptrdiff_t CountNonzero(const std::uint8_t* data, std::ptrdiff_t n);

// Index of the first nonzero byte of row[0..n), or n when there is none.
int FirstNonzero(const std::uint8_t* row, int n);
// Index of the last nonzero byte of row[0..n), or -1 when there is none.
int LastNonzero(const std::uint8_t* row, int n);

}  // namespace kestrum
