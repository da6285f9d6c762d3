/*
 * Exposes a CCaptureDevice as a capture filter. The constructor builds one pin per device pin
 * category: a video-port link pin for that category and a stream pin for each other one. It adds
 * an analog video input when the device has at least two video inputs, and CreateCrossbar makes
 * the filter that routes those inputs. Every connected stream pin must use the same device format,
 * which CheckMediaType enforces through FormatInUse. Pause starts the device and a thread that,
 * once running, reads each frame into the first connected stream pin's buffer and copies it to the
 * others; Stop wakes and joins that thread before stopping the device.
 */
#include <qlmedia/capture_source.h>

#include <qlmedia/base_filter.h>
#include <qlmedia/capture_graph_builder.h>
#include <qlmedia/crossbar_filter.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/output_pin.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/property_pages.h>
#include <qlmedia/stream_config.h>
#include <qlmedia/video_controls.h>
#include <qlmedia/video_types.h>

#include <qlcom/com.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Each stream pin's allocator gets at least this many buffers.
constexpr LONG kStreamBuffers = 3;

// The device format a media type names: same subtype and frame size, bottom-up RGB24.
int FindFormat(const std::vector<DeviceFormat>& formats, const AM_MEDIA_TYPE& mt) {
  // Returns the index of the first format with the same subtype, width and height. A type that
  // isn't video with a VIDEOINFOHEADER gives -1. The frame interval isn't compared, so a type with
  // another rate still names the format.
  const VIDEOINFOHEADER* pvih = VideoInfoOf(mt);
  if (pvih == nullptr || !IsEqualGUID(mt.majortype, MEDIATYPE_Video)) return -1;
  for (size_t i = 0; i < formats.size(); ++i) {
    const DeviceFormat& f = formats[i];
    if (IsEqualGUID(f.subtype, mt.subtype) && f.width == pvih->bmiHeader.biWidth &&
        f.height == pvih->bmiHeader.biHeight) {
      return int(i);
    }
  }
  return -1;
}

CMediaType TypeOfFormat(const DeviceFormat& format) {
  return MakeVideoType(format.subtype, format.width, format.height, format.frameInterval);
}

class CCaptureSource;

// A capture or preview pin: delivers the device's frames in one of its formats.
class CStreamPin final : public CBaseOutputPin, public IAMStreamConfig, public CPinCategoryProperty {
 public:
  CStreamPin(CCaptureSource* pSource, std::recursive_mutex* pLock, const GUID& category, LPCWSTR pName);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IAMStreamConfig)) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (IsEqualGUID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) override;
  HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

  // The device format of the connection; -1 when not connected.
  int ConnectedFormat() const { return IsConnected() ? FindFormat(Formats(), m_mt) : -1; }

 private:
  const std::vector<DeviceFormat>& Formats() const;

  CCaptureSource* const m_pSource;
  int m_nChosen = -1;  // the format SetFormat chose, or -1
};

// A pin that tells its category and only connects: no samples pass it.
class CLinkPin : public CBasePin, public CPinCategoryProperty {
 public:
  // This pin has no allocator and delivers nothing, so end of stream and flushes are accepted and
  // ignored.
  CLinkPin(CBaseFilter* pFilter, std::recursive_mutex* pLock, LPCWSTR pName, PIN_DIRECTION dir, const GUID& category)
      : CBasePin(pFilter, pLock, nullptr, pName, dir), CPinCategoryProperty(category) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
};

// The video-port pin: a hardware link to a video port manager.
class CVideoPortPin final : public CLinkPin {
 public:
  CVideoPortPin(CBaseFilter* pFilter, std::recursive_mutex* pLock)
      : CLinkPin(pFilter, pLock, u"VP", PINDIR_OUTPUT, PIN_CATEGORY_VIDEOPORT) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    // Only video of the VPVideo subtype is accepted, whatever its format.
    return IsEqualGUID(pmt->majortype, MEDIATYPE_Video) && IsEqualGUID(pmt->subtype, MEDIASUBTYPE_VPVideo) ? S_OK
                                                                                                           : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    // That one type is offered at position 0, with no format block.
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = CMediaType(MEDIATYPE_Video);
    pmt->SetSubtype(&MEDIASUBTYPE_VPVideo);
    pmt->SetFormatType(&FORMAT_None);
    return S_OK;
  }
};

