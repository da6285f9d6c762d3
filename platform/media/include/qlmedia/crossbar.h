// Crossbars: filters that route one of several physical inputs (tuner, composite,
// S-Video, audio lines ...) to each of their outputs. A crossbar's pins are numbered
// inputs first, then outputs; video pins carry MEDIATYPE_AnalogVideo and audio pins
// MEDIATYPE_AnalogAudio, and pass no samples.
#pragma once

#include <qlmedia/media_interfaces.h>

inline constexpr GUID MEDIATYPE_AnalogVideo = {
    0xde8c94f8, 0x107e, 0x4666, {0x88, 0xae, 0x0c, 0x19, 0x91, 0x01, 0xf1, 0x58}};
inline constexpr GUID MEDIATYPE_AnalogAudio = {
    0x9a83d49e, 0x08a8, 0x48be, {0x9e, 0xb9, 0x69, 0x94, 0x2e, 0x46, 0xc4, 0xc4}};

inline constexpr IID IID_IAMCrossbar = {0xa26523c3, 0x80ba, 0x4a2a, {0x9c, 0x91, 0xcc, 0xdd, 0xf4, 0xcd, 0x69, 0x45}};

// The kind of connector behind a crossbar pin; audio kinds start at 0x1000.
enum PhysicalConnectorType : LONG {
  PhysConn_Video_Tuner = 1,
  PhysConn_Video_Composite,
  PhysConn_Video_SVideo,
  PhysConn_Video_RGB,
  PhysConn_Video_YRYBY,
  PhysConn_Video_SerialDigital,
  PhysConn_Video_ParallelDigital,
  PhysConn_Video_SCSI,
  PhysConn_Video_AUX,
  PhysConn_Video_1394,
  PhysConn_Video_USB,
  PhysConn_Video_VideoDecoder,
  PhysConn_Video_VideoEncoder,
  PhysConn_Audio_Tuner = 0x1000,
  PhysConn_Audio_Line,
  PhysConn_Audio_Mic,
  PhysConn_Audio_AESDigital,
  PhysConn_Audio_SPDIFDigital,
  PhysConn_Audio_SCSI,
  PhysConn_Audio_AUX,
  PhysConn_Audio_1394,
  PhysConn_Audio_USB,
  PhysConn_Audio_AudioDecoder,
};

constexpr bool IsAudioConnector(LONG physicalType) { return physicalType >= PhysConn_Audio_Tuner; }

struct IAMCrossbar : public IUnknown {
  virtual HRESULT get_PinCounts(LONG* OutputPinCount, LONG* InputPinCount) = 0;
  // S_OK when the input can be routed to the output, S_FALSE when not; E_INVALIDARG
  // for an index out of range.
  virtual HRESULT CanRoute(LONG OutputPinIndex, LONG InputPinIndex) = 0;
  // Routes the input to the output; -1 as input leaves the output unrouted.
  virtual HRESULT Route(LONG OutputPinIndex, LONG InputPinIndex) = 0;
  // The input routed to the output, -1 for none.
  virtual HRESULT get_IsRoutedTo(LONG OutputPinIndex, LONG* InputPinIndex) = 0;
  // The pin's related pin (the audio pin that goes with a video pin and the other way
  // round, -1 for none) and its connector kind.
  virtual HRESULT get_CrossbarPinInfo(BOOL IsInputPin, LONG PinIndex, LONG* PinIndexRelated, LONG* PhysicalType) = 0;
};
