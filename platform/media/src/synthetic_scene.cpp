#include "synthetic_scene.h"
#include "target_clones.h"

#include <algorithm>
#include <cstring>

// The run is built once for AVX2 and once for any x86-64: the noise over vectors of eight
// columns (GCC vector extensions), the pixels in a plain loop that the compiler vectorises.
// The remainder of a hash by the noise span is taken in floating point, exactly, because
// integer division has no vector form.

#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr uint32_t kColumnFactor = 0xC2B2AE3Du;

typedef uint32_t Words __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(32)));
typedef float Floats __attribute__((vector_size(32)));
constexpr int kLanes = sizeof(Words) / sizeof(uint32_t);

// The helpers that take or give vectors are always inlined into the run of each build, so no
// vector crosses a call whose ABI depends on the instruction set.
#define QL_ALWAYS_INLINE inline __attribute__((always_inline))

QL_ALWAYS_INLINE Words Mix(Words h) {
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// h % divisor of 32-bit hashes for divisor 1 to 129, through floating point: the halves of
// a hash fold into a value below 2^24, which a float holds exactly, as it does every
// product and difference below; the quotient from the rounded inverse is off by at most
// one, which the two steps after it mend.
QL_ALWAYS_INLINE Ints HashRemainder(Words h, int divisor, float inverse, float highFactor) {
  const Floats folded = __builtin_convertvector(reinterpret_cast<Ints>(h >> 16), Floats) * highFactor +
                        __builtin_convertvector(reinterpret_cast<Ints>(h & 0xFFFF), Floats);
  const Floats quotient = __builtin_convertvector(__builtin_convertvector(folded * inverse, Ints), Floats);
  Ints rest = __builtin_convertvector(folded - float(divisor) * quotient, Ints);
  rest = rest >= divisor ? rest - divisor : rest;
  return rest < 0 ? rest + divisor : rest;
}

BYTE Clamp(int value) { return BYTE(std::clamp(value, 0, 255)); }

}  // namespace

uint32_t SceneRowKey(uint32_t seed, int64_t frame, LONG y) {
  return seed * 0x9E3779B1u ^ uint32_t(frame) * 0x85EBCA77u ^ uint32_t(frame >> 32) * 0x27D4EB2Fu ^
         uint32_t(y) * 0x165667B1u;
}

QL_TARGET_CLONES void DrawSceneRun(BYTE* pOut, LONG count, const BYTE bgr[3], int offset, uint32_t rowKey, LONG sx0,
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
  const float highFactor = float(65536 % divisor);
  const int base = offset - noise;
  // The offsets of a stretch of pixels first, a vector of columns at a time (the last one
  // may run past the stretch), then its pixels.
  constexpr LONG kStretch = 256;
  int values[kStretch + kLanes];
  Ints laneSteps;
  for (int lane = 0; lane < kLanes; ++lane) laneSteps[lane] = lane * sxStep;
  for (LONG start = 0; start < count; start += kStretch) {
    const LONG n = std::min(kStretch, count - start);
    for (LONG i = 0; i < n; i += kLanes) {
      const Words sx = reinterpret_cast<Words>(laneSteps + (sx0 + (start + i) * sxStep));
      const Ints value = base + HashRemainder(Mix(rowKey ^ sx * kColumnFactor), divisor, inverse, highFactor);
      std::memcpy(values + i, &value, sizeof value);
    }
    BYTE* pStretch = pOut + 3 * start;
    for (LONG i = 0; i < n; ++i) {
      pStretch[3 * i] = Clamp(blue + values[i]);
      pStretch[3 * i + 1] = Clamp(green + values[i]);
      pStretch[3 * i + 2] = Clamp(red + values[i]);
    }
  }
}
