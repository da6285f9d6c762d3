#include "synthetic_scene.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

// The noise of scene column sx is half of one hash that two neighbouring columns share:
// the low 16 bits for an even column, the high 16 bits for the odd one after it, scaled to
// the span of 2 * noise + 1 values by a multiplication (integer division has no vector
// form). Runs are drawn 32 pixels at a time in AVX2 where the machine has it: sixteen
// hashes, their halves scaled, and each value added to its pixel's three channels with byte
// saturation, which is the clamp to 0 to 255. A run's first column, when it is the second
// of its pair, and machines without AVX2 take the plain path.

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

BYTE Clamp(int value) { return BYTE(std::clamp(value, 0, 255)); }

// Pixels first to first + count of the run, one at a time.
void DrawPlain(BYTE* pOut, LONG first, LONG count, const BYTE bgr[3], int base, uint32_t rowKey, LONG sx0, LONG sxStep,
               uint32_t divisor) {
  for (LONG i = first; i < first + count; ++i) {
    const uint32_t sx = uint32_t(sx0 + i * sxStep);
    const uint32_t hash = Mix(rowKey ^ (sx >> 1) * kColumnFactor);
    const int value = base + int(((sx & 1) != 0 ? hash >> 16 : hash & 0xFFFF) * divisor >> 16);
    for (int channel = 0; channel < 3; ++channel) pOut[3 * i + channel] = Clamp(bgr[channel] + value);
  }
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) __m256i Mix(__m256i h) {
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32(0x2C1B3C6D));
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 12));
  h = _mm256_mullo_epi32(h, _mm256_set1_epi32(0x297A2D39));
  return _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
}

// Byte k of block b of a 96-byte run of 32 pixels shows pixel k / 3. A shuffle stays within
// a 16-byte lane, so each block's lanes are first given the 16 pixels they show: pixels
// 0-15 in both lanes for the first block, 0-15 and 16-31 for the second, 16-31 in both
// for the third.
constexpr int kBlockPixelBase[3][2] = {{0, 0}, {0, 16}, {16, 16}};
constexpr std::array<std::array<char, 32>, 3> SpreadMasks() {
  std::array<std::array<char, 32>, 3> masks{};
  for (int block = 0; block < 3; ++block) {
    for (int i = 0; i < 32; ++i)
      masks[size_t(block)][size_t(i)] = char((32 * block + i) / 3 - kBlockPixelBase[block][i / 16]);
  }
  return masks;
}
constexpr std::array<std::array<char, 32>, 3> kSpread = SpreadMasks();

// The channel of byte k of a run: blue, green, red over and over.
constexpr std::array<std::array<char, 32>, 3> ChannelOrder() {
  std::array<std::array<char, 32>, 3> masks{};
  for (int block = 0; block < 3; ++block) {
    for (int i = 0; i < 32; ++i) masks[size_t(block)][size_t(i)] = char((32 * block + i) % 3);
  }
  return masks;
}
constexpr std::array<std::array<char, 32>, 3> kChannelOrder = ChannelOrder();

__attribute__((target("avx2"))) __m256i Spread(__m256i pixels, int block) {
  const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSpread[size_t(block)].data()));
  if (block == 0) return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(pixels, 0x44), mask);
  if (block == 2) return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(pixels, 0xEE), mask);
  return _mm256_shuffle_epi8(pixels, mask);
}

// Draws the pixels from first on in blocks of 32, the first one's column at the start of
// its pair in the run's direction; a last, shorter block goes through a buffer. Returns how
// many pixels it drew.
__attribute__((target("avx2"))) LONG DrawAvx2(BYTE* pOut, LONG first, LONG count, const BYTE bgr[3], int base,
                                              uint32_t rowKey, LONG sx0, LONG sxStep, uint32_t divisor) {
  const __m256i laneSteps = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(sxStep));
  const __m256i key = _mm256_set1_epi32(int(rowKey));
  const __m256i factor = _mm256_set1_epi32(int(kColumnFactor));
  const __m256i scale = _mm256_set1_epi16(short(divisor));
  const __m256i bias = _mm256_set1_epi16(short(base));
  const __m256i zero = _mm256_setzero_si256();
  // Walking left, the odd column of a pair comes first: its half is swapped to the front.
  const __m256i swapHalves = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4,
                                              5, 10, 11, 8, 9, 14, 15, 12, 13);
  const __m256i colour = _mm256_set1_epi32(int(bgr[0] | bgr[1] << 8 | bgr[2] << 16));
  __m256i colours[3];
  for (int block = 0; block < 3; ++block) {
    colours[block] = _mm256_shuffle_epi8(
        colour, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kChannelOrder[size_t(block)].data())));
  }
  LONG done = 0;
  for (; done < count; done += 32) {
    const LONG i = first + done;
    __m256i block[3];
    __m256i offsets[2];
    for (int half = 0; half < 2; ++half) {
      const __m256i pairs =
          _mm256_add_epi32(_mm256_set1_epi32(int((uint32_t(sx0 + (i + 16 * half) * sxStep)) >> 1)), laneSteps);
      __m256i hash = Mix(_mm256_xor_si256(key, _mm256_mullo_epi32(pairs, factor)));
      if (sxStep < 0) hash = _mm256_shuffle_epi8(hash, swapHalves);
      offsets[half] = _mm256_add_epi16(_mm256_mulhi_epu16(hash, scale), bias);
    }
    // The values as bytes in pixel order: their positive and their negative parts.
    const __m256i up = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(_mm256_max_epi16(offsets[0], zero), _mm256_max_epi16(offsets[1], zero)), 0xD8);
    const __m256i down =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_max_epi16(_mm256_sub_epi16(zero, offsets[0]), zero),
                                                     _mm256_max_epi16(_mm256_sub_epi16(zero, offsets[1]), zero)),
                                 0xD8);
    for (int part = 0; part < 3; ++part) {
      block[part] = _mm256_subs_epu8(_mm256_adds_epu8(colours[part], Spread(up, part)), Spread(down, part));
    }
    BYTE* pBlock = pOut + 3 * i;
    if (count - done >= 32) {
      for (int part = 0; part < 3; ++part)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pBlock + 32 * part), block[part]);
    } else {
      std::memcpy(pBlock, block, size_t(3 * (count - done)));
    }
  }
  return count;
}

#endif

}  // namespace

uint32_t SceneRowKey(uint32_t seed, int64_t frame, LONG y) {
  return seed * 0x9E3779B1u ^ uint32_t(frame) * 0x85EBCA77u ^ uint32_t(frame >> 32) * 0x27D4EB2Fu ^
         uint32_t(y) * 0x165667B1u;
}

void DrawSceneRun(BYTE* pOut, LONG count, const BYTE bgr[3], int offset, uint32_t rowKey, LONG sx0, LONG sxStep,
                  int noise) {
  // Without noise every hash scales to 0.
  const uint32_t divisor = uint32_t(2 * std::max(noise, 0) + 1);
  const int base = offset - std::max(noise, 0);
  // A first column that is the second of its pair in the run's direction goes alone.
  const LONG head = std::min<LONG>(count, (sxStep > 0) == ((sx0 & 1) != 0) ? 1 : 0);
  DrawPlain(pOut, 0, head, bgr, base, rowKey, sx0, sxStep, divisor);
  LONG done = head;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2"))
    done += DrawAvx2(pOut, head, count - head, bgr, base, rowKey, sx0, sxStep, divisor);
#endif
  DrawPlain(pOut, done, count - done, bgr, base, rowKey, sx0, sxStep, divisor);
}
