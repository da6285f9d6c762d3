// CCaptureGraph: the program's one owner of the filter graph. It lists the video capture
// devices, binds one by name and builds the live graph
//
//   "Capture Source" -> "Tessaro Motion Detector" -> "SampleGrab" -> "Video Mixing Renderer"
//
// in which every frame passes the motion detector and the sample grabber before the
// renderer draws it into the preview window. A clip is recorded by a record graph in its
// place, in which the preview goes on through the detector while a second branch writes
// the clip:
//
//   camera -> ("Smart Tee" "Preview" or the preview pin) -> detector -> renderer
//   camera -> ("Smart Tee" "Capture" or the capture pin) -> [compressor] -> "Avi Mux" -> "File Writer"
//
// and the rebuild of the monitor graph, or any stop of the graph, finishes the file. A
// still image is the renderer's current picture, written as a BMP file. It picks the capture format by size, runs,
// stops and tears the graph down, keeps the video fitted to the preview window, opens
// the capture source's property pages, routes crossbar inputs, and forwards zones,
// sampling interval and the alarm query to the detector.
//
// Every operation runs on the user-interface thread. Every build begins with a
// teardown that stops the graph, and puts a new detector instance into the graph with
// its own defaults: the caller sends zones and interval after each build.
#pragma once

#include "crossbar.h"

#include <common/motion_control.h>
#include <qlafx/cstring.h>
#include <qlafx/gdi.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/capture_graph_builder.h>
#include <qlmedia/stream_config.h>
#include <qlmedia/video_renderer.h>

#include <array>
#include <memory>

// How the capture source's pins are laid out; only the video port changes the build.
constexpr int PINMODE_NONE = 0;
constexpr int PINMODE_CAPTURE = 17;
constexpr int PINMODE_PREVIEW = 19;
constexpr int PINMODE_VIDEOPORT = 20;

// One stream capability of the capture pin, with the index it has among the pin's
// capabilities (the table leaves some out).
struct CAPTURE_FORMAT {
  GUID subtype;
  LONG width;
  LONG height;
  int nCapability;
};

constexpr int MAX_CAPTURE_FORMATS = 256;

class CCaptureGraph {
 public:
  CCaptureGraph();
  CCaptureGraph(const CCaptureGraph&) = delete;
  CCaptureGraph& operator=(const CCaptureGraph&) = delete;
  virtual ~CCaptureGraph();

  int GetDeviceCount() const;
  // Empty when the index is out of range.
  CString GetDeviceNameAt(int index) const;
  CString GetDeviceName() const;

  // Tears the graph down and builds the monitor graph for the named device (else the
  // first one listed), left stopped. A NULL window: E_FAIL and nothing changes.
  HRESULT SelectDevice(const CString& name, HWND hwndPreview);
  HRESULT RunGraph();
  // Stops the graph and empties it of everything but the renderer; with bAll also lets
  // go of the renderer, the graph and the builder. A graph that does not stop is
  // reported as a failure.
  HRESULT TearDownGraph(BOOL bAll);

  // 176, 320, 352 and 704 choose their standard sizes, any other width 640 x 480; the
  // size takes effect at the next build.
  void SetCaptureSize(int width);
  // The requested size; after a build, the size that connected.
  int GetCaptureWidth() const;
  int GetCaptureHeight() const;

  HRESULT SetDetectZones(const MOTION_ZONE* zones);
  HRESULT SetDetectInterval(int frames);
  // 1 when a zone is in alarm, 0 when none, a failure code when there is no detector.
  int GetDetectAlarm();

  void ResizeVideoWindow();
  // Paints the last frame again into the preview, which a repaint of its own would leave
  // empty until the next frame (and for good while the graph is stopped).
  HRESULT RepaintVideo(HWND hwnd, HDC hdc);
  void ShowDeviceProperties();

  int GetVideoInputCount();
  CString GetVideoInputName(int index);
  // Routes the input; once routed, every later build of the same camera (a size
  // change, a login, a clip's start and end) routes it again. Another camera starts
  // on input 0.
  HRESULT SelectVideoInput(int index);

