#include "row_kernels.h"

#include <cstring>
#include <type_traits>

// The two kernels that the motion test spends its time in are written once over a
// vector of bytes (GCC vector extensions) and built twice: 32 bytes wide for CPUs with
// AVX2, 16 bytes wide (SSE2, or the target's own vectors) for the rest. Zone rows are
// short, so their last columns must not take a plain loop: a row of at least one vector
// ends with a vector laid over the last columns, overlapping the one before (both write
// the same bytes there); a shorter row takes vectors half as wide, and only rows under
// 16 columns take the plain path. Every width gives the same bytes.

namespace kestrum {
namespace {

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));

// The vector half as wide, for rows shorter than one vector; void below 16 bytes.
template <class V>
struct Narrower {
  typedef void Type;
};
template <>
struct Narrower<Bytes32> {
  typedef Bytes16 Type;
};

// The helpers that take or give vectors are always inlined into the kernel that calls
// them, so no vector crosses a call whose ABI depends on the instruction set.
#define KESTRUM_ALWAYS_INLINE inline __attribute__((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
KESTRUM_ALWAYS_INLINE V Load(const std::uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
KESTRUM_ALWAYS_INLINE void Store(std::uint8_t* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// The OR of the vector's 8-byte parts.
template <class V>
KESTRUM_ALWAYS_INLINE std::uint64_t Fold(const V& v) {
  std::uint64_t lanes[sizeof(V) / 8];
  std::memcpy(lanes, &v, sizeof v);
  std::uint64_t folded = 0;
  for (std::uint64_t lane : lanes) {
    folded |= lane;
  }
  return folded;
}

template <class V>
KESTRUM_ALWAYS_INLINE bool AnyByte(const V& v) {
  return Fold(v) != 0;
}

// The AND of three rows over one vector of columns.
template <class V>
KESTRUM_ALWAYS_INLINE V Columns(const std::uint8_t* above, const std::uint8_t* at, const std::uint8_t* below, int x) {
  return Load<V>(above + x) & Load<V>(at + x) & Load<V>(below + x);
}

std::uint8_t AbsDiff(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a > b ? a - b : b - a); }

// The mask of one vector of columns at x; returns the mask.
template <class V>
KESTRUM_ALWAYS_INLINE V MotionMaskVector(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* mask, int x,
                                         std::uint8_t limit) {
  const V va = Load<V>(a + x);
  const V vb = Load<V>(b + x);
  const V diff = (va > vb ? va : vb) - (va > vb ? vb : va);
  const V moved = reinterpret_cast<V>(diff > V{} + limit);
  Store(mask + x, moved);
  return moved;
}

template <class V>
KESTRUM_ALWAYS_INLINE MotionMap MotionMaskBody(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* mask, int n,
                                               std::uint8_t limit) {
  constexpr int kLanes = sizeof(V);
  typedef typename Narrower<V>::Type Half;
  if (n < kLanes) {
    if constexpr (!std::is_void_v<Half>) {
      return MotionMaskBody<Half>(a, b, mask, n, limit);
    }
    std::uint8_t any = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint8_t moved = AbsDiff(a[i], b[i]) > limit ? 0xFF : 0;
      mask[i] = moved;
      any |= moved;
    }
    return any != 0 ? ~MotionMap{0} : 0;
  }
  // The map is the OR of the row's mask vectors, folded to 8 bytes: a column that moved
  // marks its place in its vectors, which is the same in every row of this width.
  V moved = V{};
  for (int x = 0; x + kLanes < n; x += kLanes) {
    moved |= MotionMaskVector<V>(a, b, mask, x, limit);
  }
  moved |= MotionMaskVector<V>(a, b, mask, n - kLanes, limit);
  return Fold(moved);
}

// The eroded byte of column x of a row of n columns, neighbours clipped to the row.
KESTRUM_ALWAYS_INLINE std::uint8_t ErodedColumn(const std::uint8_t* above, const std::uint8_t* at,
                                                const std::uint8_t* below, int x, int n) {
  const auto column = [&](int c) { return static_cast<std::uint8_t>(above[c] & at[c] & below[c]); };
  std::uint8_t value = column(x);
  if (x > 0) value &= column(x - 1);
  if (x + 1 < n) value &= column(x + 1);
  return value;
}

// One vector of eroded columns x to x + kLanes - 1, each with a neighbour on both sides.
template <class V>
KESTRUM_ALWAYS_INLINE V ErodeVector(const std::uint8_t* above, const std::uint8_t* at, const std::uint8_t* below,
                                    std::uint8_t* out, int x) {
  const V value =
      Columns<V>(above, at, below, x - 1) & Columns<V>(above, at, below, x) & Columns<V>(above, at, below, x + 1);
  Store(out + x, value);
  return value;
}

