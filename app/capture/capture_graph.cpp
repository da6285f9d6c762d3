/*
 * Builds, runs and tears down DirectShow filter graphs for one video capture device, and saves
 * still pictures from the renderer. The constructor lists the video input devices and creates a
 * graph and capture builder, which stay in use until the destructor. SelectDevice builds a
 * monitoring chain: capture pin, then the motion detector filter, then a sample grabber that feeds
 * g_GrabberCB, then a windowless video mixing renderer. StartRecording rebuilds the graph with a
 * branch into an AVI mux and file writer; it tries a compressed branch first and falls back to a
 * raw one. EnumStreamCaps fills the format table m_Formats. ConnectWithFormat stores the format
 * that connected in m_pFormat, which SetPinFormat later applies to the recording pins.
 */
#include "capture_graph.h"

#include "grabber_cb.h"
#include "graph_helper.h"

#include <qlafx/message_box.h>
#include <qlafx/window.h>
#include <qlcom/com.h>
#include <qlmedia/avi_mux.h>
#include <qlmedia/device_enum.h>
#include <qlmedia/file_sink.h>
#include <qlmedia/media_events.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/property_bag.h>
#include <qlmedia/property_frame.h>
#include <qlmedia/property_pages.h>
#include <qlmedia/sample_grabber.h>
#include <qlmedia/smart_tee.h>
#include <qlmedia/video_compressor.h>
#include <qlmedia/video_port_manager.h>
#include <qlwin/codepage.h>
#include <qlwin/path.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fallback capture size. SetCaptureSize uses it for widths outside its table, and
// BuildMonitorGraph uses it when no format of the requested size connects.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// How long each poll for the stopped state may wait, and how many polls there are
// before a graph that does not stop is given up on.
constexpr LONG kStopPollMilliseconds = 300;
// After one 300 ms check and a Stop, StopGraph waits through at most 10 more polls, about 3
// seconds, before giving up with E_FAIL.
constexpr int kStopPolls = 10;

// A VIDEOINFOHEADER2 (and the MPEG-2 block that begins with one) carries its bitmap
// header after the 48 bytes a VIDEOINFOHEADER has before it and eight 32-bit fields.
constexpr size_t kVideoInfo2BitmapOffset = offsetof(VIDEOINFOHEADER, bmiHeader) + 8 * sizeof(DWORD);

// The bitmap header in the type's format block, by format type; NULL for a format
// type that has none or a block too short to hold it.
BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& mt) {
  // Worked offsets: 48 bytes into the block for FORMAT_VideoInfo and FORMAT_MPEGVideo, and 48 + 8
  // * 4 = 80 bytes for the VideoInfo2 and MPEG-2 types.
  size_t offset = 0;
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || IsEqualGUID(mt.formattype, FORMAT_MPEGVideo)) {
    offset = offsetof(VIDEOINFOHEADER, bmiHeader);
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) || IsEqualGUID(mt.formattype, FORMAT_MPEG2Video)) {
    offset = kVideoInfo2BitmapOffset;
  } else {
    return nullptr;
  }
  // sizeof(BITMAPINFOHEADER) is 40. A FORMAT_VideoInfo2 block therefore needs cbFormat of at least
  // 120 bytes to be used.
  if (mt.pbFormat == nullptr || mt.cbFormat < offset + sizeof(BITMAPINFOHEADER)) return nullptr;
  // The pointer aims into the type's own format block. It is valid only while that block lives,
  // and ConnectWithFormat writes through it to change the type.
  return reinterpret_cast<BITMAPINFOHEADER*>(mt.pbFormat + offset);
}

// The device's friendly name in the ANSI code page, as read into a 260-byte buffer;
// false when it cannot be read.
bool ReadFriendlyName(IMoniker* pMoniker, CString* pName) {
  CComPtr<IPropertyBag> pBag;
  // Reads the moniker's storage as a property bag. A device without one is treated as having no
  // readable name.
  if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
    return false;
  }
  VARIANT var;
  VariantInit(&var);
  bool bRead = false;
  // A name stored as anything but a BSTR counts as unreadable.
  if (SUCCEEDED(pBag->Read(u"FriendlyName", &var, nullptr)) && var.vt == VT_BSTR) {
    char name[MAX_PATH] = {};
    // With length -1 the terminator is converted too. A name that does not fit in the 260-byte
    // buffer makes the call return 0, so it counts as unreadable rather than cut short.
    bRead = WideCharToMultiByte(CP_ACP, 0, var.bstrVal, -1, name, sizeof name, nullptr, nullptr) != 0;
    if (bRead) *pName = name;
  }
  // Frees the BSTR on every path, including a read that gave another variant type.
  VariantClear(&var);
  return bRead;
}

// Calls visit(moniker, name) for each video input device whose name can be read, in
// enumeration order. CLASS_E_CLASSNOTAVAILABLE without the device enumerator, E_FAIL
// when the category cannot be listed or is empty.
template <class Visit>
HRESULT ForEachVideoInput(Visit visit) {
  CComPtr<ICreateDevEnum> pDevEnum;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&pDevEnum)))) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  CComPtr<IEnumMoniker> pEnum;
  // An empty category gives S_FALSE rather than S_OK. Anything but S_OK with an enumerator is
  // reported as E_FAIL.
  if (pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0) != S_OK || !pEnum) return E_FAIL;
  CComPtr<IMoniker> pMoniker;
  // Devices whose name cannot be read are skipped. The indices of m_DeviceNames therefore count
  // only named devices.
  while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    CString name;
    // visit gets a raw pointer that the loop reuses. BindDevice copies it into a smart pointer to
    // keep the device past the next Next.
    if (ReadFriendlyName(pMoniker, &name)) visit(pMoniker.p(), name);
  }
  return S_OK;
}

// Takes a filter out of the graph and lets it go.
void RemoveFromGraph(CGraphHelper& helper, CComPtr<IBaseFilter>& pFilter) {
  if (!pFilter) return;
  // Detach clears the caller's member. Whatever pointer the helper leaves behind still carries the
  // reference that Detach handed over, and it is released here.
  IBaseFilter* pRemoved = pFilter.Detach();
  helper.RemoveFilter(&pRemoved);
  if (pRemoved != nullptr) pRemoved->Release();
}

