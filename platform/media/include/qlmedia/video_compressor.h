// The video codecs of the record graph.
//
// No Indeo encoder exists here: the class identifier of the Indeo video 5.10
// compressor, which the record graph asks for first, makes the system's video
// compressor, a Motion-JPEG encoder over libavcodec. It takes RGB24 (either row
// order), YUY2, NV12 and I420 video and gives MJPG frames of the same size and frame
// rate.
//
// The "MJPEG Decompressor" identifier makes a filter that turns MJPG frames into
// bottom-up RGB24 pictures of the same size through the JPEG decoder; a damaged frame
// is dropped.
#pragma once

#include <qlwin/types.h>

inline constexpr CLSID CLSID_IndeoVideoCompressor = {
    0x1f73e9b1, 0x8c3a, 0x11d0, {0xa3, 0xbe, 0x00, 0xa0, 0xc9, 0x24, 0x44, 0x36}};
inline constexpr CLSID CLSID_MjpegDecompressor = {
    0x301056d0, 0x6dff, 0x11d2, {0x9e, 0xeb, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
