// The fixed-point constants of the camera conversion and the row kernels' vector forms.
// Each vector form lives in a file built for its instruction set and runs only where the
// machine has that set (yuv_rows.cpp chooses). A form converts whole blocks and returns how
// many pixels or bytes it did; the plain form does the rest. These files take in nothing
// but fixed-width integers, so that no inline function built for a wider set can stand in
// for the one other files call. Internal to the layer.
#pragma once

#include <cstdint>

// Studio-range BT.601 in 16-bit fixed point.
constexpr int kShift = 16;
constexpr int kRound = 1 << (kShift - 1);
constexpr int kLuma = 76309;    // 1.164383 = 255 / 219
constexpr int kBlueU = 132201;  // 2.017232
constexpr int kGreenU = 25675;  // 0.391762
constexpr int kGreenV = 53279;  // 0.812968
constexpr int kRedV = 104597;   // 1.596027

#if defined(__x86_64__)
std::int32_t PlanarRowToBgrAvx2(const std::uint8_t* pY, const std::uint8_t* pU, const std::uint8_t* pV,
                                std::uint8_t* pBgr, std::int32_t width);
std::int32_t SemiPlanarRowToBgrAvx2(const std::uint8_t* pY, const std::uint8_t* pUV, std::uint8_t* pBgr,
                                    std::int32_t width);
std::int32_t Yuy2RowToBgrAvx2(const std::uint8_t* pYuy2, std::uint8_t* pBgr, std::int32_t width);
std::int32_t AverageRowAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::int32_t count);

std::int32_t PlanarRowToBgrAvx512(const std::uint8_t* pY, const std::uint8_t* pU, const std::uint8_t* pV,
                                  std::uint8_t* pBgr, std::int32_t width);
std::int32_t SemiPlanarRowToBgrAvx512(const std::uint8_t* pY, const std::uint8_t* pUV, std::uint8_t* pBgr,
                                      std::int32_t width);
std::int32_t Yuy2RowToBgrAvx512(const std::uint8_t* pYuy2, std::uint8_t* pBgr, std::int32_t width);
#endif
