#include "row_kernels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// The kernels that the image operations spend their time in are written once over a
// vector of bytes (GCC vector extensions) and built twice: 32 bytes wide for CPUs with
// AVX2, 16 bytes wide (SSE2, or the target's own vectors) for the rest. Zone rows are
// short, so their last columns must not take a plain loop: a row of at least one vector
// ends with a vector laid over the last columns, overlapping the one before (both write
// the same bytes there); a shorter row takes vectors half as wide, and only rows under
// 16 columns take the plain path. Every width gives the same bytes.

namespace kestrum {
namespace {

constexpr int kWord = 8;

std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint8_t AbsDiff(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a > b ? a - b : b - a); }

bool AnyBit(const BitWord* bits, int n) {
  BitWord any = 0;
  for (int w = 0; w < BitWords(n); ++w) {
    any |= bits[w];
  }
  return any != 0;
}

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

// The motion mask of one vector of columns at x: 255 where the pixels differ by more
// than limit. diff >= limit + 1 (at most 255) is one maximum and one compare.
template <class V>
KESTRUM_ALWAYS_INLINE V MotionVector(const std::uint8_t* a, const std::uint8_t* b, int x, std::uint8_t limit) {
  const V va = Load<V>(a + x);
  const V vb = Load<V>(b + x);
  const V diff = (va > vb ? va : vb) - (va > vb ? vb : va);
  return reinterpret_cast<V>(diff >= V{} + static_cast<std::uint8_t>(limit + 1));
}

// The plain path of a motion row: bit x of bits set where the pixels differ by more than
// limit. Returns the row's map.
MotionMap MotionBitsPlain(const std::uint8_t* a, const std::uint8_t* b, BitWord* bits, int n, std::uint8_t limit) {
  std::fill(bits, bits + BitWords(n), BitWord{0});
  for (int x = 0; x < n; ++x) {
    bits[x / 64] |= BitWord{AbsDiff(a[x], b[x]) > limit} << (x % 64);
  }
  return AnyBit(bits, n) ? ~MotionMap{0} : 0;
}

#if defined(__SSE2__)
// x86 turns a vector of 0s and 255s into one bit a lane in one instruction; with
// vectors of 16 bytes that is SSE2, which every x86-64 CPU has. The 32-byte form needs
// AVX2 and so is built for that target only: the kernel that takes it is inlined into
// the AVX2 entry point by flattening, and takes its vector by reference, so no vector
// crosses a call whose ABI depends on the instruction set.
typedef char Chars16 __attribute__((vector_size(16)));
typedef char Chars32 __attribute__((vector_size(32)));

template <class V>
struct Lanes;
template <>
struct Lanes<Bytes16> {
  typedef std::uint16_t Bits;
};
template <>
struct Lanes<Bytes32> {
  typedef std::uint32_t Bits;
};

KESTRUM_ALWAYS_INLINE std::uint16_t LaneBits(const Bytes16& v) {
  return static_cast<std::uint16_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(v)));
}

#if defined(__x86_64__) && !defined(KESTRUM_NARROW_VECTORS)
#pragma GCC push_options
#pragma GCC target("avx2")
inline std::uint32_t LaneBits(const Bytes32& v) {
  return static_cast<std::uint32_t>(__builtin_ia32_pmovmskb256(reinterpret_cast<Chars32>(v)));
}
#pragma GCC pop_options
#endif

// A motion row as bits, a vector of columns at a time: each vector's lane bits are
// stored at its first column, which on x86 (little-endian) is bit x % 64 of word
// x / 64. The columns past the last whole vector take a vector laid over the row's
// end, its bits moved down to their columns. The map is the OR of the lane bits: a
// column that moved marks its place among them, which is the same in every row of
// this width.
template <class V>
inline MotionMap MotionBitsBody(const std::uint8_t* a, const std::uint8_t* b, BitWord* bits, int n,
                                std::uint8_t limit) {
  constexpr int kLanes = sizeof(V);
  typedef typename Narrower<V>::Type Half;
  typedef typename Lanes<V>::Bits LaneWord;
  if (n < kLanes) {
    if constexpr (!std::is_void_v<Half>) {
      return MotionBitsBody<Half>(a, b, bits, n, limit);
    }
    return MotionBitsPlain(a, b, bits, n, limit);
  }
  const auto store = [bits](int x, LaneWord lanes) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(bits) + x / 8, &lanes, sizeof lanes);
  };
  bits[BitWords(n) - 1] = 0;  // the columns past the row's end stay 0
  LaneWord seen = 0;
  int x = 0;
  for (; x + kLanes <= n; x += kLanes) {
    const LaneWord lanes = LaneBits(MotionVector<V>(a, b, x, limit));
    store(x, lanes);
    seen |= lanes;
  }
  if (x < n) {
    const int start = n - kLanes;
    const auto lanes = static_cast<LaneWord>(LaneBits(MotionVector<V>(a, b, start, limit)) >> (x - start));
    store(x, lanes);
    seen |= lanes;
  }
  return seen;
}
#endif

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

