// Stream configuration of a capture pin: the formats it can deliver (its stream
// capabilities) and the one it is to use.
#pragma once

#include <qlmedia/media_interfaces.h>

inline constexpr IID IID_IAMStreamConfig = {
    0xdca8a826, 0x2479, 0x4b98, {0xb0, 0x99, 0xa6, 0x45, 0xa5, 0xda, 0xb1, 0x64}};
inline constexpr IID IID_IAMVideoCompression = {
    0x3dc986a4, 0xe522, 0x4117, {0x90, 0x52, 0x8f, 0x9e, 0xa4, 0x71, 0x12, 0x9a}};

// What one capability allows: the format type of its media type, and its frame size
// and frame intervals (100 ns units). Each capability here is one fixed size.
struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  SIZE InputSize;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
};

struct IAMStreamConfig : public IUnknown {
  // The format the pin is to connect with: one of its capabilities (same subtype and
  // frame size); from then on the pin offers only that format. Only while the filter
  // is stopped (VFW_E_NOT_STOPPED) and the pin unconnected (VFW_E_ALREADY_CONNECTED,
  // unless it is connected with that very format). A type that is no capability:
  // VFW_E_INVALIDMEDIATYPE. NULL goes back to offering every capability.
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* pmt) = 0;
  // The connection's format, else the one set, else the first capability; the caller
  // frees it with DeleteMediaType.
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
  // The number of capabilities and the size of the structure GetStreamCaps fills.
  virtual HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) = 0;
  // Capability iIndex: its media type (freed by the caller with DeleteMediaType) and a
  // VIDEO_STREAM_CONFIG_CAPS at pSCC. S_FALSE past the last one.
  virtual HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;
};

// Compression settings of a capture pin. The capture pins here do not compress and
// do not offer it; the interface is named so that callers can ask.
struct IAMVideoCompression : public IUnknown {};