// The still image's failure when the renderer has no picture to give: nothing was to be
// written, so no file error stands.
BOOL NoSnapshotPicture() {
  // Clearing errno is what lets a caller tell "no picture" apart from a failed file write.
  errno = 0;
  return FALSE;
}

}  // namespace

// Frees both the format block and the structure of a media type. Used for m_pFormat and while
// ConnectWithFormat holds a type.
void CCaptureGraph::MediaTypeDeleter::operator()(AM_MEDIA_TYPE* pmt) const { DeleteMediaType(pmt); }

CCaptureGraph::CCaptureGraph() {
  // COM is set up for this thread before anything is enumerated. The destructor makes the matching
  // CoUninitialize.
  CoInitialize(nullptr);
  // The device list is read here, once per object, and names are appended to m_DeviceNames.
  EnumVideoInputs();
  // Creation failures are not reported here. A missing graph or builder shows up later as
  // E_UNEXPECTED from BuildMonitorGraph or BuildRecordSource.
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&m_pGraph));
  CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                   reinterpret_cast<void**>(&m_pBuilder));
  // The builder works on this graph for the object's whole life. Only TearDownGraph(TRUE) releases
  // either one.
  if (m_pBuilder && m_pGraph) m_pBuilder->SetFiltergraph(m_pGraph);
}

CCaptureGraph::~CCaptureGraph() {
  // Whatever the owner's teardown left goes before COM does on this thread.
  TearDownGraph(TRUE);
  CoUninitialize();
}

int CCaptureGraph::GetDeviceCount() const { return m_DeviceNames.GetSize(); }

CString CCaptureGraph::GetDeviceNameAt(int index) const {
  // An index outside the list gives an empty name.
  if (index < 0 || index >= m_DeviceNames.GetSize()) return CString();
  return m_DeviceNames[index];
}

CString CCaptureGraph::GetDeviceName() const { return m_strDevice; }

HRESULT CCaptureGraph::SelectDevice(const CString& name, HWND hwndPreview) {
  // A preview window is required because SetupRenderer clips the windowless renderer to it.
  if (hwndPreview == nullptr) return E_FAIL;
  m_hwndPreview = hwndPreview;
  // FALSE keeps the graph, the builder and the renderer filter. Everything else is rebuilt.
  TearDownGraph(FALSE);
  return BuildMonitorGraph(name);
}

HRESULT CCaptureGraph::RunGraph() {
  // The media control is fetched lazily and cached until the next teardown.
  const HRESULT hr = GetMediaControl();
  if (FAILED(hr)) return hr;
  return m_pControl->Run();
}

void CCaptureGraph::SetCaptureSize(int width) {
  // Each width in the table picks its usual height. For example, 352 gives 352 x 288, and 800
  // falls to the default 640 x 480. The size takes effect only at the next BuildMonitorGraph,
  // which may replace it with the size that actually connected.
  switch (width) {
    case 176: m_nCaptureWidth = 176, m_nCaptureHeight = 144; break;
    case 320: m_nCaptureWidth = 320, m_nCaptureHeight = 240; break;
    case 352: m_nCaptureWidth = 352, m_nCaptureHeight = 288; break;
    case 704: m_nCaptureWidth = 704, m_nCaptureHeight = 576; break;
    default: m_nCaptureWidth = kDefaultWidth, m_nCaptureHeight = kDefaultHeight; break;
  }
}

int CCaptureGraph::GetCaptureWidth() const { return m_nCaptureWidth; }

int CCaptureGraph::GetCaptureHeight() const { return m_nCaptureHeight; }

template <class Call>
HRESULT CCaptureGraph::CallDetector(Call call) {
  // E_FAIL while no graph has added a detector. Every teardown releases it.
  if (!m_pDetector) return E_FAIL;
  CComPtr<IMotionControl> pControl;
  const HRESULT hr = m_pDetector.QueryInterface(IID_IMotionControl, &pControl);
  if (FAILED(hr)) return hr;
  return call(pControl.p());
}

HRESULT CCaptureGraph::SetDetectZones(const MOTION_ZONE* zones) {
  return CallDetector([zones](IMotionControl* pControl) {
    return pControl->SetParam(MOTION_PARAM_ZONES, const_cast<MOTION_ZONE*>(zones));
  });
}

HRESULT CCaptureGraph::SetDetectInterval(int frames) {
  return CallDetector([frames](IMotionControl* pControl) {
    // The frame count travels in the pointer's value itself; nothing is pointed to.
    return pControl->SetParam(MOTION_PARAM_INTERVAL, reinterpret_cast<void*>(intptr_t{frames}));
  });
}

int CCaptureGraph::GetDetectAlarm() {
  int value = 0;
  const HRESULT hr = CallDetector([&value](IMotionControl* pControl) {
    // If GetParam fails, value stays 0 and is returned as the alarm.
    pControl->GetParam(MOTION_PARAM_ALARM, &value);
    return S_OK;
  });
  // A failing HRESULT is returned cast to int, so it comes back negative.
  return FAILED(hr) ? int(hr) : value;
}

void CCaptureGraph::ResizeVideoWindow() { FitVideoWindow(); }

HRESULT CCaptureGraph::RepaintVideo(HWND hwnd, HDC hdc) {
  // E_FAIL before SetupRenderer has run, or after a teardown.
  if (!m_pWindowless) return E_FAIL;
  return m_pWindowless->RepaintVideo(hwnd, hdc);
}

void CCaptureGraph::ShowDeviceProperties() {
  if (!m_pCapture) return;
  CComPtr<ISpecifyPropertyPages> pSpecify;
  if (FAILED(m_pCapture.QueryInterface(IID_ISpecifyPropertyPages, &pSpecify))) return;
  CAUUID pages{};
  if (FAILED(pSpecify->GetPages(&pages))) return;
  IUnknown* pObject = m_pCapture.p();
  // Opens a modal frame at 30,30 relative to the preview window, for one object: the capture
  // filter.
  OleCreatePropertyFrame(m_hwndPreview, 30, 30, nullptr, 1, &pObject, pages.cElems, pages.pElems, 0, 0, nullptr);
  // The page array belongs to the caller once GetPages returns. It is freed after the modal frame
  // closes.
  CoTaskMemFree(pages.pElems);
}