__attribute__((target("avx2"), flatten)) MotionMap MotionBitsWide(const std::uint8_t* a, const std::uint8_t* b,
                                                                  BitWord* bits, int n, std::uint8_t limit) {
  return MotionBitsBody<Bytes32>(a, b, bits, n, limit);
}

__attribute__((target("avx2"))) Span ErodeRowWide(const std::uint8_t* above, const std::uint8_t* at,
                                                  const std::uint8_t* below, std::uint8_t* out, int n) {
  return ErodeRowBody<Bytes32>(above, at, below, out, n);
}
#endif

}  // namespace

void AbsDiffRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::ptrdiff_t n) {
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    out[i] = AbsDiff(a[i], b[i]);
  }
}

MotionMap MotionBitsRow(const std::uint8_t* a, const std::uint8_t* b, BitWord* bits, int n, int threshold) {
  const int words = BitWords(n);
  if (threshold < 0) {  // every difference, even 0, exceeds it
    std::fill(bits, bits + words, ~BitWord{0});
    if (n % 64 != 0) {
      bits[words - 1] = ~(~BitWord{0} << (n % 64));
    }
    return ~MotionMap{0};
  }
  if (threshold >= 0xFF) {  // no difference can exceed it
    std::fill(bits, bits + words, BitWord{0});
    return 0;
  }
  const auto limit = static_cast<std::uint8_t>(threshold);
#ifdef KESTRUM_HAS_WIDE_VECTORS
  if (HasWideVectors()) {
    return MotionBitsWide(a, b, bits, n, limit);
  }
#endif
#if defined(__SSE2__)
  return MotionBitsBody<Bytes16>(a, b, bits, n, limit);
#else
  return MotionBitsPlain(a, b, bits, n, limit);
#endif
}

Span ErodeBits(const BitWord* above, const BitWord* at, const BitWord* below, BitWord* out, int n) {
  const int words = BitWords(n);
  // Columns past either end of the row count as set, so that they leave the AND
  // unchanged, as the byte form clips its neighbours to the row; the word after the
  // last stands for those past the right end.
  const BitWord past = n % 64 != 0 ? ~BitWord{0} << (n % 64) : 0;
  BitWord common[kMaxBitWords + 1];
  for (int w = 0; w < words; ++w) {
    common[w] = (above[w] & at[w] & below[w]) | (w == words - 1 ? past : 0);
  }
  common[words] = ~BitWord{0};
  int first = -1;
  int last = -1;
  const auto take = [&](int w, BitWord eroded) {
    if (out != nullptr) {
      out[w] = eroded;
    }
    if (eroded != 0) {
      first = first < 0 ? w * 64 + __builtin_ctzll(eroded) : first;
      last = w * 64 + 63 - __builtin_clzll(eroded);
    }
  };
  const auto erode = [&](int w, BitWord left) {
    const BitWord current = common[w];
    return current & (current << 1 | left >> 63) & (current >> 1 | common[w + 1] << 63);
  };
  BitWord left = ~BitWord{0};
  for (int w = 0; w + 1 < words; ++w) {
    take(w, common[w] != 0 ? erode(w, left) : 0);
    left = common[w];
  }
  take(words - 1, erode(words - 1, left) & ~past);
  return first < 0 ? Span{0, -1} : Span{first, last};
}

void SetMaskBytes(const BitWord* bits, std::uint8_t* out, int n) {
  for (int w = 0; w < BitWords(n); ++w) {
    for (BitWord word = bits[w]; word != 0; word &= word - 1) {
      out[w * 64 + __builtin_ctzll(word)] = 0xFF;
    }
  }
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