template <class V>
KESTRUM_ALWAYS_INLINE Span ErodeRowBody(const std::uint8_t* above, const std::uint8_t* at, const std::uint8_t* below,
                                        std::uint8_t* out, int n) {
  constexpr int kLanes = sizeof(V);
  typedef typename Narrower<V>::Type Half;
  // A vector of inner columns needs the row's two edge columns besides.
  if (n < kLanes + 2) {
    if constexpr (!std::is_void_v<Half>) {
      return ErodeRowBody<Half>(above, at, below, out, n);
    }
    int first = n;
    int last = -1;
    for (int x = 0; x < n; ++x) {
      out[x] = ErodedColumn(above, at, below, x, n);
      if (out[x] != 0) {
        first = first < x ? first : x;
        last = x;
      }
    }
    return last < 0 ? Span{0, -1} : Span{first, last};
  }

  // An eroded pixel can be set only where its own column is set in all three rows.
  // Find the span of such columns (to whole vectors): outside it the row is 0. Moving
  // objects are narrow, and isolated noise seldom lines up over three rows at all.
  // The first such vector from the left, then the first from the right: what lies
  // between is the span, looked at no further.
  const auto moves = [&](int x) { return AnyByte(Columns<V>(above, at, below, x)); };
  int first = n;
  int last = -1;
  for (int x = 0;; x += kLanes) {
    const int start = x + kLanes < n ? x : n - kLanes;
    if (moves(start)) {
      first = start;
      break;
    }
    if (start == n - kLanes) break;
  }
  if (first < n) {
    for (int end = n;; end -= kLanes) {
      const int start = end - kLanes > first ? end - kLanes : first;
      if (moves(start)) {
        last = start + kLanes - 1;
        break;
      }
    }
  }
  if (last < 0) {
    std::memset(out, 0, static_cast<std::size_t>(n));
    return Span{0, -1};
  }
  std::memset(out, 0, static_cast<std::size_t>(first));
  std::memset(out + last + 1, 0, static_cast<std::size_t>(n - last - 1));

  // The edge columns take the plain path, the inner ones of the span go a vector at a
  // time; a span narrower than one vector takes one vector that covers it.
  std::uint8_t any = 0;
  if (first == 0) {
    out[0] = ErodedColumn(above, at, below, 0, n);
    any |= out[0];
  }
  if (last == n - 1) {
    out[n - 1] = ErodedColumn(above, at, below, n - 1, n);
    any |= out[n - 1];
  }
  const int low = first > 1 ? first : 1;
  const int high = last + 1 < n - 1 ? last + 1 : n - 1;  // columns low to high - 1
  V anyVector = V{};
  if (high - low >= kLanes) {
    for (int x = low; x + kLanes < high; x += kLanes) {
      anyVector |= ErodeVector<V>(above, at, below, out, x);
    }
    anyVector |= ErodeVector<V>(above, at, below, out, high - kLanes);
  } else if (high > low) {
    const int x = low < n - 1 - kLanes ? low : n - 1 - kLanes;
    anyVector |= ErodeVector<V>(above, at, below, out, x);
  }
  return any != 0 || AnyByte(anyVector) ? Span{first, last} : Span{0, -1};
}

#if defined(__x86_64__) && !defined(KESTRUM_NARROW_VECTORS)
#define KESTRUM_HAS_WIDE_VECTORS 1

bool HasWideVectors() { return __builtin_cpu_supports("avx2"); }

__attribute__((target("avx2"))) MotionMap MotionMaskWide(const std::uint8_t* a, const std::uint8_t* b,
                                                         std::uint8_t* mask, int n, std::uint8_t limit) {
  return MotionMaskBody<Bytes32>(a, b, mask, n, limit);
}

__attribute__((target("avx2"))) Span ErodeRowWide(const std::uint8_t* above, const std::uint8_t* at,
                                                  const std::uint8_t* below, std::uint8_t* out, int n) {
  return ErodeRowBody<Bytes32>(above, at, below, out, n);
}
#endif

constexpr int kWord = 8;

std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

void AbsDiffRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    out[i] = AbsDiff(a[i], b[i]);
  }
}

MotionMap MotionMaskRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* mask, int n, int threshold) {
  if (threshold < 0) {  // every difference, even 0, exceeds it
    std::memset(mask, 0xFF, static_cast<std::size_t>(n));
    return n > 0 ? ~MotionMap{0} : 0;
  }
  if (threshold >= 0xFF) {  // no difference can exceed it
    std::memset(mask, 0, static_cast<std::size_t>(n));
    return 0;
  }
  const auto limit = static_cast<std::uint8_t>(threshold);
#ifdef KESTRUM_HAS_WIDE_VECTORS
  if (HasWideVectors()) {
    return MotionMaskWide(a, b, mask, n, limit);
  }
#endif
  return MotionMaskBody<Bytes16>(a, b, mask, n, limit);
}

Span ErodeRow(const std::uint8_t* above, const std::uint8_t* at, const std::uint8_t* below, std::uint8_t* out, int n) {
#ifdef KESTRUM_HAS_WIDE_VECTORS
  if (HasWideVectors()) {
    return ErodeRowWide(above, at, below, out, n);
  }
#endif
  return ErodeRowBody<Bytes16>(above, at, below, out, n);
}

bool AnyNonzero(const std::uint8_t* data, std::ptrdiff_t n) {
  std::uint8_t any = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    any |= data[i];
  }
  return any != 0;
}

std::ptrdiff_t CountNonzero(const std::uint8_t* data, std::ptrdiff_t n) {
  std::ptrdiff_t count = 0;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    count += data[i] != 0;
  }
  return count;
}

int FirstNonzero(const std::uint8_t* row, int n) {
  int x = 0;
  while (x + kWord <= n && LoadWord(row + x) == 0) {
    x += kWord;
  }
  while (x < n && row[x] == 0) {
    ++x;
  }
  return x;
}

int LastNonzero(const std::uint8_t* row, int n) {
  int end = n;  // row[end..n) holds only zeros
  while (end - kWord >= 0 && LoadWord(row + end - kWord) == 0) {
    end -= kWord;
  }
  while (end > 0 && row[end - 1] == 0) {
    --end;
  }
  return end - 1;
}

}  // namespace kestrum
