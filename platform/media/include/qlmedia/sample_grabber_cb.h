// ISampleGrabberCB: the callback through which the sample grabber hands on each sample
// that passes it, on the streaming thread. What the callback is given is valid only
// during the call.
#pragma once

#include <qlmedia/media_interfaces.h>

inline constexpr IID IID_ISampleGrabberCB = {
    0x0579154a, 0x2b53, 0x4994, {0xb0, 0xd0, 0xe7, 0x73, 0x14, 0x8e, 0xff, 0x85}};

// Not an interface of its own: a callback object that answers it (with its
// ISampleGrabberCB) only reads the buffer BufferCB hands it, so the grabber hands it the
// sample's own data instead of a copy.
inline constexpr IID IID_ISampleGrabberCBReadsBuffer = {
    0x01654edf, 0x2ec8, 0x4bab, {0x90, 0xf9, 0x74, 0xfb, 0x9f, 0x71, 0x8b, 0x7b}};

struct ISampleGrabberCB : public IUnknown {
  // The sample itself (callback kind 0).
  virtual HRESULT SampleCB(double SampleTime, IMediaSample* pSample) = 0;
  // A copy of the sample's data (callback kind 1): BufferLen bytes at pBuffer; the data
  // itself for a callback that answers IID_ISampleGrabberCBReadsBuffer.
  virtual HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) = 0;
};
