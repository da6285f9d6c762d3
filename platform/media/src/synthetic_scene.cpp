#include "synthetic_scene.h"

#include <algorithm>

// The run is a plain loop over pixels that the compiler vectorises, built once for AVX2 and
// once for any x86-64; the remainder of a hash by the noise span is taken in floating point,
// which is exact for these sizes, because integer division has no vector form.

namespace {

constexpr uint32_t kColumnFactor = 0xC2B2AE3Du;

uint32_t Mix(uint32_t h) {
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// value % divisor for value below 2^17 and divisor 1 to 129: the quotient from a float
// product is off by at most one, which the two steps after it mend.
int SmallRemainder(int value, int divisor, float inverse) {
  int rest = value - divisor * int(float(value) * inverse);
  rest = rest >= divisor ? rest - divisor : rest;
  return rest < 0 ? rest + divisor : rest;
}

// h % divisor of a 32-bit hash, through its two 16-bit halves.
int HashRemainder(uint32_t h, int divisor, float inverse, int highFactor) {
  const int high = SmallRemainder(int(h >> 16), divisor, inverse);
  return SmallRemainder(high * highFactor + int(h & 0xFFFF), divisor, inverse);
}

BYTE Clamp(int value) { return BYTE(std::clamp(value, 0, 255)); }

}  // namespace

uint32_t SceneRowKey(uint32_t seed, int64_t frame, LONG y) {
  return seed * 0x9E3779B1u ^ uint32_t(frame) * 0x85EBCA77u ^ uint32_t(frame >> 32) * 0x27D4EB2Fu ^
         uint32_t(y) * 0x165667B1u;
}

__attribute__((target_clones("avx2", "default"))) void DrawSceneRun(BYTE* pOut, LONG count, const BYTE bgr[3],
                                                                     int offset, uint32_t rowKey, LONG sx0,
                                                                     LONG sxStep, int noise) {
  const int blue = bgr[0];
  const int green = bgr[1];
  const int red = bgr[2];
  if (noise <= 0) {
    for (LONG i = 0; i < count; ++i) {
      pOut[3 * i] = Clamp(blue + offset);
      pOut[3 * i + 1] = Clamp(green + offset);
      pOut[3 * i + 2] = Clamp(red + offset);
    }
    return;
  }
  const int divisor = 2 * noise + 1;
  const float inverse = 1.0f / float(divisor);
  const int highFactor = 65536 % divisor;
  const int base = offset - noise;
  // The offsets of a stretch of pixels first, then its pixels: each loop alone vectorises.
  constexpr LONG kStretch = 256;
  int values[kStretch];
  for (LONG start = 0; start < count; start += kStretch) {
    const LONG n = std::min(kStretch, count - start);
    for (LONG i = 0; i < n; ++i) {
      const uint32_t sx = uint32_t(sx0 + (start + i) * sxStep);
      values[i] = base + HashRemainder(Mix(rowKey ^ sx * kColumnFactor), divisor, inverse, highFactor);
    }
    BYTE* pStretch = pOut + 3 * start;
    for (LONG i = 0; i < n; ++i) {
      pStretch[3 * i] = Clamp(blue + values[i]);
      pStretch[3 * i + 1] = Clamp(green + values[i]);
      pStretch[3 * i + 2] = Clamp(red + values[i]);
    }
  }
}