// The analog-video input: where the device's crossbar connects.
class CAnalogVideoInPin final : public CLinkPin {
 public:
  CAnalogVideoInPin(CBaseFilter* pFilter, std::recursive_mutex* pLock)
      : CLinkPin(pFilter, pLock, u"Analog Video In", PINDIR_INPUT, PIN_CATEGORY_ANALOGVIDEOIN) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    // Any analog video subtype is accepted.
    return IsEqualGUID(pmt->majortype, MEDIATYPE_AnalogVideo) ? S_OK : S_FALSE;
  }
};

class CCaptureSource final : public CBaseFilter,
                             public ICaptureUpstream,
                             public ISpecifyPropertyPages,
                             public IVideoDeviceControls {
 public:
  explicit CCaptureSource(std::shared_ptr<CCaptureDevice> pDevice);
  ~CCaptureSource() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Only a filter with an analog input gives ICaptureUpstream, so the capture graph builder adds
    // a crossbar only to such a device.
    if (IsEqualGUID(riid, IID_ICaptureUpstream) && m_pAnalogIn) {
      return GetInterface(static_cast<ICaptureUpstream*>(this), ppv);
    }
    // A device without controls has no property page.
    const bool bControls = !m_pDevice->Controls().empty();
    if (IsEqualGUID(riid, IID_ISpecifyPropertyPages) && bControls) {
      return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    if (IsEqualGUID(riid, IID_IVideoDeviceControls) && bControls) {
      return GetInterface(static_cast<IVideoDeviceControls*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return int(m_pins.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? m_pins[size_t(n)] : nullptr; }

  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT Stop() override;

  HRESULT CreateCrossbar(IBaseFilter** ppCrossbar) override;

  HRESULT GetPages(CAUUID* pPages) override {
    if (pPages == nullptr) return E_POINTER;
    // One page is listed. When the allocation fails, cElems is 0.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    pPages->cElems = pPages->pElems != nullptr ? 1 : 0;
    if (pPages->pElems == nullptr) return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_VideoControlsPage;
    return S_OK;
  }

  const std::vector<DeviceControl>& Controls() override { return m_pDevice->Controls(); }
  // Control calls go straight to the device, and the filter keeps no copy of the values.
  HRESULT GetControl(DWORD id, LONG* pValue) override { return m_pDevice->GetControl(id, pValue); }
  HRESULT SetControl(DWORD id, LONG value) override { return m_pDevice->SetControl(id, value); }

  const std::vector<DeviceFormat>& Formats() const { return m_pDevice->Formats(); }
  // Another stream pin's connection fixes the device format for every stream pin.
  int FormatInUse(const CStreamPin* pExcept) const;

 private:
  void Stream(std::vector<CStreamPin*> pins);
  HRESULT DeliverFrame(const std::vector<CStreamPin*>& pins, int64_t frame);

  // The device is shared so that the crossbar's routing callback can keep it alive on its own.
  const std::shared_ptr<CCaptureDevice> m_pDevice;
  std::vector<std::unique_ptr<CStreamPin>> m_streamPins;
  std::unique_ptr<CVideoPortPin> m_pVideoPort;
  std::unique_ptr<CAnalogVideoInPin> m_pAnalogIn;
  // Holds every pin, in device category order with the analog input last. GetPin indexes this
  // list, while the three members above own the pins.
  std::vector<CBasePin*> m_pins;

  DeviceFormat m_format{};  // the format streamed, set while stopped
  std::thread m_thread;     // the streaming thread, between Pause and Stop
  std::mutex m_runLock;     // with m_runChanged: wakes the thread to run or stop
  std::condition_variable m_runChanged;
  // Atomic because DeliverFrame reads it outside any lock. Stop sets it under m_runLock so that
  // the wait on m_runChanged sees it.
  std::atomic<bool> m_bStopping{false};
};

CStreamPin::CStreamPin(CCaptureSource* pSource, std::recursive_mutex* pLock, const GUID& category, LPCWSTR pName)
    : CBaseOutputPin(pSource, pLock, nullptr, pName), CPinCategoryProperty(category), m_pSource(pSource) {}

const std::vector<DeviceFormat>& CStreamPin::Formats() const { return m_pSource->Formats(); }

HRESULT CStreamPin::CheckMediaType(const CMediaType* pmt) {
  // A type is refused when it names no device format, differs from the format SetFormat chose, or
  // differs from the format another connected stream pin uses. For example, with the preview pin
  // connected in format 0, the capture pin accepts only format 0.
  const int format = FindFormat(Formats(), *pmt);
  if (format < 0 || (m_nChosen >= 0 && format != m_nChosen)) return S_FALSE;
  const int inUse = m_pSource->FormatInUse(this);
  return inUse < 0 || inUse == format ? S_OK : S_FALSE;
}

HRESULT CStreamPin::GetMediaType(int iPosition, CMediaType* pmt) {
  // After SetFormat only the chosen format is offered; otherwise every device format is offered,
  // in device order.
  if (m_nChosen >= 0) {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = TypeOfFormat(Formats()[size_t(m_nChosen)]);
    return S_OK;
  }
  if (iPosition < 0 || size_t(iPosition) >= Formats().size()) return VFW_S_NO_MORE_ITEMS;
  *pmt = TypeOfFormat(Formats()[size_t(iPosition)]);
  return S_OK;
}

HRESULT CStreamPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  // A request for fewer than three buffers or for less than one full frame is raised, and larger
  // requests are kept. The allocator's actual properties are not checked here.
  const int format = FindFormat(Formats(), m_mt);
  if (format < 0) return VFW_E_TYPE_NOT_ACCEPTED;
  const DeviceFormat& f = Formats()[size_t(format)];
  pRequest->cBuffers = std::max(pRequest->cBuffers, kStreamBuffers);
  pRequest->cbBuffer = std::max(pRequest->cbBuffer, VideoFrameBytes(f.subtype, f.width, f.height));
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pRequest, &actual);
}

HRESULT CStreamPin::SetFormat(AM_MEDIA_TYPE* pmt) {
  // Allowed only while stopped, and a null type clears the choice. While connected, a type naming
  // the connected format succeeds without change, and any other type is refused.
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  const int format = pmt != nullptr ? FindFormat(Formats(), *pmt) : -1;
  if (pmt != nullptr && format < 0) return VFW_E_INVALIDMEDIATYPE;
  if (IsConnected()) return format == ConnectedFormat() ? S_OK : VFW_E_ALREADY_CONNECTED;
  m_nChosen = format;
  return S_OK;
}

HRESULT CStreamPin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (ppmt == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  if (IsConnected()) {
    *ppmt = CreateMediaType(&m_mt);
  } else {
    // When not connected, this reports the chosen format, or else the first one. A device with no
    // formats has nothing to report.
    const int format = m_nChosen >= 0 ? m_nChosen : 0;
    if (Formats().empty()) return VFW_E_NOT_CONNECTED;
    const CMediaType mt = TypeOfFormat(Formats()[size_t(format)]);
    *ppmt = CreateMediaType(&mt);
  }
  return *ppmt != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CStreamPin::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (piCount == nullptr || piSize == nullptr) return E_POINTER;
  *piCount = int(Formats().size());
  *piSize = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
  return S_OK;
}

HRESULT CStreamPin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  // pSCC must hold a VIDEO_STREAM_CONFIG_CAPS. Each format has one size and one interval, so the
  // minimum and maximum are equal. An index past the end gives S_FALSE with *ppmt null.
  if (ppmt == nullptr || pSCC == nullptr) return E_POINTER;
  *ppmt = nullptr;
  if (iIndex < 0) return E_INVALIDARG;
  if (size_t(iIndex) >= Formats().size()) return S_FALSE;
  const DeviceFormat& f = Formats()[size_t(iIndex)];
  const CMediaType mt = TypeOfFormat(f);
  VIDEO_STREAM_CONFIG_CAPS caps{};
  caps.guid = FORMAT_VideoInfo;
  caps.InputSize = caps.MinOutputSize = caps.MaxOutputSize = SIZE{f.width, f.height};
  caps.MinFrameInterval = caps.MaxFrameInterval = f.frameInterval;
  std::memcpy(pSCC, &caps, sizeof caps);
  *ppmt = CreateMediaType(&mt);
  return *ppmt != nullptr ? S_OK : E_OUTOFMEMORY;
}

