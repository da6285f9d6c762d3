// The video port manager: the filter that a capture device's video-port pin feeds. No
// Linux device has a video port, so it only takes the connection (video of the
// video-port subtype, any format) and lets the samples go; it has no output.
#pragma once

#include <qlwin/types.h>

inline constexpr CLSID CLSID_VideoPortManager = {
    0x6F26A6CD, 0x967B, 0x47FD, {0x87, 0x4A, 0x7A, 0xED, 0x2C, 0x9D, 0x25, 0xA2}};
