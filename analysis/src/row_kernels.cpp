#include "row_kernels.h"

#include <cstring>

// The two kernels that the motion test spends its time in are written once over a
// vector of bytes (GCC vector extensions) and built twice: 32 bytes wide for CPUs with
// AVX2, 16 bytes wide (SSE2, or the target's own vectors) for the rest. The columns
// past the last whole vector take the plain path, so both give the same bytes.

namespace kestrum {
namespace {

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));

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

template <class V>
KESTRUM_ALWAYS_INLINE bool AnyByte(const V& v) {
    std::uint64_t lanes[sizeof(V) / 8];
    std::memcpy(lanes, &v, sizeof v);
    std::uint64_t any = 0;
    for (std::uint64_t lane : lanes) {
        any |= lane;
    }
    return any != 0;
}

// The AND of three rows over one vector of columns.
template <class V>
KESTRUM_ALWAYS_INLINE V Columns(const std::uint8_t* above, const std::uint8_t* at,
                                const std::uint8_t* below, int x) {
    return Load<V>(above + x) & Load<V>(at + x) & Load<V>(below + x);
}

std::uint8_t AbsDiff(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a > b ? a - b : b - a);
}

template <class V>
KESTRUM_ALWAYS_INLINE bool MotionMaskBody(const std::uint8_t* a, const std::uint8_t* b,
                                          std::uint8_t* mask, int n, std::uint8_t limit) {
    constexpr int kLanes = sizeof(V);
    const V limits = V{} + limit;
    V anyVector = V{};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        const V va = Load<V>(a + i);
        const V vb = Load<V>(b + i);
        const V diff = (va > vb ? va : vb) - (va > vb ? vb : va);
        const V moved = reinterpret_cast<V>(diff > limits);
        Store(mask + i, moved);
        anyVector |= moved;
    }
    std::uint8_t any = 0;
    for (; i < n; ++i) {
        const std::uint8_t moved = AbsDiff(a[i], b[i]) > limit ? 0xFF : 0;
        mask[i] = moved;
        any |= moved;
    }
    return any != 0 || AnyByte(anyVector);
}

template <class V>
KESTRUM_ALWAYS_INLINE Span ErodeRowBody(const std::uint8_t* above, const std::uint8_t* at,
                                        const std::uint8_t* below, std::uint8_t* out, int n) {
    constexpr int kLanes = sizeof(V);
    const auto column = [&](int x) {
        return static_cast<std::uint8_t>(above[x] & at[x] & below[x]);
    };
    const auto eroded = [&](int x) {
        std::uint8_t value = column(x);
        if (x > 0) value &= column(x - 1);
        if (x + 1 < n) value &= column(x + 1);
        return value;
    };

    // An eroded pixel can be set only where its own column is set in all three rows.
    // Find the span of such columns (to whole vectors): outside it the row is 0. Moving
    // objects are narrow, and isolated noise seldom lines up over three rows at all.
    int first = n;
    int last = -1;
    int x = 0;
    for (; x + kLanes <= n; x += kLanes) {
        if (AnyByte(Columns<V>(above, at, below, x))) {
            first = first < x ? first : x;
            last = x + kLanes - 1;
        }
    }
    for (; x < n; ++x) {
        if (column(x) != 0) {
            first = first < x ? first : x;
            last = x;
        }
    }
    if (last < 0) {
        std::memset(out, 0, static_cast<std::size_t>(n));
        return Span{0, -1};
    }
    std::memset(out, 0, static_cast<std::size_t>(first));
    std::memset(out + last + 1, 0, static_cast<std::size_t>(n - last - 1));

    std::uint8_t any = 0;
    x = first;
    if (x == 0) {
        out[0] = eroded(0);
        any = out[0];
        x = 1;
    }
    // Columns with a neighbour on both sides, a vector at a time.
    const int inner = last + 1 < n - 1 ? last + 1 : n - 1;
    V anyVector = V{};
    for (; x + kLanes <= inner; x += kLanes) {
        const V value = Columns<V>(above, at, below, x - 1) & Columns<V>(above, at, below, x) &
                        Columns<V>(above, at, below, x + 1);
        Store(out + x, value);
        anyVector |= value;
    }
    for (; x <= last; ++x) {
        out[x] = eroded(x);
        any |= out[x];
    }
    return any != 0 || AnyByte(anyVector) ? Span{first, last} : Span{0, -1};
}

#if defined(__x86_64__) && !defined(KESTRUM_NARROW_VECTORS)
#define KESTRUM_HAS_WIDE_VECTORS 1

bool HasWideVectors() { return __builtin_cpu_supports("avx2"); }

__attribute__((target("avx2"))) bool MotionMaskWide(const std::uint8_t* a, const std::uint8_t* b,
                                                    std::uint8_t* mask, int n,
                                                    std::uint8_t limit) {
    return MotionMaskBody<Bytes32>(a, b, mask, n, limit);
}

__attribute__((target("avx2"))) Span ErodeRowWide(const std::uint8_t* above,
                                                  const std::uint8_t* at,
                                                  const std::uint8_t* below, std::uint8_t* out,
                                                  int n) {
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

void AbsDiffRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                std::ptrdiff_t n) {
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        out[i] = AbsDiff(a[i], b[i]);
    }
}

bool MotionMaskRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* mask, int n,
                   int threshold) {
    if (threshold < 0) {  // every difference, even 0, exceeds it
        std::memset(mask, 0xFF, static_cast<std::size_t>(n));
        return n > 0;
    }
    if (threshold >= 0xFF) {  // no difference can exceed it
        std::memset(mask, 0, static_cast<std::size_t>(n));
        return false;
    }
    const auto limit = static_cast<std::uint8_t>(threshold);
#ifdef KESTRUM_HAS_WIDE_VECTORS
    if (HasWideVectors()) {
        return MotionMaskWide(a, b, mask, n, limit);
    }
#endif
    return MotionMaskBody<Bytes16>(a, b, mask, n, limit);
}

Span ErodeRow(const std::uint8_t* above, const std::uint8_t* at, const std::uint8_t* below,
              std::uint8_t* out, int n) {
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