int CCaptureGraph::GetVideoInputCount() {
  int count = 0;
  if (m_pCrossbar) m_pCrossbar->GetInputCount(&count);
  return count;
}

CString CCaptureGraph::GetVideoInputName(int index) {
  char name[MAX_PATH] = {};
  // The name is read into a 260-byte buffer. A missing crossbar or a failed read gives an empty
  // name.
  if (!m_pCrossbar || FAILED(m_pCrossbar->GetInputName(index, name, sizeof name))) return CString();
  return CString(name);
}

HRESULT CCaptureGraph::SelectVideoInput(int index) {
  if (!m_pCrossbar) return E_FAIL;
  const HRESULT hr = m_pCrossbar->RouteInput(index);
  // The index is kept only when routing succeeds. FindInterfaces routes it again each time it
  // builds a new crossbar.
  if (SUCCEEDED(hr)) m_nVideoInput = index;
  return hr;
}

HRESULT CCaptureGraph::EnumVideoInputs() {
  return ForEachVideoInput([this](IMoniker*, const CString& name) { m_DeviceNames.Add(name); });
}

HRESULT CCaptureGraph::BindDevice(const CString& name) {
  // Drops any previous source before binding, so the graph does not keep a stale capture filter.
  if (m_pCapture) {
    m_pGraph->RemoveFilter(m_pCapture);
    m_pCapture.Release();
  }
  // With several devices of the name the last one counts; only that one is bound.
  CComPtr<IMoniker> pFound;
  // Enumerates again instead of trusting m_DeviceNames. A device unplugged since construction
  // therefore gives E_FAIL.
  const HRESULT hr = ForEachVideoInput([&](IMoniker* pMoniker, const CString& deviceName) {
    if (deviceName == name) pFound = pMoniker;
  });
  if (FAILED(hr)) return hr;
  if (!pFound) return E_FAIL;
  // Creates the filter into m_pCapture; the caller must still add it to the graph.
  return pFound->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pCapture));
}

