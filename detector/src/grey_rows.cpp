#include "grey_rows.h"

#include <cstring>

// The row is written once over a vector of bytes (GCC vector extensions) and built twice:
// 32 bytes wide for CPUs with AVX2, 16 bytes wide for the rest. Every 16-byte lane of a
// vector takes four pixels (12 bytes) from its own load, so each shuffle stays within its
// lane, where AVX2 has a one-instruction form. The columns past the last whole vector take
// the plain path, so both widths give the same bytes.

namespace dravent {
namespace {

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));

// The same vector seen as 16-bit and as 64-bit elements.
template <class V>
struct Wider;
template <>
struct Wider<Bytes16> {
  typedef std::uint16_t Halves __attribute__((vector_size(16)));
  typedef std::uint64_t Quads __attribute__((vector_size(16)));
};
template <>
struct Wider<Bytes32> {
  typedef std::uint16_t Halves __attribute__((vector_size(32)));
  typedef std::uint64_t Quads __attribute__((vector_size(32)));
};

#define DRAVENT_ALWAYS_INLINE inline __attribute__((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr int kGreenWeight = 151;
constexpr int kRedWeight = 105;
constexpr int kLane = 16;
constexpr int kLanePixels = 4;

std::uint8_t GreyPixel(const std::uint8_t* bgr) {
  return static_cast<std::uint8_t>((kGreenWeight * bgr[1] + kRedWeight * bgr[2]) >> 8);
}

DRAVENT_ALWAYS_INLINE Bytes16 Load16(const std::uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Per lane, the pixels of one of four loads: loads 0 to 2 hold their pixels in bytes 0 to
// 11, load 3 (taken 4 bytes early, so that it ends with the last pixel) in bytes 4 to 15.
DRAVENT_ALWAYS_INLINE int LoadOffset(int load) { return load < 3 ? load * kLanePixels * 3 : 2 * kLane; }

template <class V>
DRAVENT_ALWAYS_INLINE V LoadPixels(const std::uint8_t* bgr, int load);

template <>
DRAVENT_ALWAYS_INLINE Bytes16 LoadPixels<Bytes16>(const std::uint8_t* bgr, int load) {
  return Load16(bgr + LoadOffset(load));
}

// The upper lane takes the next sixteen pixels.
template <>
DRAVENT_ALWAYS_INLINE Bytes32 LoadPixels<Bytes32>(const std::uint8_t* bgr, int load) {
  return __builtin_shufflevector(Load16(bgr + LoadOffset(load)), Load16(bgr + kLane * 3 + LoadOffset(load)), 0, 1, 2, 3,
                                 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                 27, 28, 29, 30, 31);
}

// Byte indices that put, in every lane, the green bytes of its four pixels into the 16-bit
// halves 0 to 3 and the red bytes into the halves 4 to 7 (low bytes; high bytes are masked).
template <class V>
DRAVENT_ALWAYS_INLINE V WeightedBytes(int skip) {
  V indices{};
  for (int i = 0; i < static_cast<int>(sizeof(V)); ++i) {
    const int lane = i / kLane * kLane;
    const int half = i % kLane / 2;
    const int channel = half < kLanePixels ? 1 : 2;
    indices[i] = static_cast<std::uint8_t>(lane + skip + 3 * (half % kLanePixels) + channel);
  }
  return indices;
}

// Sixteen pixels a lane: grey bytes in pixel order.
template <class V>
DRAVENT_ALWAYS_INLINE V GreyVector(const std::uint8_t* bgr) {
  typedef typename Wider<V>::Halves Halves;
  typedef typename Wider<V>::Quads Quads;
  constexpr int kHalves = sizeof(V) / 2;
  Halves weights;
  for (int i = 0; i < kHalves; ++i) weights[i] = i % 8 < kLanePixels ? kGreenWeight : kRedWeight;
  const Halves lowBytes = Halves{} + 0xFF;
  Quads sums[2];
  for (int pair = 0; pair < 2; ++pair) {
    Quads products[2];
    for (int k = 0; k < 2; ++k) {
      const int load = 2 * pair + k;
      const V pixels = LoadPixels<V>(bgr, load);
      const V picked = __builtin_shuffle(pixels, WeightedBytes<V>(load == 3 ? 4 : 0));
      products[k] = reinterpret_cast<Quads>((reinterpret_cast<Halves>(picked) & lowBytes) * weights);
    }
    // Green and red products of one pixel lie four halves apart: the low quads of the
    // two loads hold the green ones, the high quads the red ones.
    Quads lowQuads;
    Quads highQuads;
    for (int q = 0; q < static_cast<int>(sizeof(V) / 8); q += 2) {
      lowQuads[q] = q;
      lowQuads[q + 1] = sizeof(V) / 8 + q;
      highQuads[q] = q + 1;
      highQuads[q + 1] = sizeof(V) / 8 + q + 1;
    }
    const Quads greens = __builtin_shuffle(products[0], products[1], lowQuads);
    const Quads reds = __builtin_shuffle(products[0], products[1], highQuads);
    sums[pair] = reinterpret_cast<Quads>(reinterpret_cast<Halves>(greens) + reinterpret_cast<Halves>(reds));
  }
  // The grey value is the high byte of each sum.
  V highBytes;
  for (int i = 0; i < static_cast<int>(sizeof(V)); ++i) {
    const int lane = i / kLane * kLane;
    const int k = i % kLane;
    highBytes[i] = static_cast<std::uint8_t>(lane + (k < kLane / 2 ? 0 : sizeof(V)) + 2 * (k % (kLane / 2)) + 1);
  }
  return __builtin_shuffle(reinterpret_cast<V>(sums[0]), reinterpret_cast<V>(sums[1]), highBytes);
}

template <class V>
DRAVENT_ALWAYS_INLINE void GreyRowBody(const std::uint8_t* bgr, std::uint8_t* grey, int width) {
  constexpr int kPixels = sizeof(V);
  int x = 0;
  for (; x + kPixels <= width; x += kPixels) {
    const V value = GreyVector<V>(bgr + 3 * x);
    std::memcpy(grey + x, &value, sizeof value);
  }
  for (; x < width; ++x) grey[x] = GreyPixel(bgr + 3 * x);
}

#if defined(__x86_64__) && !defined(DRAVENT_NARROW_VECTORS)
#define DRAVENT_HAS_WIDE_VECTORS 1

bool HasWideVectors() { return __builtin_cpu_supports("avx2"); }

__attribute__((target("avx2"))) void GreyRowWide(const std::uint8_t* bgr, std::uint8_t* grey, int width) {
  GreyRowBody<Bytes32>(bgr, grey, width);
}
#endif

}  // namespace

void GreyRow(const std::uint8_t* bgr, std::uint8_t* grey, int width) {
#ifdef DRAVENT_HAS_WIDE_VECTORS
  if (HasWideVectors()) {
    GreyRowWide(bgr, grey, width);
    return;
  }
#endif
  GreyRowBody<Bytes16>(bgr, grey, width);
}

}  // namespace dravent
