// The frame grabber's callback: the sample grabber of the monitor graph hands it every
// frame, on the streaming thread, and it passes frames of plain uncompressed video on to
// the remote-monitoring frame handler. The handler only reads a frame, so the callback
// tells the grabber it reads the sample's own data, and no frame is copied for it.
#pragma once

#include <qlmedia/media_type.h>
#include <qlmedia/sample_grabber_cb.h>

#include <atomic>

class CGrabberCB : public ISampleGrabberCB {
 public:
  // The one object lives for the whole process: nothing is counted or freed, and the
  // interface pointers handed out carry no reference.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP SampleCB(double SampleTime, IMediaSample* pSample) override;
  // S_OK once the frame has been handed on; VFW_E_INVALIDMEDIATYPE, without touching
  // the buffer, unless g_mtGrabber is video with a VIDEOINFOHEADER format block.
  STDMETHODIMP BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) override;
};

// Registered with every monitor graph's grabber as its buffer callback.
extern CGrabberCB g_GrabberCB;
// The type on which the grabber's input is connected, written at the end of every
// monitor-graph build while the graph is stopped, and read by the callback.
extern AM_MEDIA_TYPE g_mtGrabber;

// The frame handler that BufferCB calls with each frame (the buffer and its length in
// bytes, valid during the call and only to be read: it is the frame the preview shows
// next): CMonitorDlg::OnFrameSample, which the main window
// installs before its first graph build. Without one, frames are dropped.
using LPFNFRAMESAMPLE = void (*)(BYTE* pBuffer, LONG lLength);
extern std::atomic<LPFNFRAMESAMPLE> g_pfnFrameSample;
