// ISampleGrabberCB: the callback through which the sample grabber hands on each sample
// that passes it, on the streaming thread. What the callback is given is valid only
// during the call.
#pragma once

#include <qlmedia/media_interfaces.h>

inline constexpr IID IID_ISampleGrabberCB = {
    0x0579154a, 0x2b53, 0x4994, {0xb0, 0xd0, 0xe7, 0x73, 0x14, 0x8e, 0xff, 0x85}};

struct ISampleGrabberCB : public IUnknown {
  // The sample itself (callback kind 0).
  virtual HRESULT SampleCB(double SampleTime, IMediaSample* pSample) = 0;
  // A copy of the sample's data (callback kind 1): BufferLen bytes at pBuffer.
  virtual HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) = 0;
};