CCaptureSource::CCaptureSource(std::shared_ptr<CCaptureDevice> pDevice)
    : CBaseFilter(nullptr, CLSID_VideoCaptureSource), m_pDevice(std::move(pDevice)) {
  // Only the preview category names its pin Preview, and every other stream category is named
  // Capture.
  for (const GUID& category : m_pDevice->PinCategories()) {
    if (IsEqualGUID(category, PIN_CATEGORY_VIDEOPORT)) {
      m_pVideoPort = std::make_unique<CVideoPortPin>(this, &m_csFilter);
      m_pins.push_back(m_pVideoPort.get());
    } else {
      const bool bPreview = IsEqualGUID(category, PIN_CATEGORY_PREVIEW);
      m_streamPins.push_back(
          std::make_unique<CStreamPin>(this, &m_csFilter, category, bPreview ? u"Preview" : u"Capture"));
      m_pins.push_back(m_streamPins.back().get());
    }
  }
  const auto& inputs = m_pDevice->Inputs();
  // Audio connectors don't count here, so the analog pin exists only when there are at least two
  // video inputs to choose between.
  const auto videoInputs = std::count_if(inputs.begin(), inputs.end(),
                                         [](const DeviceInput& in) { return !IsAudioConnector(in.physicalType); });
  if (videoInputs >= 2) {
    m_pAnalogIn = std::make_unique<CAnalogVideoInPin>(this, &m_csFilter);
    m_pins.push_back(m_pAnalogIn.get());
  }
}

