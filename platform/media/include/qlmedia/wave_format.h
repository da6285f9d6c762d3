// Audio media types: PCM with a wave-format block.
#pragma once

#include <qlmedia/media_type.h>

inline constexpr GUID MEDIASUBTYPE_PCM = {0x4c0a7f52, 0x2b3d, 0x4e8a, {0x96, 0x1f, 0x05, 0xd8, 0x7b, 0x3c, 0x62, 0xe4}};
inline constexpr GUID FORMAT_WaveFormatEx = {
    0x9e3a6d10, 0x58c2, 0x4b7f, {0xa1, 0x04, 0x3f, 0xe9, 0x27, 0x8d, 0xb6, 0x55}};

constexpr WORD WAVE_FORMAT_PCM = 1;

// The layout is fixed: it travels as raw bytes in media types and files.
#pragma pack(push, 2)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

// Interleaved PCM of 8 (unsigned) or 16 (signed, little-endian) bits.
CMediaType MakePcmType(WORD channels, DWORD samplesPerSec, WORD bitsPerSample);

// The type's wave-format block, or NULL when it has none (another format type or a
// short block).
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt);
