// The grey conversion of the motion filter, one row at a time: grey = (151 G + 105 R) / 256
// of blue, green, red pixels, blue ignored.
#pragma once

#include <cstdint>

namespace dravent {

// grey[x] = (151 * bgr[3x + 1] + 105 * bgr[3x + 2]) >> 8 for x in 0 to width - 1.
void GreyRow(const std::uint8_t* bgr, std::uint8_t* grey, int width);

}  // namespace dravent