// Stopping here joins any streaming thread before the pins are destroyed.
CCaptureSource::~CCaptureSource() { Stop(); }

int CCaptureSource::FormatInUse(const CStreamPin* pExcept) const {
  // The first other stream pin that is connected decides, and -1 means none is connected.
  for (const auto& pPin : m_streamPins) {
    if (pPin.get() != pExcept && pPin->IsConnected()) return pPin->ConnectedFormat();
  }
  return -1;
}

HRESULT CCaptureSource::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // Only the step out of Stopped starts the device; Pause while paused or running does the base
  // work alone. The connected pins are collected before the state changes.
  if (m_State != State_Stopped) return CBaseFilter::Pause();
  std::vector<CStreamPin*> pins;
  for (const auto& pPin : m_streamPins) {
    if (pPin->IsConnected()) pins.push_back(pPin.get());
  }
  HRESULT hr = CBaseFilter::Pause();
  // With no connected stream pin, the filter pauses without starting the device or a thread.
  if (FAILED(hr) || pins.empty()) return hr;
  // All connected pins share one format, so the first pin's format is the one streamed.
  m_format = Formats()[size_t(pins.front()->ConnectedFormat())];
  hr = m_pDevice->Start(m_format);
  if (FAILED(hr)) {
    // A device that won't start leaves the filter stopped again.
    CBaseFilter::Stop();
    return hr;
  }
  // The flag is cleared before the thread starts, so the new thread doesn't see the last Stop's
  // flag and end at once.
  m_bStopping = false;
  m_thread = std::thread(&CCaptureSource::Stream, this, std::move(pins));
  return S_OK;
}

HRESULT CCaptureSource::Run(REFERENCE_TIME tStart) {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  const HRESULT hr = CBaseFilter::Run(tStart);
  { std::lock_guard<std::mutex> run(m_runLock); }
  m_runChanged.notify_all();
  return hr;
}

HRESULT CCaptureSource::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // The flag is set under m_runLock so that the waiting thread can't miss it. The device is
  // interrupted before the base Stop and the join.
  const bool bStreaming = m_thread.joinable();
  if (bStreaming) {
    {
      std::lock_guard<std::mutex> run(m_runLock);
      m_bStopping = true;
    }
    m_runChanged.notify_all();
    m_pDevice->Interrupt();
  }
  // Decommitting the allocators wakes a thread that waits for a buffer.
  const HRESULT hr = CBaseFilter::Stop();
  // The thread is joined before the device stops, so no frame read is in progress when Stop
  // reaches the device.
  if (bStreaming) {
    m_thread.join();
    m_pDevice->Stop();
  }
  return hr;
}

void CCaptureSource::Stream(std::vector<CStreamPin*> pins) {
  // frame grows on every pass, dropped frames included, so the timestamps stay on the frame clock.
  // The wait holds the thread while the filter is paused.
  for (int64_t frame = 0;; ++frame) {
    {
      std::unique_lock<std::mutex> run(m_runLock);
      m_runChanged.wait(run, [this] { return m_bStopping || m_State == State_Running; });
      if (m_bStopping) return;
    }
    const HRESULT hr = DeliverFrame(pins, frame);
    // S_FALSE ends the thread quietly, with no end of stream. It comes either from a buffer
    // request that fails during Stop or from ReadFrame itself.
    if (hr == S_FALSE) return;
    if (hr == VFW_E_BUFFER_OVERFLOW) continue;  // a frame too large for the buffers is dropped
    if (FAILED(hr)) {
      // The device or the allocator gave up: the stream ends here.
      for (CStreamPin* pPin : pins) pPin->DeliverEndOfStream();
      return;
    }
  }
}

