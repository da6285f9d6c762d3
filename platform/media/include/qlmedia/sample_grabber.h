// The sample grabber: an in-place filter that passes every sample on unchanged and
// hands each one to a callback on the streaming thread, either the sample itself or a
// copy of its data.
//
// Create it with CoCreateInstance(CLSID_SampleGrabber, ..., IID_IBaseFilter) and query
// ISampleGrabber from it.
#pragma once

#include <qlmedia/media_interfaces.h>
#include <qlmedia/sample_grabber_cb.h>

inline constexpr CLSID CLSID_SampleGrabber = {
    0x4f4463cb, 0x9740, 0x4a33, {0x9a, 0x6b, 0xe1, 0xe6, 0x4c, 0x28, 0xce, 0xff}};
inline constexpr IID IID_ISampleGrabber = {
    0x96ccab6b, 0x767e, 0x44a8, {0x89, 0xab, 0x0e, 0x5e, 0xd6, 0x76, 0xa9, 0x40}};

struct ISampleGrabber : public IUnknown {
  // TRUE: only the first sample after the filter last stopped passes and is handed to
  // the callback; later ones are dropped until the filter stops again.
  virtual HRESULT SetOneShot(BOOL OneShot) = 0;
  // The type the input pin takes from the next connection on: a partial type (GUID_NULL
  // matches anything); NULL takes every type again.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) = 0;
  // The input's connection type, copied into the caller's record (free it with
  // FreeMediaType); VFW_E_NOT_CONNECTED while unconnected.
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) = 0;
  // TRUE: the grabber keeps its copy of the latest sample's data from one sample to
  // the next; FALSE: the copy goes once the callback has returned. A callback that reads
  // the sample's own data is given no copy, and none is kept.
  virtual HRESULT SetBufferSamples(BOOL BufferThem) = 0;
  // The callback, with a reference held until it is replaced or the grabber goes;
  // WhichMethodToCallback 0 calls SampleCB with the sample, 1 calls BufferCB with a
  // copy of its data (with the data itself when the callback answers
  // IID_ISampleGrabberCBReadsBuffer). NULL removes the callback; any other method: E_INVALIDARG.
  virtual HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) = 0;
};
