// The RGB-to-YUV tables in integer vector form, shared by the kernels that are built for
// one instruction set each. V names the vector type and its operations; a 32-bit lane
// holds one pixel, as two 16-bit halves: (red, blue) or (green, green) on the way in.
//
// Each table term is split as in RGB_TO_YUV_SPLIT. The whole parts go through 16-bit
// dot products; green's exceed a signed 16-bit weight, so green, which stands in both
// halves, is weighted by two halves of its whole part. The fractions come from unsigned
// high multiplies, which truncate exactly as the tables do; summed in 16-bit halves (at
// most 510 each) they join through dot products with weights of 1 and -1.
#pragma once

#include "remote/rgb_to_yuv_paths.h"

namespace {

// A 32-bit lane of two 16-bit halves, the low one first.
constexpr int Halves(int low, int high) {
  return static_cast<int>((static_cast<unsigned>(low) & 0xFFFFu) | (static_cast<unsigned>(high) << 16));
}

// Moves the block row on by the sixteen columns of a vector step.
inline void Advance(RGB_TO_YUV_ROWS& rows) {
  rows.pRgb0 += 48;
  rows.pRgb1 += 48;
  rows.pY0 += 16;
  rows.pY1 += 16;
  rows.pU += 8;
  rows.pV += 8;
}

template <class V>
struct VectorWeights {
  using Vec = typename V::Vec;
  // Fractions of Y from (red, blue) and (green, green), and of U and V likewise.
  Vec yFractionRB, yFractionGG, uvFractionRB, uvFractionGG;
  Vec yWholeRB, yWholeGG, uWholeRB, uWholeGG, vWholeRB, vWholeGG;
  Vec plusBoth, minusLow, minusHigh;
  Vec yOffset, uvOffset;

  VectorWeights() {
    const RGB_TO_YUV_SPLIT* const s = g_RgbToYuvSplits;
    const auto fraction = [s](int table) { return static_cast<int>(s[table].nFraction); };
    const auto whole = [s](int table) { return static_cast<int>(s[table].nWhole); };
    const auto twoHalves = [](int weight) { return Halves(weight - weight / 2, weight / 2); };
    yFractionRB = V::Set(Halves(fraction(RGB_TO_YUV_Y_RED), fraction(RGB_TO_YUV_Y_BLUE)));
    yFractionGG = V::Set(Halves(fraction(RGB_TO_YUV_Y_GREEN), 0));
    uvFractionRB = V::Set(Halves(fraction(RGB_TO_YUV_U_RED), fraction(RGB_TO_YUV_V_BLUE)));
    uvFractionGG = V::Set(Halves(fraction(RGB_TO_YUV_U_GREEN), fraction(RGB_TO_YUV_V_GREEN)));
    // The 112 table has no fraction: 112 x 256 is whole.
    yWholeRB = V::Set(Halves(whole(RGB_TO_YUV_Y_RED), whole(RGB_TO_YUV_Y_BLUE)));
    yWholeGG = V::Set(twoHalves(whole(RGB_TO_YUV_Y_GREEN)));
    uWholeRB = V::Set(Halves(-whole(RGB_TO_YUV_U_RED), whole(RGB_TO_YUV_UV_112)));
    uWholeGG = V::Set(twoHalves(-whole(RGB_TO_YUV_U_GREEN)));
    vWholeRB = V::Set(Halves(whole(RGB_TO_YUV_UV_112), -whole(RGB_TO_YUV_V_BLUE)));
    vWholeGG = V::Set(twoHalves(-whole(RGB_TO_YUV_V_GREEN)));
    plusBoth = V::Set(Halves(1, 1));
    minusLow = V::Set(Halves(-1, 0));
    minusHigh = V::Set(Halves(0, -1));
    yOffset = V::Set(16 << 16);
    uvOffset = V::Set(128 << 16);
  }
};

// Y in each lane; u and v, before the block mean, in the high halves of their sums.
// Every sum is positive and below 2^24, so its high half is the sample.
template <class V>
struct VectorSamples {
  typename V::Vec y, u, v;
};

// rb holds (red, blue) and gg (green, green) in each lane.
template <class V>
inline VectorSamples<V> ConvertPixels(const VectorWeights<V>& w, typename V::Vec rb, typename V::Vec gg) {
  // (red and green, blue) fractions of Y; (U, V) sums of the U and V fractions.
  const auto yFraction = V::Add16(V::MulHi(rb, w.yFractionRB), V::MulHi(gg, w.yFractionGG));
  const auto uvFraction = V::Add16(V::MulHi(rb, w.uvFractionRB), V::MulHi(gg, w.uvFractionGG));
  const auto y = V::DotAdd(V::DotAdd(V::DotAdd(w.yOffset, rb, w.yWholeRB), gg, w.yWholeGG), yFraction, w.plusBoth);
  const auto u = V::DotAdd(V::DotAdd(V::DotAdd(w.uvOffset, rb, w.uWholeRB), gg, w.uWholeGG), uvFraction, w.minusLow);
  const auto v = V::DotAdd(V::DotAdd(V::DotAdd(w.uvOffset, rb, w.vWholeRB), gg, w.vWholeGG), uvFraction, w.minusHigh);
  return {V::HighHalves(y), u, v};
}

}  // namespace