HRESULT CCaptureSource::DeliverFrame(const std::vector<CStreamPin*>& pins, int64_t frame) {
  IMediaSample* pSample = nullptr;
  // The device writes straight into the first pin's buffer. A buffer request that fails while
  // stopping counts as a quiet end.
  HRESULT hr = pins.front()->GetDeliveryBuffer(&pSample);
  if (FAILED(hr)) return m_bStopping ? S_FALSE : hr;
  BYTE* pData = nullptr;
  pSample->GetPointer(&pData);
  LONG cbFrame = 0;
  hr = m_pDevice->ReadFrame(pData, pSample->GetSize(), &cbFrame);
  if (hr == S_OK) {
    pSample->SetActualDataLength(cbFrame);
    // Times are the frame number multiplied by the interval: with an interval of 333333, frame 3
    // runs from 999999 to 1333332.
    REFERENCE_TIME start = frame * m_format.frameInterval;
    REFERENCE_TIME end = start + m_format.frameInterval;
    pSample->SetTime(&start, &end);
    // A filter downstream that refuses a frame does not end the stream.
    pins.front()->Deliver(pSample);
    // The other pins get copies in their own buffers. A pin that can't get a buffer misses only
    // this frame.
    for (size_t i = 1; i < pins.size(); ++i) {
      IMediaSample* pCopy = nullptr;
      if (FAILED(pins[i]->GetDeliveryBuffer(&pCopy))) continue;
      BYTE* pTo = nullptr;
      pCopy->GetPointer(&pTo);
      std::memcpy(pTo, pData, size_t(cbFrame));
      pCopy->SetActualDataLength(cbFrame);
      pCopy->SetTime(&start, &end);
      pins[i]->Deliver(pCopy);
      pCopy->Release();
    }
  }
  // When ReadFrame didn't return S_OK, the sample is released unsent and ReadFrame's result goes
  // back to Stream.
  pSample->Release();
  return hr;
}

HRESULT CCaptureSource::CreateCrossbar(IBaseFilter** ppCrossbar) {
  if (ppCrossbar == nullptr) return E_POINTER;
  *ppCrossbar = nullptr;
  // The crossbar's inputs mirror the device's inputs, related-pin indices included.
  std::vector<CrossbarPin> inputs;
  bool bAudio = false;
  for (const DeviceInput& input : m_pDevice->Inputs()) {
    inputs.push_back({input.physicalType, input.related});
    bAudio = bAudio || IsAudioConnector(input.physicalType);
  }
  // One video output to the capture filter, and one audio output when there is audio.
  std::vector<CrossbarPin> outputs = {{PhysConn_Video_VideoDecoder, bAudio ? 1 : -1}};
  if (bAudio) outputs.push_back({PhysConn_Audio_AudioDecoder, 0});
  // The starting routes come from the device, video first and then audio.
  std::vector<LONG> routes = {m_pDevice->RoutedInput(false)};
  if (bAudio) routes.push_back(m_pDevice->RoutedInput(true));
  const std::shared_ptr<CCaptureDevice> pDevice = m_pDevice;
  // The callback holds its own device reference. A negative input is refused, and the output index
  // is not used.
  auto onRoute = [pDevice](LONG, LONG input) { return input < 0 ? E_INVALIDARG : pDevice->RouteInput(input); };
  return CreateCrossbarFilter(std::move(inputs), std::move(outputs), std::move(routes), onRoute, IID_IBaseFilter,
                              reinterpret_cast<void**>(ppCrossbar));
}

}  // namespace

HRESULT CreateCaptureSource(std::shared_ptr<CCaptureDevice> pDevice, REFIID riid, void** ppv) {
  // A null device is refused before any filter is built.
  if (!pDevice) return E_POINTER;
  return CComUnknown::QueryNew(new (std::nothrow) CCaptureSource(std::move(pDevice)), riid, ppv);
}
