/*
 * Implements the process-wide sample-grabber callback: BufferCB checks the grabber's connected
 * type and hands each frame to the installed frame handler.
 */
#include "grabber_cb.h"

#include <qlmedia/media_errors.h>
#include <qlmedia/video_info.h>

CGrabberCB g_GrabberCB;
AM_MEDIA_TYPE g_mtGrabber = {};
std::atomic<LPFNFRAMESAMPLE> g_pfnFrameSample{nullptr};

STDMETHODIMP CGrabberCB::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The frame handler only reads the frame, so the grabber need not copy it.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB) ||
      IsEqualIID(riid, IID_ISampleGrabberCBReadsBuffer)) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP_(ULONG) CGrabberCB::AddRef() { return 1; }

STDMETHODIMP_(ULONG) CGrabberCB::Release() { return 2; }

STDMETHODIMP CGrabberCB::SampleCB(double, IMediaSample*) { return E_NOTIMPL; }

STDMETHODIMP CGrabberCB::BufferCB(double, BYTE* pBuffer, LONG BufferLen) {
  // The type is checked on every frame, so a frame is passed on only while the connection is video
  // described by a VIDEOINFOHEADER.
  if (!IsEqualGUID(g_mtGrabber.majortype, MEDIATYPE_Video) || !IsEqualGUID(g_mtGrabber.formattype, FORMAT_VideoInfo) ||
      g_mtGrabber.cbFormat < sizeof(VIDEOINFOHEADER) || !g_mtGrabber.pbFormat) {
    return VFW_E_INVALIDMEDIATYPE;
  }
  // Loaded once, so the handler tested is the one called even if another thread replaces it
  // meanwhile.
  if (const LPFNFRAMESAMPLE pfnFrameSample = g_pfnFrameSample.load()) pfnFrameSample(pBuffer, BufferLen);
  return S_OK;
}