HRESULT CCaptureGraph::BuildMonitorGraph(const CString& name) {
  if (!m_pGraph || !m_pBuilder) return E_UNEXPECTED;
  CGraphHelper helper(m_pGraph);

  // Kept to tell whether the bound camera changed.
  const CString strPrevious = m_strDevice;
  m_strDevice = name;
  HRESULT hr = BindDevice(name);
  // Falls back to the first listed device. For example, if the requested camera is gone and the
  // list starts with another, that one is bound and becomes m_strDevice. If the fallback also
  // fails, m_strDevice keeps the requested name.
  if (FAILED(hr) && !m_DeviceNames.IsEmpty()) {
    hr = BindDevice(m_DeviceNames[0]);
    if (SUCCEEDED(hr)) m_strDevice = m_DeviceNames[0];
  }
  if (FAILED(hr)) {
    AfxMessageBox("Cannot Find Any Device! ", MB_OK);
    return hr;
  }
  // The input routed belongs to the camera it was routed on.
  if (m_strDevice != strPrevious) m_nVideoInput = 0;

  // ProbeCapturePins runs before the AddFilter result is checked, so m_nPinMode matches the new
  // source even when adding it failed.
  hr = m_pGraph->AddFilter(m_pCapture, u"Capture Source");
  ProbeCapturePins();
  if (FAILED(hr)) return hr;

  // The video port pin is connected to a video port manager with a VPVideo type on both ends. The
  // capture pin still feeds the chain below.
  if (m_nPinMode == PINMODE_VIDEOPORT) {
    hr = helper.AddFilterByCLSID(CLSID_VideoPortManager, &m_pVideoPort, u"Video Port Manager");
    if (FAILED(hr)) return hr;
    AM_MEDIA_TYPE videoPort{};
    videoPort.majortype = MEDIATYPE_Video;
    videoPort.subtype = MEDIASUBTYPE_VPVideo;
    helper.ConnectFilters(m_pCapture, &videoPort, m_pVideoPort, &videoPort, TRUE);
  }

  // Teardown releases the detector, so in practice each build adds a fresh one.
  if (!m_pDetector) {
    hr = helper.AddFilterByCLSID(CLSID_MotionFilter, &m_pDetector, u"Tessaro Motion Detector");
    if (FAILED(hr)) return hr;
  }

  // The renderer filter survives rebuilds. SetupRenderer reattaches its windowless control to the
  // current preview window.
  hr = SetupRenderer();
  if (FAILED(hr)) return hr;

  // A new grabber is made each build, because teardown took the old one out of the graph.
  hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&m_pGrabber));
  if (FAILED(hr)) return hr;
  hr = m_pGraph->AddFilter(m_pGrabber, u"SampleGrab");
  if (FAILED(hr)) return hr;
  {
    CComPtr<ISampleGrabber> pSampleGrabber;
    hr = m_pGrabber.QueryInterface(IID_ISampleGrabber, &pSampleGrabber);
    if (FAILED(hr)) return hr;
    // Runs continuously and buffers samples. Callback mode 1 selects the buffer callback, which is
    // handed each sample's bytes.
    pSampleGrabber->SetOneShot(FALSE);
    pSampleGrabber->SetBufferSamples(TRUE);
    hr = pSampleGrabber->SetCallback(&g_GrabberCB, 1);
    if (FAILED(hr)) return hr;
  }

  // The chain connected below is capture pin, detector, grabber, renderer, in that order.
  CComPtr<IPin> pCapturePin, pDetectorIn, pDetectorOut, pGrabberIn, pGrabberOut, pRendererIn;
  hr = helper.FindPinByCategoryAndType(m_pCapture, &pCapturePin, PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, TRUE);
  if (SUCCEEDED(hr)) hr = helper.GetPin(m_pDetector, &pDetectorIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr))
    hr = helper.GetPin(m_pDetector, &pDetectorOut, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = helper.GetPin(m_pGrabber, &pGrabberIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = helper.GetPin(m_pGrabber, &pGrabberOut, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (FAILED(hr)) return hr;

  // The format table is rebuilt from this device's capabilities before any connect is tried.
  hr = EnumStreamCaps(pCapturePin);
  if (FAILED(hr)) return hr;

  // The renderer's input is free because teardown disconnected all of the kept renderer's pins.
  hr = helper.GetPin(m_pVMR, &pRendererIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (FAILED(hr)) return hr;

  // The first table entry of the requested size that connects; then the same for
  // 640 x 480.
  hr = E_FAIL;
  // Example: a 352 x 288 request with entries 640 x 480 (capability 0), 352 x 288 (3) and 352 x
  // 288 (5) tries 3, then 5. If both fail, it switches to 640 x 480 and tries 0. hr keeps the last
  // failure, or E_FAIL when no entry matched.
  auto connectRequestedSize = [&]() {
    for (int i = 0; i < m_nFormats; ++i) {
      if (m_Formats[size_t(i)].width != m_nCaptureWidth || m_Formats[size_t(i)].height != m_nCaptureHeight) continue;
      hr = ConnectWithFormat(i, pCapturePin, pDetectorIn, pDetectorOut, pGrabberIn, pGrabberOut, pRendererIn);
      if (SUCCEEDED(hr)) return true;
    }
    return false;
  };
  if (!connectRequestedSize()) {
    // The request itself is overwritten, so later builds also ask for 640 x 480 until
    // SetCaptureSize is called again.
    m_nCaptureWidth = kDefaultWidth;
    m_nCaptureHeight = kDefaultHeight;
    if (!connectRequestedSize()) return hr;
  }
  // The size reported from now on is the one the capture pin connected with.
  AM_MEDIA_TYPE connected{};
  // Top-down bitmaps carry a negative height, so the absolute value gives the row count. For
  // example, -480 gives 480.
  if (SUCCEEDED(pCapturePin->ConnectionMediaType(&connected))) {
    if (const BITMAPINFOHEADER* pHeader = BitmapHeaderOf(connected)) {
      m_nCaptureWidth = pHeader->biWidth;
      m_nCaptureHeight = std::abs(pHeader->biHeight);
    }
    // Frees the format block that ConnectionMediaType allocated; the structure itself is on the
    // stack.
    FreeMediaType(connected);
  }

  // Runs after the renderer is connected, so the video has a source to place.
  FitVideoWindow();
  // Also routes the remembered crossbar input on the new source.
  FindInterfaces();

  CComPtr<ISampleGrabber> pSampleGrabber;
  hr = m_pGrabber.QueryInterface(IID_ISampleGrabber, &pSampleGrabber);
  if (FAILED(hr)) return hr;
  // g_mtGrabber is shared through the global. The block from the previous connection is released
  // before the type is filled again.
  FreeMediaType(g_mtGrabber);
  return pSampleGrabber->GetConnectedMediaType(&g_mtGrabber);
}

void CCaptureGraph::ProbeCapturePins() {
  CGraphHelper helper(m_pGraph);
  // Probed in order video port, preview, capture; the first category the source has a pin in wins.
  // A source with preview and capture pins gets PINMODE_PREVIEW, and one with none stays
  // PINMODE_NONE.
  const struct {
    const GUID* pCategory;
    int nPinMode;
  } modes[] = {{&PIN_CATEGORY_VIDEOPORT, PINMODE_VIDEOPORT},
               {&PIN_CATEGORY_PREVIEW, PINMODE_PREVIEW},
               {&PIN_CATEGORY_CAPTURE, PINMODE_CAPTURE}};
  m_nPinMode = PINMODE_NONE;
  for (const auto& mode : modes) {
    CComPtr<IPin> pPin;
    if (SUCCEEDED(helper.FindPinByCategory(m_pCapture, &pPin, *mode.pCategory, FALSE))) {
      m_nPinMode = mode.nPinMode;
      return;
    }
  }
}

HRESULT CCaptureGraph::SetupRenderer() {
  HRESULT hr = S_OK;
  // Created once and kept by TearDownGraph(FALSE); only the destructor's teardown lets it go.
  if (!m_pVMR) {
    hr = CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                          reinterpret_cast<void**>(&m_pVMR));
    if (FAILED(hr)) return hr;
    hr = m_pGraph->AddFilter(m_pVMR, u"Video Mixing Renderer");
    // Released when adding fails, so the next call creates it again instead of using a filter that
    // is outside the graph.
    if (FAILED(hr)) {
      m_pVMR.Release();
      return hr;
    }
  }
  CComPtr<IVMRFilterConfig> pConfig;
  // The rendering mode has to be set before the renderer's input connects. Every build calls this
  // before any connect.
  if (SUCCEEDED(m_pVMR.QueryInterface(IID_IVMRFilterConfig, &pConfig))) pConfig->SetRenderingMode(VMRMode_Windowless);
  // Held for RepaintVideo, FitVideoWindow and SaveSnapshotBmp. Teardown releases it even though
  // the filter is kept.
  hr = m_pVMR.QueryInterface(IID_IVMRWindowlessControl, &m_pWindowless);
  if (FAILED(hr)) return hr;
  m_pWindowless->SetVideoClippingWindow(m_hwndPreview);
  return m_pWindowless->SetBorderColor(RGB(0, 0, 0));
}

HRESULT CCaptureGraph::EnumStreamCaps(IPin* pCapturePin) {
  CComPtr<IAMStreamConfig> pConfig;
  HRESULT hr = pCapturePin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
  if (FAILED(hr)) return hr;
  int count = 0;
  int size = 0;
  // size is the byte count of one capabilities structure as the device reports it.
  hr = pConfig->GetNumberOfCapabilities(&count, &size);
  if (FAILED(hr)) return hr;
  m_nFormats = 0;
  // The buffer is never smaller than VIDEO_STREAM_CONFIG_CAPS, even when the device reports a
  // smaller or negative size. This keeps the memcpy below in bounds.
  std::vector<BYTE> caps(std::max(size_t(size > 0 ? size : 0), sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  // At most MAX_CAPTURE_FORMATS entries are kept. Each one remembers its capability index i, so
  // ConnectWithFormat can fetch it again.
  for (int i = 0; i < count && m_nFormats < MAX_CAPTURE_FORMATS; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    // S_FALSE or a null type skips the capability. Any type that was returned is still freed.
    if (pConfig->GetStreamCaps(i, &pmt, caps.data()) != S_OK || pmt == nullptr) {
      DeleteMediaType(pmt);
      continue;
    }
    VIDEO_STREAM_CONFIG_CAPS scc;
    std::memcpy(&scc, caps.data(), sizeof scc);
    // Capabilities whose guid is GUID_NULL are not recorded.
    if (!IsEqualGUID(scc.guid, GUID_NULL)) {
      CAPTURE_FORMAT& entry = m_Formats[size_t(m_nFormats++)];
      const BITMAPINFOHEADER* pHeader = BitmapHeaderOf(*pmt);
      // The height is stored signed and is 0 without a bitmap header. A -480 entry therefore does
      // not match a 480 request, and a headerless one matches none of SetCaptureSize's sizes.
      entry = CAPTURE_FORMAT{pmt->subtype, pHeader != nullptr ? pHeader->biWidth : 0,
                             pHeader != nullptr ? pHeader->biHeight : 0, i};
    }
    DeleteMediaType(pmt);
  }
  return S_OK;
}

HRESULT CCaptureGraph::ConnectWithFormat(int i, IPin* pCapturePin, IPin* pDetectorIn, IPin* pDetectorOut,
                                         IPin* pGrabberIn, IPin* pGrabberOut, IPin* pRendererIn) {
  CComPtr<IAMStreamConfig> pConfig;
  HRESULT hr = pCapturePin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig));
  if (FAILED(hr)) return hr;
  const CAPTURE_FORMAT& entry = m_Formats[size_t(i)];
  AM_MEDIA_TYPE* pmt = nullptr;
  VIDEO_STREAM_CONFIG_CAPS scc{};
  // Fetches the capability's own type again, because the table keeps only the subtype, the size
  // and the index.
  hr = pConfig->GetStreamCaps(entry.nCapability, &pmt, reinterpret_cast<BYTE*>(&scc));
  if (hr != S_OK || pmt == nullptr) {
    DeleteMediaType(pmt);
    return FAILED(hr) ? hr : E_FAIL;
  }
  std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter> pFormat(pmt);
  // The type is forced to video with the table's subtype and size, written into its bitmap header
  // when it has one.
  pFormat->majortype = MEDIATYPE_Video;
  pFormat->subtype = entry.subtype;
  if (BITMAPINFOHEADER* pHeader = BitmapHeaderOf(*pFormat)) {
    pHeader->biWidth = entry.width;
    pHeader->biHeight = entry.height;
  }
  // The result of SetFormat is not checked; the three connects below decide whether this entry
  // works.
  pConfig->SetFormat(pFormat.get());

  hr = m_pGraph->Connect(pCapturePin, pDetectorIn);
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pDetectorOut, pGrabberIn);
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pGrabberOut, pRendererIn);
  // Unhooks the links that may have been made, so the next table entry starts from the same
  // unconnected pins.
  if (FAILED(hr)) {
    CGraphHelper helper(m_pGraph);
    helper.DisconnectPin(pGrabberIn);
    helper.DisconnectPin(pDetectorIn);
    helper.DisconnectPin(pCapturePin);
    return hr;
  }
  // Kept only on success, and the moved-in pointer frees the previous format. SetPinFormat later
  // applies this format to the recording pins.
  m_pFormat = std::move(pFormat);
  return hr;
}

