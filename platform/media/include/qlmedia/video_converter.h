// The video converter: a filter with one input and one output pin that turns camera
// frames (YUY2, NV12, I420, MJPG) into RGB24 pictures of the same size, bottom-up or
// top-down as the output's type says. The graph's Connect inserts it between a camera
// and a filter that takes only RGB24. A frame that cannot be decoded is dropped.
#pragma once

#include <qlwin/types.h>

inline constexpr CLSID CLSID_VideoConverter = {
    0xb0c163d9, 0x9c95, 0x42f4, {0x8a, 0x9a, 0x16, 0xce, 0xb4, 0xd6, 0x0f, 0x23}};