  // Tears the graph down and builds the record graph writing path + ".avi", the
  // compressed one first and the uncompressed one when that fails; left stopped. A
  // file name longer than MAX_PATH - 1 characters, or one the file system cannot take,
  // fails the build.
  HRESULT StartRecording(const CString& path);
  // The graph posts the message to the window whenever it has an event for its owner,
  // from whichever thread reports it: a clip whose writing failed, above all.
  void SetNotifyWindow(HWND hwnd, UINT message);
  // Takes the events that came since the last call; TRUE when one said that writing the
  // clip failed: the clip then ends there, finished with what it held whole. The reason
  // in words, and the milliseconds kept (-1: the file could not be finished).
  BOOL TakeClipWriteFailure(CString* pReason, LONGLONG* pmsKept);
  // Writes the renderer's current picture to folder + name as a BMP file. FALSE when
  // there is no picture (errno 0) or the file cannot be written completely (errno says
  // why); nothing is left behind then.
  BOOL SaveSnapshotBmp(const char* folder, const char* name);

 protected:
  HRESULT EnumVideoInputs();
  HRESULT BindDevice(const CString& name);
  HRESULT BuildMonitorGraph(const CString& name);
  void ProbeCapturePins();
  HRESULT SetupRenderer();
  HRESULT EnumStreamCaps(IPin* pCapturePin);
  HRESULT ConnectWithFormat(int i, IPin* pCapturePin, IPin* pDetectorIn, IPin* pDetectorOut, IPin* pGrabberIn,
                            IPin* pGrabberOut, IPin* pRendererIn);
  HRESULT FitVideoWindow();
  HRESULT GetMediaControl();
  HRESULT StopGraph();
  HRESULT FindInterfaces();
  HRESULT BuildRecordGraphCompressed(const CString& file);
  HRESULT BuildRecordGraphRaw(const CString& file);
  HRESULT BuildPreviewBranch(IPin** ppRecordPin);
  void SetPinFormat(IPin* pPin);
  HRESULT FindAudioPin(IPin** ppAudioPin);

  // The detector's control interface for one call; E_FAIL without a detector.
  template <class Call>
  HRESULT CallDetector(Call call);
  // The record graphs' common steps: the camera, the detector and the renderer with the
  // preview branch, giving the pin to record from; then, from the video that goes into
  // the file, the multiplexer with the camera's audio, and the file writer.
  HRESULT BuildRecordSource(IPin** ppRecordPin);
  HRESULT RecordToFile(IPin* pVideo, const CString& file);
  // The preview branch through a Smart Tee fed from pSource.
  HRESULT BuildTeeBranch(IPin* pSource, IPin** ppRecordPin);

  struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* pmt) const;
  };

  CString m_strDevice;
  HWND m_hwndPreview = nullptr;
  CComPtr<IBaseFilter> m_pCapture;
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<ICaptureGraphBuilder2> m_pBuilder;
  CStringArray m_DeviceNames;
  CComPtr<IBaseFilter> m_pDetector;
  CComPtr<IBaseFilter> m_pGrabber;
  CComPtr<IBaseFilter> m_pVideoPort;
  CComPtr<IBaseFilter> m_pSmartTee;
  CComPtr<IBaseFilter> m_pMux;
  CComPtr<IBaseFilter> m_pCompressor;
  CComPtr<IBaseFilter> m_pFileWriter;
  CComPtr<IBaseFilter> m_pVMR;
  CComPtr<IVMRWindowlessControl> m_pWindowless;
  CComPtr<IAMVideoCompression> m_pVideoCompression;
  CComPtr<IAMStreamConfig> m_pStreamConfig;
  CComPtr<IMediaControl> m_pControl;
  std::array<CAPTURE_FORMAT, MAX_CAPTURE_FORMATS> m_Formats{};
  int m_nFormats = 0;
  int m_nPinMode = PINMODE_NONE;
  std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter> m_pFormat;
  std::unique_ptr<CCrossbar> m_pCrossbar;
  // The input routed last on the camera of m_strDevice.
  int m_nVideoInput = 0;
  int m_nCaptureWidth = 640;
  int m_nCaptureHeight = 480;
};
