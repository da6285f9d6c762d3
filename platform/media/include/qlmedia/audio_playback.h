// The filters that IGraphBuilder::RenderFile puts into a graph to play a sound file.
//
// The audio file source ("Audio File Source") reads any file FFmpeg can decode and
// gives its first audio stream as 16-bit PCM on one output pin, from a streaming thread
// of its own while the graph runs. Its IMediaPosition moves the stream; at the end of
// the file it sends end of stream downstream and waits for a new position or a stop.
// When it reaches the end without any sound since the position was last set (a file
// with no sound in it, or a position past its end), it reports EC_ERRORABORT to the
// graph instead, so nothing completes and nothing that rewinds at the end can spin.
//
// The audio renderer ("Audio Renderer") plays PCM through the ALSA device "default";
// where that cannot be opened (no sound device, or QUORBEL_ALSA=0) it plays into a
// silent output paced by the clock, so a sound lasts as long as it would be heard. Once
// its stream has ended and been played out it reports EC_COMPLETE to the graph.
#pragma once

#include <qlcom/unknown.h>
#include <qlmedia/media_type.h>

// Load found no stream it can decode.
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MAKE_HRESULT_FROM_BITS(0x80040265u);

inline constexpr CLSID CLSID_AudioFileSource = {
    0x6a0e31d4, 0x95c7, 0x4a28, {0xbd, 0x41, 0x0c, 0x7e, 0x52, 0x98, 0xf1, 0x36}};
inline constexpr CLSID CLSID_AudioRenderer = {
    0xd2f84b17, 0x3a6e, 0x49c1, {0x87, 0x5b, 0xe0, 0x19, 0x4d, 0xa2, 0x6f, 0x0b}};
inline constexpr IID IID_IFileSourceFilter = {
    0x4e8c9b20, 0xc2a1, 0x47f5, {0xa0, 0x7e, 0x39, 0x6d, 0x15, 0xb8, 0x04, 0xea}};

struct IFileSourceFilter : public IUnknown {
  // Opens the file and finds its audio; VFW_E_UNSUPPORTED_STREAM when it has none that
  // can be decoded, VFW_E_NOT_FOUND when it cannot be opened or is no local file (a
  // URL of any protocol but "file"). The media type is not used.
  virtual HRESULT Load(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
};
