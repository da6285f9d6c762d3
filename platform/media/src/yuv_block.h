// The vector form of the camera conversion, written once over a set of vector operations
// (Ops, one 16-byte lane or more a vector) and built for each width in a file compiled for
// that instruction set. Everything here has internal linkage, so that each file keeps its
// own copy. Internal to the layer.
//
// The sums are the plain form's, exactly, in 16-bit lanes. Each channel is
// floor((L + C) / 65536) with luma term L = kLuma * y' and chroma term C (rounding
// included). Split each into 65536 * high + low with low in [0, 65535]; the channel is then
// high(L) + high(C) + 1 when low(L) + low(C) carries, that is when low(L) > 65535 - low(C)
// unsigned. Constants past 16 bits are split into whole multiples of 65536, which only add
// to the high part. Luma is taken as even and odd pixels, so that each chroma word lines up
// with one word of each and needs no doubling.
#pragma once

#include "yuv_rows_wide.h"

#include <cstdint>

namespace {

constexpr int kLumaRest = kLuma - 65536;       // 10773
constexpr int kBlueRest = kBlueU - 2 * 65536;  // 1129
constexpr int kRedRest = kRedV - 2 * 65536;    // -26475
constexpr int kGreenVRest = 65536 - kGreenV;   // 12257: -kGreenV = -65536 + 12257

// The high part and the unsigned-compare form of 65535 - low of one chroma term, per chroma
// sample.
template <class Ops>
struct ChromaTerm {
  typename Ops::V high;
  typename Ops::V limit;
};

// For S = 2 * 65536 * c + a * c: floor((S + 32768) / 65536), and ~(S mod 65536) (which,
// flipped into signed order, is 65535 - low(S + 32768)). The rounding carries when bit 15 of
// the low part is set.
template <class Ops>
inline ChromaTerm<Ops> SingleTerm(typename Ops::V c, int a) {
  const typename Ops::V factor = Ops::Set16(short(a));
  const typename Ops::V low = Ops::MulLo16(c, factor);
  const typename Ops::V high = Ops::Add16(Ops::MulHi16(c, factor), Ops::Srli16(low, 15));
  return {Ops::Add16(high, Ops::Add16(c, c)), Ops::Xor(low, Ops::Set16(-1))};
}

// The same for S = a * u + b * v, whose high part takes 32-bit sums.
template <class Ops>
inline ChromaTerm<Ops> PairTerm(typename Ops::V uvFirst, typename Ops::V uvSecond, typename Ops::V u, typename Ops::V v,
                                int a, int b) {
  const typename Ops::V pair = Ops::Set32(int((unsigned(b) << 16) | (unsigned(a) & 0xFFFF)));
  const typename Ops::V round = Ops::Set32(kRound);
  const typename Ops::V first = Ops::Srai32(Ops::Add32(Ops::Madd16(uvFirst, pair), round), kShift);
  const typename Ops::V second = Ops::Srai32(Ops::Add32(Ops::Madd16(uvSecond, pair), round), kShift);
  const typename Ops::V low = Ops::Add16(Ops::MulLo16(u, Ops::Set16(short(a))), Ops::MulLo16(v, Ops::Set16(short(b))));
  return {Ops::PackS32(first, second), Ops::Xor(low, Ops::Set16(-1))};
}

// One channel of a block: the even pixels (which own the chroma samples) in the first
// vector, the odd in the second. Each lane comes out as 8 even then 8 odd pixels.
template <class Ops>
inline typename Ops::V ChannelBytes(const typename Ops::V (&lumaHigh)[2], const typename Ops::V (&lumaLow)[2],
                                    const ChromaTerm<Ops>& term) {
  typename Ops::V parity[2];
  for (int half = 0; half < 2; ++half) {
    parity[half] = Ops::AddCarry(Ops::Add16(lumaHigh[half], term.high), lumaLow[half], term.limit);
  }
  return Ops::PackUS16(parity[0], parity[1]);
}

// Byte shuffles that place a lane's 16 bytes of one channel (pixels 0, 2, ..., 14, then 1,
// 3, ..., 15) into each of three 16-byte runs of blue, green, red triples; repeated for
// every lane of the widest vector, so that each width loads its masks whole.
constexpr int kMaskBytes = 64;
struct InterleaveMasks {
  alignas(kMaskBytes) char masks[9][kMaskBytes];
};
constexpr InterleaveMasks MakeInterleaveMasks() {
  InterleaveMasks result{};
  for (int channel = 0; channel < 3; ++channel) {
    for (int run = 0; run < 3; ++run) {
      for (int i = 0; i < kMaskBytes; ++i) {
        const int k = 16 * run + i % 16;
        const int pixel = k / 3;
        result.masks[3 * channel + run][i] = char(k % 3 == channel ? pixel / 2 + pixel % 2 * 8 : 0x80);
      }
    }
  }
  return result;
}
constexpr InterleaveMasks kInterleave = MakeInterleaveMasks();

template <class Ops>
inline typename Ops::V Run(const typename Ops::V (&channels)[3], int run) {
  typename Ops::V out = Ops::Shuffle8(channels[0], Ops::Load(kInterleave.masks[run]));
  for (int channel = 1; channel < 3; ++channel) {
    out = Ops::Or(out, Ops::Shuffle8(channels[channel], Ops::Load(kInterleave.masks[3 * channel + run])));
  }
  return out;
}

// One block of Ops::kPixels pixels into 3 * Ops::kPixels bytes at pOut, inlined into each
// row loop so that its constants stay in registers. The words of each
// lane belong to 16 pixels in order: chroma sample i of the lane (u and v, not yet less 128)
// to its pixels 2i and 2i + 1, whose luma words are word i of evenLuma and of oddLuma.
template <class Ops>
__attribute__((always_inline)) inline void BlockToBgr(typename Ops::V evenLuma, typename Ops::V oddLuma,
                                                      typename Ops::V uWords, typename Ops::V vWords,
                                                      std::uint8_t* pOut) {
  using V = typename Ops::V;
  const V chromaBias = Ops::Set16(128);
  const V lumaBias = Ops::Set16(16);
  const V lumaRest = Ops::Set16(short(kLumaRest));
  const V signFlip = Ops::Set16(short(0x8000));
  const V u = Ops::Sub16(uWords, chromaBias);
  const V v = Ops::Sub16(vWords, chromaBias);
  const ChromaTerm<Ops> blue = SingleTerm<Ops>(u, kBlueRest);
  ChromaTerm<Ops> green = PairTerm<Ops>(Ops::UnpackLo16(u, v), Ops::UnpackHi16(u, v), u, v, -kGreenU, kGreenVRest);
  green.high = Ops::Sub16(green.high, v);
  const ChromaTerm<Ops> red = SingleTerm<Ops>(v, kRedRest);

  const V lumaWords[2] = {evenLuma, oddLuma};
  V lumaHigh[2];
  V lumaLow[2];
  for (int half = 0; half < 2; ++half) {
    const V y = Ops::Sub16(lumaWords[half], lumaBias);
    lumaHigh[half] = Ops::Add16(y, Ops::MulHi16(y, lumaRest));
    lumaLow[half] = Ops::Xor(Ops::MulLo16(y, lumaRest), signFlip);
  }
  const V channels[3] = {ChannelBytes<Ops>(lumaHigh, lumaLow, blue), ChannelBytes<Ops>(lumaHigh, lumaLow, green),
                         ChannelBytes<Ops>(lumaHigh, lumaLow, red)};
  const V runs[3] = {Run<Ops>(channels, 0), Run<Ops>(channels, 1), Run<Ops>(channels, 2)};
  Ops::StoreRuns(runs, pOut);
}

// The row forms below convert whole blocks and return how many pixels they did.

template <class Ops>
std::int32_t PlanarRows(const std::uint8_t* pY, const std::uint8_t* pU, const std::uint8_t* pV, std::uint8_t* pBgr,
                        std::int32_t width) {
  const typename Ops::V lowBytes = Ops::Set16(0xFF);
  std::int32_t x = 0;
  for (; x + Ops::kPixels <= width; x += Ops::kPixels) {
    const typename Ops::V luma = Ops::Load(pY + x);
    BlockToBgr<Ops>(Ops::And(luma, lowBytes), Ops::Srli16(luma, 8), Ops::WidenBytes(pU + x / 2),
                    Ops::WidenBytes(pV + x / 2), pBgr + 3 * x);
  }
  return x;
}

// Chroma pairs are words of U in the low byte and V in the high one, the same order as the
// luma words.
template <class Ops>
std::int32_t SemiPlanarRows(const std::uint8_t* pY, const std::uint8_t* pUV, std::uint8_t* pBgr, std::int32_t width) {
  const typename Ops::V lowBytes = Ops::Set16(0xFF);
  std::int32_t x = 0;
  for (; x + Ops::kPixels <= width; x += Ops::kPixels) {
    const typename Ops::V luma = Ops::Load(pY + x);
    const typename Ops::V pairs = Ops::Load(pUV + x);
    BlockToBgr<Ops>(Ops::And(luma, lowBytes), Ops::Srli16(luma, 8), Ops::And(pairs, lowBytes), Ops::Srli16(pairs, 8),
                    pBgr + 3 * x);
  }
  return x;
}

// Each 32-bit group of YUY2 is one pixel pair: even luma, U, odd luma, V. Ops::Yuy2Halves
// puts each lane's first 8 pixels into one vector and its last 8 into the other, so that
// packing the groups' halves puts each lane's 16 pixels in order.
template <class Ops>
std::int32_t Yuy2Rows(const std::uint8_t* pYuy2, std::uint8_t* pBgr, std::int32_t width) {
  using V = typename Ops::V;
  const V lowBytes = Ops::Set16(0xFF);
  const V lowWords = Ops::Set32(0xFFFF);
  std::int32_t x = 0;
  for (; x + Ops::kPixels <= width; x += Ops::kPixels) {
    V first;
    V second;
    Ops::Yuy2Halves(pYuy2 + 2 * x, first, second);
    // Words of even luma and U, then of odd luma and V.
    const V evenU = Ops::PackUS32(Ops::And(first, lowWords), Ops::And(second, lowWords));
    const V oddV = Ops::PackUS32(Ops::Srli32(first, 16), Ops::Srli32(second, 16));
    BlockToBgr<Ops>(Ops::And(evenU, lowBytes), Ops::And(oddV, lowBytes), Ops::Srli16(evenU, 8), Ops::Srli16(oddV, 8),
                    pBgr + 3 * x);
  }
  return x;
}

}  // namespace
