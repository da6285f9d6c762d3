// Video media types of camera formats (YUY2, NV12, I420, MJPG) and of RGB24 pictures.
//
// Every type is MEDIATYPE_Video with FORMAT_VideoInfo. RGB24 is packed blue, green, red
// with rows padded to four bytes, bottom-up for a positive biHeight and top-down for a
// negative one; the YUV formats and MJPG are top-down whatever the sign.
#pragma once

#include <qlmedia/media_type.h>
#include <qlmedia/video_info.h>

// Packed 4:2:2, Y0 U Y1 V.
inline constexpr GUID MEDIASUBTYPE_YUY2 = {
    0x2b05353f, 0xca36, 0x454b, {0x83, 0x47, 0xdd, 0x73, 0x2d, 0xd0, 0x0d, 0x72}};
// 4:2:0, a Y plane and one plane of interleaved U, V.
inline constexpr GUID MEDIASUBTYPE_NV12 = {
    0x751b121e, 0xd6e5, 0x41cb, {0x99, 0x63, 0x2f, 0x95, 0x80, 0x99, 0x3e, 0x2e}};
// 4:2:0, Y, U and V planes.
inline constexpr GUID MEDIASUBTYPE_I420 = {
    0x5523486e, 0xbea9, 0x46de, {0xb0, 0xae, 0x04, 0xad, 0xa5, 0xef, 0x9e, 0xc3}};
// Motion JPEG: each frame one JPEG picture, Huffman tables optional.
inline constexpr GUID MEDIASUBTYPE_MJPG = {
    0x4f5ef94c, 0x65c6, 0x4257, {0xb0, 0x97, 0x20, 0x4e, 0xe8, 0x4b, 0x29, 0x7a}};

// Bytes of one row of a 24-bit picture.
constexpr LONG DibRowBytes(LONG width) { return (width * 3 + 3) & ~3; }

// Bytes of one frame, or for MJPG the room one frame may need; 0 for a subtype that
// is none of the five.
LONG VideoFrameBytes(const GUID& subtype, LONG width, LONG height);

// A complete type for a frame of width x height (both positive); bTopDown makes RGB24
// top-down. avgTimePerFrame is the frame interval in 100 ns units.
CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame,
                         bool bTopDown = false);

// The type's video-info header, or NULL when it has none (another format type or a
// short block).
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt);