HRESULT CCaptureGraph::FitVideoWindow() {
  // Returns 0 (S_OK) when there is no renderer or preview window.
  if (!m_pWindowless || m_hwndPreview == nullptr) return 0;
  LONG width = 0;
  LONG height = 0;
  if (m_pWindowless->GetNativeVideoSize(&width, &height, nullptr, nullptr) == E_NOINTERFACE) return 0;
  RECT client{};
  GetClientRect(m_hwndPreview, &client);
  // With no source rectangle, the whole video is stretched over the full client area.
  return m_pWindowless->SetVideoPosition(nullptr, &client);
}

HRESULT CCaptureGraph::GetMediaControl() {
  // Cached: after the first successful lookup this returns S_OK until a teardown releases it.
  if (m_pControl) return S_OK;
  if (!m_pGraph) return E_UNEXPECTED;
  return m_pGraph.QueryInterface(IID_IMediaControl, &m_pControl);
}

HRESULT CCaptureGraph::StopGraph() {
  OAFilterState state = State_Running;
  // Called only with m_pControl set. A graph that is already stopped returns S_OK without calling
  // Stop.
  if (SUCCEEDED(m_pControl->GetState(kStopPollMilliseconds, &state)) && state == State_Stopped) return S_OK;
  const HRESULT hr = m_pControl->Stop();
  for (int poll = 0; poll < kStopPolls; ++poll) {
    // GetState can succeed while still changing state. Polling goes on until it reports Stopped,
    // and then returns Stop's own result.
    if (SUCCEEDED(m_pControl->GetState(kStopPollMilliseconds, &state)) && state == State_Stopped) return hr;
  }
  // For example, Stop returns S_OK but ten polls never see Stopped: the result is E_FAIL.
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT CCaptureGraph::FindInterfaces() {
  if (!m_pCapture) return E_FAIL;
  // The interleaved type is tried before plain video, and the first match wins.
  // m_pVideoCompression stays empty when neither is found.
  for (const GUID* pType : {&MEDIATYPE_Interleaved, &MEDIATYPE_Video}) {
    if (SUCCEEDED(m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, pType, m_pCapture, IID_IAMVideoCompression,
                                            reinterpret_cast<void**>(&m_pVideoCompression)))) {
      break;
    }
  }
  // The result is S_OK when a stream config was found or a crossbar was built, and otherwise the
  // last lookup's failure.
  HRESULT hr = E_FAIL;
  for (const GUID* pType : {&MEDIATYPE_Interleaved, &MEDIATYPE_Video}) {
    hr = m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, pType, m_pCapture, IID_IAMStreamConfig,
                                   reinterpret_cast<void**>(&m_pStreamConfig));
    if (SUCCEEDED(hr)) break;
  }
  CGraphHelper helper(m_pGraph);
  CComPtr<IPin> pAnalogIn;
  // An analog video pin that is an input marks a source fed through a crossbar. Building a new
  // crossbar replaces any previous one.
  if (SUCCEEDED(helper.FindPinByCategory(m_pCapture, &pAnalogIn, PIN_CATEGORY_ANALOGVIDEOIN, FALSE))) {
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    if (SUCCEEDED(pAnalogIn->QueryDirection(&direction)) && direction == PINDIR_INPUT) {
      m_pCrossbar = std::make_unique<CCrossbar>(pAnalogIn);
      // A new capture source starts on its first input: the one in use is routed again.
      m_pCrossbar->RouteInput(m_nVideoInput);
      hr = S_OK;
    }
  }
  return hr;
}

HRESULT CCaptureGraph::TearDownGraph(BOOL bAll) {
  HRESULT hrStop = S_OK;
  // Stops first, so no samples are flowing while pins are disconnected and filters removed.
  if (m_pControl) hrStop = StopGraph();
  CGraphHelper helper(m_pGraph);
  if (m_pCapture && m_pGraph) helper.DisconnectAllPins(m_pCapture);
  m_pCrossbar.reset();
  // The detector and grabber of this graph go with it, and the kept renderer's input
  // is free for the next build.
  if (m_pGraph) {
    RemoveFromGraph(helper, m_pDetector);
    RemoveFromGraph(helper, m_pGrabber);
    // Only the renderer's pins are disconnected; the filter itself stays in the graph for the next
    // build.
    if (m_pVMR) helper.DisconnectAllPins(m_pVMR);
  }
  const HRESULT hr = m_pGraph ? helper.RemoveAllExcept() : S_OK;

  // Interfaces taken from filters are released here too, even those of the kept renderer.
  m_pStreamConfig.Release();
  m_pVideoCompression.Release();
  m_pWindowless.Release();
  m_pFileWriter.Release();
  m_pMux.Release();
  m_pCompressor.Release();
  m_pVideoPort.Release();
  m_pControl.Release();
  m_pSmartTee.Release();
  m_pCapture.Release();
  m_pDetector.Release();
  // In this file only the destructor passes TRUE; every rebuild keeps these four.
  if (bAll) {
    m_pVMR.Release();
    m_pGrabber.Release();
    m_pGraph.Release();
    m_pBuilder.Release();
  }
  // A failure to stop outranks the result of removing filters.
  return FAILED(hrStop) ? hrStop : hr;
}

void CCaptureGraph::SetNotifyWindow(HWND hwnd, UINT message) {
  CComPtr<IMediaEventEx> pEvents;
  if (m_pGraph && SUCCEEDED(m_pGraph.QueryInterface(IID_IMediaEventEx, &pEvents))) {
    // Graph events are posted to hwnd as message, with 0 as instance data. The graph outlives
    // rebuilds, so this holds until the destructor.
    pEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), long(message), 0);
  }
}

BOOL CCaptureGraph::TakeClipWriteFailure(CString* pReason, LONGLONG* pmsKept) {
  CComPtr<IMediaEventEx> pEvents;
  if (!m_pGraph || FAILED(m_pGraph.QueryInterface(IID_IMediaEventEx, &pEvents))) return FALSE;
  BOOL bFailed = FALSE;
  long code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  // Drains every pending event with a zero timeout. Only the first file-write failure is recorded;
  // every other event, including later write failures, is dropped.
  while (pEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    if (code == EC_FILE_WRITE_FAILED && !bFailed) {
      bFailed = TRUE;
      // param1 carries an HRESULT. When no errno maps to it, the reason becomes "write error"
      // followed by its eight hex digits.
      const int error = ErrnoFromHresult(HRESULT(param1));
      if (error != 0) {
        *pReason = std::strerror(error);
      } else {
        pReason->Format("write error 0x%08X", unsigned(param1));
      }
      *pmsKept = param2;
    }
    // Event parameters are freed for every event, whether or not it was recorded.
    pEvents->FreeEventParams(code, param1, param2);
  }
  return bFailed;
}

HRESULT CCaptureGraph::StartRecording(const CString& path) {
  // The caller gives the name without an extension; ".avi" is always added.
  const CString file = path + ".avi";
  TearDownGraph(FALSE);
  // Teardown in between means the raw attempt starts from the bare graph, not from a half-built
  // compressed one. Neither branch runs the graph.
  HRESULT hr = BuildRecordGraphCompressed(file);
  if (FAILED(hr)) {
    TearDownGraph(FALSE);
    hr = BuildRecordGraphRaw(file);
  }
  return hr;
}

HRESULT CCaptureGraph::BuildRecordSource(IPin** ppRecordPin) {
  if (!m_pGraph || !m_pBuilder) return E_UNEXPECTED;
  // Binds m_strDevice again, since teardown released the capture filter. Record graphs add no
  // sample grabber.
  HRESULT hr = BindDevice(m_strDevice);
  if (FAILED(hr)) return hr;
  hr = m_pGraph->AddFilter(m_pCapture, u"Capture Source");
  if (FAILED(hr)) return hr;
  if (!m_pDetector) {
    CGraphHelper helper(m_pGraph);
    hr = helper.AddFilterByCLSID(CLSID_MotionFilter, &m_pDetector, u"Tessaro Motion Detector");
    if (FAILED(hr)) return hr;
  }
  hr = SetupRenderer();
  if (FAILED(hr)) return hr;
  // Unlike the monitor build, the pin mode is probed after the renderer is set up, and the preview
  // branch decides the pin layout.
  ProbeCapturePins();
  return BuildPreviewBranch(ppRecordPin);
}

HRESULT CCaptureGraph::BuildRecordGraphCompressed(const CString& file) {
  CComPtr<IPin> pRecordPin;
  HRESULT hr = BuildRecordSource(&pRecordPin);
  if (FAILED(hr)) return hr;
  CGraphHelper helper(m_pGraph);
  // The first filter class is tried; if it cannot be added, the second is. Both go into
  // m_pCompressor.
  if (!m_pCompressor && FAILED(helper.AddFilterByCLSID(CLSID_IndeoVideoCompressor, &m_pCompressor,
                                                       u"IndeoR video 5.10 Compression Filter"))) {
    helper.AddFilterByCLSID(CLSID_MjpegDecompressor, &m_pCompressor, u"MJPEG Decompressor");
  }
  CComPtr<IPin> pCompressorIn, pCompressorOut;
  hr = helper.GetPin(m_pCompressor, &pCompressorIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr))
    hr = helper.GetPin(m_pCompressor, &pCompressorOut, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  // The record pin feeds the compressor, and the compressor's output goes to the file.
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pRecordPin, pCompressorIn);
  if (FAILED(hr)) return hr;
  return RecordToFile(pCompressorOut, file);
}

HRESULT CCaptureGraph::BuildRecordGraphRaw(const CString& file) {
  CComPtr<IPin> pRecordPin;
  const HRESULT hr = BuildRecordSource(&pRecordPin);
  if (FAILED(hr)) return hr;
  return RecordToFile(pRecordPin, file);
}

HRESULT CCaptureGraph::RecordToFile(IPin* pVideo, const CString& file) {
  CGraphHelper helper(m_pGraph);
  CComPtr<IPin> pAudioPin;
  // Audio is optional. pAudioPin stays empty when the source has no audio pin in either category.
  FindAudioPin(&pAudioPin);
  HRESULT hr = S_OK;
  if (!m_pMux) {
    hr = helper.AddFilterByCLSID(CLSID_AviDest, &m_pMux, u"Avi Mux");
    if (FAILED(hr)) return hr;
  }
  if (!m_pFileWriter) {
    hr = helper.AddFilterByCLSID(CLSID_FileWriter, &m_pFileWriter, u"File Writer");
    if (FAILED(hr)) return hr;
  }
  // A name that does not fit is refused, never cut short: the clip would land elsewhere.
  WCHAR wideName[MAX_PATH];
  // Converts in the ANSI code page into 260 wide characters, terminator included.
  if (MultiByteToWideChar(CP_ACP, 0, file, -1, wideName, MAX_PATH) == 0) return E_INVALIDARG;
  CComPtr<IFileSinkFilter> pSink;
  hr = m_pFileWriter.QueryInterface(IID_IFileSinkFilter, &pSink);
  // A null media type leaves the file type to the writer.
  if (SUCCEEDED(hr)) hr = pSink->SetFileName(wideName, nullptr);
  if (FAILED(hr)) return hr;

  CComPtr<IPin> pMuxIn;
  hr = helper.GetPin(m_pMux, &pMuxIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  // Video takes the mux's first free input. A failure here ends the build, unlike the audio link
  // below.
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pVideo, pMuxIn);
  if (FAILED(hr)) return hr;
  if (pAudioPin) {
    CComPtr<IPin> pMuxAudioIn;
    // Audio goes to the mux's next unconnected input. If this link fails, the clip is recorded
    // without sound.
    if (SUCCEEDED(helper.GetPin(m_pMux, &pMuxAudioIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED))) {
      m_pGraph->Connect(pAudioPin, pMuxAudioIn);
    }
  }
  CComPtr<IPin> pMuxOut, pWriterIn;
  hr = helper.GetPin(m_pMux, &pMuxOut, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = helper.GetPin(m_pFileWriter, &pWriterIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pMuxOut, pWriterIn);
  if (FAILED(hr)) return hr;
  // The record graph's result is that of FindInterfaces, which also routes the crossbar input
  // again.
  FitVideoWindow();
  return FindInterfaces();
}

HRESULT CCaptureGraph::BuildPreviewBranch(IPin** ppRecordPin) {
  CGraphHelper helper(m_pGraph);
  // A video port source sends its capture pin through a tee, as a single-pin source does below.
  if (m_nPinMode == PINMODE_VIDEOPORT) {
    HRESULT hr = helper.AddFilterByCLSID(CLSID_VideoPortManager, &m_pVideoPort, u"Video Port Manager");
    if (FAILED(hr)) return hr;
    AM_MEDIA_TYPE videoPort{};
    videoPort.majortype = MEDIATYPE_Video;
    videoPort.subtype = MEDIASUBTYPE_VPVideo;
    helper.ConnectFilters(m_pCapture, &videoPort, m_pVideoPort, &videoPort, TRUE);
    CComPtr<IPin> pCapturePin;
    hr = helper.FindPinByCategory(m_pCapture, &pCapturePin, PIN_CATEGORY_CAPTURE, FALSE);
    if (FAILED(hr)) return hr;
    return BuildTeeBranch(pCapturePin, ppRecordPin);
  }
  CComPtr<IPin> pPreviewPin, pCapturePin;
  helper.FindPinByCategory(m_pCapture, &pPreviewPin, PIN_CATEGORY_PREVIEW, FALSE);
  helper.FindPinByCategory(m_pCapture, &pCapturePin, PIN_CATEGORY_CAPTURE, FALSE);
  // Applies the format the monitor graph connected with to each pin before anything is rendered.
  if (pPreviewPin) SetPinFormat(pPreviewPin);
  if (pCapturePin) SetPinFormat(pCapturePin);
  // With both pins, the preview pin is rendered through the detector to the renderer, and the
  // capture pin is handed out for recording.
  if (pPreviewPin && pCapturePin) {
    const HRESULT hr = m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, m_pCapture, m_pDetector, m_pVMR);
    if (FAILED(hr)) return hr;
    *ppRecordPin = pCapturePin.Detach();
    return S_OK;
  }
  // A source with neither pin cannot be recorded.
  if (!pCapturePin && !pPreviewPin) return E_FAIL;
  // A single pin is split by a tee, the capture pin being preferred.
  return BuildTeeBranch(pCapturePin ? pCapturePin : pPreviewPin, ppRecordPin);
}

HRESULT CCaptureGraph::BuildTeeBranch(IPin* pSource, IPin** ppRecordPin) {
  CGraphHelper helper(m_pGraph);
  // The tee's preview output runs through the detector to the renderer; its capture output is
  // returned for recording.
  HRESULT hr = helper.AddFilterByCLSID(CLSID_SmartTee, &m_pSmartTee, u"Smart Tee");
  if (FAILED(hr)) return hr;
  CComPtr<IPin> pTeeIn, pTeePreview, pDetectorIn, pDetectorOut, pRendererIn;
  hr = helper.GetPin(m_pSmartTee, &pTeeIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pSource, pTeeIn);
  if (SUCCEEDED(hr))
    hr = helper.GetPin(m_pSmartTee, &pTeePreview, PINDIR_OUTPUT, u"Preview", TRUE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = helper.GetPin(m_pDetector, &pDetectorIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pTeePreview, pDetectorIn);
  if (SUCCEEDED(hr))
    hr = helper.GetPin(m_pDetector, &pDetectorOut, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = helper.GetPin(m_pVMR, &pRendererIn, PINDIR_INPUT, nullptr, FALSE, PINSTATE_UNCONNECTED);
  if (SUCCEEDED(hr)) hr = m_pGraph->Connect(pDetectorOut, pRendererIn);
  if (FAILED(hr)) return hr;
  // The out pin gets the tee's still-unconnected capture output.
  return helper.GetPin(m_pSmartTee, ppRecordPin, PINDIR_OUTPUT, u"Capture", TRUE, PINSTATE_UNCONNECTED);
}

void CCaptureGraph::SetPinFormat(IPin* pPin) {
  CComPtr<IAMStreamConfig> pConfig;
  // Pins without stream configuration are left at their current format.
  if (SUCCEEDED(pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig)))) {
    pConfig->SetFormat(m_pFormat.get());
  }
}

HRESULT CCaptureGraph::FindAudioPin(IPin** ppAudioPin) {
  CGraphHelper helper(m_pGraph);
  // The capture category is searched first, then preview.
  const HRESULT hr =
      helper.FindPinByCategoryAndType(m_pCapture, ppAudioPin, PIN_CATEGORY_CAPTURE, MEDIATYPE_Audio, TRUE);
  if (SUCCEEDED(hr)) return hr;
  return helper.FindPinByCategoryAndType(m_pCapture, ppAudioPin, PIN_CATEGORY_PREVIEW, MEDIATYPE_Audio, TRUE);
}

BOOL CCaptureGraph::SaveSnapshotBmp(const char* folder, const char* name) {
  // errno tells the caller a picture that cannot be written from one that was never there.
  if (!m_pWindowless) return NoSnapshotPicture();
  char joined[MAX_PATH * 2];
  // snprintf returns the full length it wanted, so a value of 520 or more means the path was cut.
  // For example, 300 + 250 characters gives 550, which is refused with ENAMETOOLONG.
  if (std::snprintf(joined, sizeof joined, "%s%s", folder, name) >= int(sizeof joined)) {
    errno = ENAMETOOLONG;
    return FALSE;
  }
  BYTE* pDib = nullptr;
  // The image is a packed DIB: a header, then any colour table, then the pixels. The unique_ptr
  // frees it with CoTaskMemFree on every return.
  if (FAILED(m_pWindowless->GetCurrentImage(&pDib)) || pDib == nullptr) return NoSnapshotPicture();
  const std::unique_ptr<BYTE, decltype(&CoTaskMemFree)> image(pDib, &CoTaskMemFree);

  BITMAPINFOHEADER header;
  // Copied out rather than cast, so nothing is assumed about the buffer's alignment.
  std::memcpy(&header, pDib, sizeof header);
  DWORD colours = header.biClrUsed;
  // For example, an 8-bit image with biClrUsed 0 gets 256 entries, which is 1024 bytes of colour
  // table.
  if (colours == 0 && header.biBitCount <= 8) colours = DWORD(1) << header.biBitCount;
  // A header that leaves the size open counts the rows it holds.
  DWORD imageBytes = header.biSizeImage;
  if (imageBytes == 0) {
    // Rows are padded to 4 bytes. For 640 wide at 24 bits: (15360 + 31) / 32 * 4 = 1920 bytes per
    // row, and with height -480 that is 921600 bytes.
    imageBytes = DWORD((int64_t(header.biWidth) * header.biBitCount + 31) / 32 * 4 * std::abs(header.biHeight));
  }
  // For the 24-bit example this is 40 + 0 + 921600. The same count is written from pDib below.
  const DWORD bitmapBytes = header.biSize + 4 * colours + imageBytes;
  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;
  // BITMAPFILEHEADER is 14 bytes, so the example file is 921654 bytes.
  fileHeader.bfSize = DWORD(sizeof fileHeader) + bitmapBytes;
  // The pixels start after both headers and the colour table: 14 + 40 = 54 for the 24-bit example.
  fileHeader.bfOffBits = DWORD(sizeof fileHeader) + header.biSize + 4 * colours;

  const std::string path = ResolvePath(joined);
  std::FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) return FALSE;
  // fflush is part of the check, so buffered write errors surface before the close.
  bool bWritten = std::fwrite(&fileHeader, sizeof fileHeader, 1, pFile) == 1 &&
                  std::fwrite(pDib, 1, bitmapBytes, pFile) == bitmapBytes && std::fflush(pFile) == 0;
  // errno is taken now, before fclose can change it.
  int nError = bWritten ? 0 : errno;
  // A close failure replaces the result only when the writes themselves succeeded.
  if (std::fclose(pFile) != 0 && bWritten) {
    nError = errno;
    bWritten = false;
  }
  if (bWritten) return TRUE;
  // A picture cut short is worse than none: the JPEG step would read it.
  std::remove(path.c_str());
  // errno is restored after remove, which may set it, so the caller sees the write error.
  errno = nError;
  return FALSE;
}
