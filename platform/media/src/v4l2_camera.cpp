/*
 * Finds V4L2 capture devices and wraps each one as a CCaptureDevice that works through
 * CV4l2Driver. Opening a camera reads its formats, inputs and controls once from a short-lived
 * node. Start opens a node kept for capture, sets the pixel format, maps the driver's buffers and
 * starts streaming; ReadFrame then waits on that node and on an eventfd that Interrupt signals,
 * dequeues one buffer, copies it into the caller's packed layout and queues it again. Mutable
 * state sits under m_lock, which ReadFrame drops while it waits so Interrupt can run. Control and
 * input calls use the capture node while capturing, else open the device briefly.
 */
#include "v4l2_camera.h"

#include <qlmedia/crossbar.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/v4l2_driver.h>
#include <qlmedia/video_types.h>

#include "frame_scaler.h"

#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// REFERENCE_TIME counts 100 ns units, so kSecond is 10,000,000 and kDefaultInterval 333,333, which
// is 30 frames a second.
constexpr REFERENCE_TIME kSecond = 10000000;
constexpr REFERENCE_TIME kDefaultInterval = kSecond / 30;
// The count asked of the driver; it may grant another, and the granted count is what gets mapped.
constexpr unsigned kBufferCount = 4;
// Sizes tried against a driver that reports a range of sizes instead of a list.
const LONG kStandardSizes[][2] = {{176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}};
// The driver gives a menu's range; no camera has more items than this.
constexpr int64_t kMaxMenuItems = 256;

struct PixelFormat {
  uint32_t fourcc;
  const GUID* pSubtype;
};
// libv4l2 offers BGR24 for every camera format it can convert; it comes first.
const PixelFormat kPixelFormats[] = {
    {V4L2_PIX_FMT_BGR24, &MEDIASUBTYPE_RGB24}, {V4L2_PIX_FMT_YUYV, &MEDIASUBTYPE_YUY2},
    {V4L2_PIX_FMT_NV12, &MEDIASUBTYPE_NV12},   {V4L2_PIX_FMT_YUV420, &MEDIASUBTYPE_I420},
    {V4L2_PIX_FMT_MJPEG, &MEDIASUBTYPE_MJPG},  {V4L2_PIX_FMT_JPEG, &MEDIASUBTYPE_MJPG},
};

HRESULT FromErrno(int error) {
  if (error == EACCES || error == EPERM) return E_ACCESSDENIED;
  if (error == ENOMEM) return E_OUTOFMEMORY;
  if (error == EINVAL) return E_INVALIDARG;
  // Every code not named above becomes E_FAIL.
  return E_FAIL;
}

// An open device node of a driver.
struct Node {
  CV4l2Driver& driver;
  int fd;

  // Repeats a call that a signal interrupted; errno of the last attempt is left for the caller.
  int Ioctl(unsigned long request, void* pArg) const {
    int result;
    do {
      result = driver.Ioctl(fd, request, pArg);
    } while (result < 0 && errno == EINTR);
    return result;
  }
};

// A device node opened for a while, closed with the object.
class CDeviceNode {
 public:
  // Open may fail; fd is then negative and the caller checks it and reads errno, and the
  // destructor closes only an opened fd.
  CDeviceNode(CV4l2Driver& driver, const std::string& path) : m_node{driver, driver.Open(path)} {}
  CDeviceNode(const CDeviceNode&) = delete;
  CDeviceNode& operator=(const CDeviceNode&) = delete;
  ~CDeviceNode() {
    if (m_node.fd >= 0) m_node.driver.Close(m_node.fd);
  }
  const Node& node() const { return m_node; }

 private:
  const Node m_node;
};

// Only the first interval listed is asked for. Example: 1/30 gives 10,000,000 * 1 / 30 = 333,333;
// a failed query, a stepwise or continuous list, or a zero denominator gives the default.
REFERENCE_TIME FrameInterval(const Node& node, uint32_t fourcc, LONG width, LONG height) {
  v4l2_frmivalenum interval{};
  interval.pixel_format = fourcc;
  interval.width = uint32_t(width);
  interval.height = uint32_t(height);
  if (node.Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0 || interval.type != V4L2_FRMIVAL_TYPE_DISCRETE ||
      interval.discrete.denominator == 0) {
    return kDefaultInterval;
  }
  return kSecond * REFERENCE_TIME(interval.discrete.numerator) / REFERENCE_TIME(interval.discrete.denominator);
}

// Lists the sizes of the pixel formats in kPixelFormats that the driver offers, each subtype and
// size once, BGR24 formats first.
std::vector<DeviceFormat> ReadFormats(const Node& node) {
  std::vector<std::pair<uint32_t, const GUID*>> offered;
  v4l2_fmtdesc desc{};
  desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (desc.index = 0; node.Ioctl(VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
    for (const PixelFormat& known : kPixelFormats) {
      if (known.fourcc == desc.pixelformat) offered.emplace_back(known.fourcc, known.pSubtype);
    }
  }
  // A stable sort on "BGR24 before anything else" moves BGR24 to the front and keeps the driver's
  // order among the rest.
  std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
    return a.first == V4L2_PIX_FMT_BGR24 && b.first != V4L2_PIX_FMT_BGR24;
  });
  std::vector<DeviceFormat> formats;
  auto add = [&](uint32_t fourcc, const GUID& subtype, LONG width, LONG height) {
    // The first format code to offer a subtype and size wins, with its own frame interval; later
    // duplicates, such as JPEG after MJPEG, are dropped.
    const bool bKnown = std::any_of(formats.begin(), formats.end(), [&](const DeviceFormat& f) {
      return IsEqualGUID(f.subtype, subtype) && f.width == width && f.height == height;
    });
    if (!bKnown) formats.push_back({subtype, width, height, FrameInterval(node, fourcc, width, height)});
  };
  for (const auto& [fourcc, pSubtype] : offered) {
    v4l2_frmsizeenum size{};
    size.pixel_format = fourcc;
    // Discrete sizes are read by index until the driver refuses one; a stepwise or continuous
    // entry comes at index 0 only, and the break after it ends the loop.
    for (size.index = 0; node.Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add(fourcc, *pSubtype, LONG(size.discrete.width), LONG(size.discrete.height));
        continue;
      }
      // A range of sizes: the capture sizes that fall on its steps.
      const v4l2_frmsize_stepwise& range = size.stepwise;
      for (const LONG* standard : kStandardSizes) {
        const uint32_t w = uint32_t(standard[0]);
        const uint32_t h = uint32_t(standard[1]);
        if (w < range.min_width || w > range.max_width || h < range.min_height || h > range.max_height) continue;
        // A standard size must sit a whole number of steps above the minimum; a zero step allows
        // any. Example: minimum width 160, step 16: 176 is one step up and kept, 170 would not be.
        if ((range.step_width != 0 && (w - range.min_width) % range.step_width != 0) ||
            (range.step_height != 0 && (h - range.min_height) % range.step_height != 0)) {
          continue;
        }
        add(fourcc, *pSubtype, standard[0], standard[1]);
      }
      break;
    }
  }
  return formats;
}

bool NameHas(const char* pName, const char* pWord) { return std::strstr(pName, pWord) != nullptr; }

LONG VideoConnector(const v4l2_input& input) {
  const char* pName = reinterpret_cast<const char*>(input.name);
  // A tuner is known by its type; otherwise words in the driver's name decide, and composite is
  // the fallback.
  if (input.type == V4L2_INPUT_TYPE_TUNER) return PhysConn_Video_Tuner;
  if (NameHas(pName, "S-Video") || NameHas(pName, "SVideo") || NameHas(pName, "S-VIDEO")) return PhysConn_Video_SVideo;
  if (NameHas(pName, "Component")) return PhysConn_Video_YRYBY;
  return PhysConn_Video_Composite;
}

LONG AudioConnector(const v4l2_audio& audio) {
  const char* pName = reinterpret_cast<const char*>(audio.name);
  if (NameHas(pName, "Tuner") || NameHas(pName, "TV")) return PhysConn_Audio_Tuner;
  if (NameHas(pName, "Mic")) return PhysConn_Audio_Mic;
  return PhysConn_Audio_Line;
}

// Video inputs, then audio inputs, with each pair's related indices.
std::vector<DeviceInput> ReadInputs(const Node& node) {
  std::vector<v4l2_input> videos;
  v4l2_input input{};
  for (input.index = 0; node.Ioctl(VIDIOC_ENUMINPUT, &input) == 0; ++input.index) videos.push_back(input);
  std::vector<v4l2_audio> audios;
  v4l2_audio audio{};
  for (audio.index = 0; node.Ioctl(VIDIOC_ENUMAUDIO, &audio) == 0; ++audio.index) audios.push_back(audio);
  std::vector<DeviceInput> inputs;
  const LONG nVideo = LONG(videos.size());
  for (const v4l2_input& video : videos) {
    LONG related = -1;
    // audioset has bit a set when audio input a goes with this video input; only the lowest such a
    // is linked, at index nVideo + a. Example: two video inputs and audioset 0b110 give related 2
    // + 1 = 3. A 32-bit mask can name only the first 32 audio inputs.
    for (size_t a = 0; a < audios.size() && a < 32; ++a) {
      if (related < 0 && (video.audioset & (1u << a)) != 0) related = nVideo + LONG(a);
    }
    inputs.push_back({VideoConnector(video), related});
  }
  for (size_t a = 0; a < audios.size(); ++a) {
    LONG related = -1;
    for (size_t v = 0; v < videos.size(); ++v) {
      // Each audio input links back to the first video input whose mask names it, or -1.
      if (related < 0 && a < 32 && (videos[v].audioset & (1u << a)) != 0) related = LONG(v);
    }
    inputs.push_back({AudioConnector(audios[a]), related});
  }
  return inputs;
}

std::vector<DeviceControl> ReadControls(const Node& node) {
  std::vector<DeviceControl> controls;
  v4l2_queryctrl query{};
  // NEXT_CTRL asks for the first control after id; setting it again on each returned id walks
  // every control until the driver reports an error.
  query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (node.Ioctl(VIDIOC_QUERYCTRL, &query) == 0) {
    // Disabled and read-only controls are still walked past but never kept.
    const bool bShown = (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) == 0;
    DeviceControl control{query.id,
                          reinterpret_cast<const char*>(query.name),
                          DeviceControlKind::Integer,
                          query.minimum,
                          query.maximum,
                          query.step,
                          query.default_value,
                          {}};
    if (bShown && query.type == V4L2_CTRL_TYPE_BOOLEAN) control.kind = DeviceControlKind::Boolean;
    if (bShown && query.type == V4L2_CTRL_TYPE_MENU) {
      control.kind = DeviceControlKind::Menu;
      v4l2_querymenu item{};
      item.id = query.id;
      const int64_t first = std::max<int64_t>(query.minimum, 0);
      // Menu indices start at 0 at the least and at most 256 are asked for; indices the driver
      // refuses are gaps and are skipped. Example: minimum 0, maximum 1000 queries 0 to 255.
      const int64_t last = std::min<int64_t>(query.maximum, first + kMaxMenuItems - 1);
      for (int64_t i = first; i <= last; ++i) {
        item.index = uint32_t(i);
        if (node.Ioctl(VIDIOC_QUERYMENU, &item) == 0) {
          control.items.emplace_back(LONG(i), reinterpret_cast<const char*>(item.name));
        }
      }
    }
    const bool bKnownType = query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
                            query.type == V4L2_CTRL_TYPE_MENU;
    if (bShown && bKnownType) controls.push_back(control);
    query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  return controls;
}

// Asks for the format and reads back the one the driver took: a driver may refuse the
// request or adjust it, and either way it streams its own format, not the one asked for.
bool SetPixelFormat(const Node& node, uint32_t fourcc, const DeviceFormat& format, v4l2_format* pFmt) {
  *pFmt = v4l2_format{};
  pFmt->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  pFmt->fmt.pix.width = uint32_t(format.width);
  pFmt->fmt.pix.height = uint32_t(format.height);
  pFmt->fmt.pix.pixelformat = fourcc;
  pFmt->fmt.pix.field = V4L2_FIELD_ANY;
  if (node.Ioctl(VIDIOC_S_FMT, pFmt) < 0) return false;
  *pFmt = v4l2_format{};
  pFmt->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (node.Ioctl(VIDIOC_G_FMT, pFmt) < 0) return false;
  const v4l2_pix_format& pix = pFmt->fmt.pix;
  // Any change the driver made to the size or the code fails the call, so the stored format always
  // matches the request.
  return LONG(pix.width) == format.width && LONG(pix.height) == format.height && pix.pixelformat == fourcc;
}

class CV4l2Camera final : public CCaptureDevice {
 public:
  // Formats, inputs and controls are read only here and never change afterwards, which is why
  // their getters take no lock.
  CV4l2Camera(std::string path, const Node& node) : m_path(std::move(path)), m_driver(node.driver) {
    m_formats = ReadFormats(node);
    m_inputs = ReadInputs(node);
    m_controls = ReadControls(node);
    int index = 0;
    // The current video input; it stays -1 when the driver cannot report it.
    if (node.Ioctl(VIDIOC_G_INPUT, &index) == 0) m_videoInput = index;
    v4l2_audio audio{};
    // Audio inputs follow the video ones in m_inputs, as ReadInputs orders them, so the driver's
    // audio index is shifted past them.
    if (node.Ioctl(VIDIOC_G_AUDIO, &audio) == 0) m_audioInput = VideoInputCount() + LONG(audio.index);
  }
  ~CV4l2Camera() override { Stop(); }

  std::vector<GUID> PinCategories() const override { return {PIN_CATEGORY_CAPTURE}; }
  const std::vector<DeviceFormat>& Formats() const override { return m_formats; }
  const std::vector<DeviceInput>& Inputs() const override { return m_inputs; }

  LONG RoutedInput(bool bAudio) override {
    std::lock_guard<std::mutex> lock(m_lock);
    return bAudio ? m_audioInput : m_videoInput;
  }

  HRESULT RouteInput(LONG index) override {
    // The bounds check needs no lock because m_inputs is fixed after construction.
    if (index < 0 || size_t(index) >= m_inputs.size()) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    const bool bAudio = IsAudioConnector(m_inputs[size_t(index)].physicalType);
    const HRESULT hr = WithNode([&](const Node& node) {
      if (bAudio) {
        v4l2_audio audio{};
        // Back from the combined list to the driver's own audio index.
        audio.index = uint32_t(index - VideoInputCount());
        return node.Ioctl(VIDIOC_S_AUDIO, &audio) == 0 ? S_OK : FromErrno(errno);
      }
      int input = int(index);
      if (node.Ioctl(VIDIOC_S_INPUT, &input) == 0) return S_OK;
      // Many drivers refuse to switch while streaming: stop, switch, stream again.
      if (errno != EBUSY || m_fd < 0) return FromErrno(errno);
      const HRESULT hrStop = StopStreamingLocked();
      const HRESULT hrSwitch = node.Ioctl(VIDIOC_S_INPUT, &input) == 0 ? S_OK : FromErrno(errno);
      // The stream restarts even when the switch failed, so capture goes on from the old input; a
      // switch error is reported before a restart error.
      const HRESULT hrStart = FAILED(hrStop) ? hrStop : StartStreamingLocked();
      return FAILED(hrSwitch) ? hrSwitch : hrStart;
    });
    // The cached index changes only when the driver took the switch.
    if (SUCCEEDED(hr)) (bAudio ? m_audioInput : m_videoInput) = index;
    return hr;
  }

  const std::vector<DeviceControl>& Controls() const override { return m_controls; }

  HRESULT GetControl(DWORD id, LONG* pValue) override {
    if (pValue == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    return WithNode([&](const Node& node) {
      v4l2_control control{id, 0};
      if (node.Ioctl(VIDIOC_G_CTRL, &control) < 0) return FromErrno(errno);
      *pValue = control.value;
      return S_OK;
    });
  }

  HRESULT SetControl(DWORD id, LONG value) override {
    std::lock_guard<std::mutex> lock(m_lock);
    return WithNode([&](const Node& node) {
      v4l2_control control{id, value};
      return node.Ioctl(VIDIOC_S_CTRL, &control) == 0 ? S_OK : FromErrno(errno);
    });
  }

  HRESULT Start(const DeviceFormat& format) override;
  HRESULT ReadFrame(BYTE* pBuffer, LONG cbBuffer, LONG* pcbFrame) override;
  void Interrupt() override;
  void Stop() override;

 private:
  // MAP_FAILED marks a buffer never mapped, so teardown unmaps only what was mapped.
  struct Buffer {
    void* pData = MAP_FAILED;
    size_t length = 0;
  };

  LONG VideoInputCount() const {
    return LONG(std::count_if(m_inputs.begin(), m_inputs.end(),
                              [](const DeviceInput& in) { return !IsAudioConnector(in.physicalType); }));
  }

  // Runs the call on the capture node while capturing, else on the node opened briefly.
  template <class Call>
  HRESULT WithNode(Call call) {
    // Callers hold m_lock, so m_fd cannot change between this check and the call.
    if (m_fd >= 0) return call(Capturing());
    const CDeviceNode node(m_driver, m_path);
    if (node.node().fd < 0) return FromErrno(errno);
    return call(node.node());
  }
  Node Capturing() const { return Node{m_driver, m_fd}; }

  HRESULT StartStreamingLocked();
  HRESULT StopStreamingLocked();
  void CloseLocked();
  HRESULT CopyFrame(const v4l2_buffer& buffer, BYTE* pBuffer, LONG cbBuffer, LONG* pcbFrame) const;

  const std::string m_path;
  CV4l2Driver& m_driver;
  std::vector<DeviceFormat> m_formats;
  std::vector<DeviceInput> m_inputs;
  std::vector<DeviceControl> m_controls;

  std::mutex m_lock;
  LONG m_videoInput = -1;
  LONG m_audioInput = -1;
  int m_fd = -1;      // the node while capturing
  int m_wakeFd = -1;  // an eventfd that wakes a waiting ReadFrame
  bool m_bInterrupted = false;
  v4l2_pix_format m_pix{};
  GUID m_subtype{};
  std::vector<Buffer> m_buffers;
};

HRESULT CV4l2Camera::Start(const DeviceFormat& format) {
  const auto found = std::find_if(std::begin(kPixelFormats), std::end(kPixelFormats),
                                  [&](const PixelFormat& p) { return IsEqualGUID(*p.pSubtype, format.subtype); });
  if (found == std::end(kPixelFormats)) return VFW_E_INVALIDMEDIATYPE;
  std::lock_guard<std::mutex> lock(m_lock);
  // A capture already running is closed before the new node opens.
  CloseLocked();
  m_fd = m_driver.Open(m_path);
  // Non-blocking, so the wake descriptor never stalls a caller; Interrupt only adds to its
  // counter.
  m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m_fd < 0 || m_wakeFd < 0) {
    const HRESULT hr = FromErrno(errno);
    CloseLocked();
    return hr;
  }
  // MJPEG may be offered as either code.
  const Node node = Capturing();
  v4l2_format fmt{};
  const bool bSet = SetPixelFormat(node, found->fourcc, format, &fmt) ||
                    (found->fourcc == V4L2_PIX_FMT_MJPEG && SetPixelFormat(node, V4L2_PIX_FMT_JPEG, format, &fmt));
  if (!bSet) {
    CloseLocked();
    return VFW_E_INVALIDMEDIATYPE;
  }
  // The driver's own format is kept; CopyFrame uses its width, height and row length.
  m_pix = fmt.fmt.pix;
  m_subtype = format.subtype;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // The interval as a fraction of a second: 333,333 / 10,000,000 asks for 30 frames a second. Its
  // result is ignored, so a driver that refuses keeps its own rate.
  parm.parm.capture.timeperframe = {uint32_t(format.frameInterval), uint32_t(kSecond)};
  node.Ioctl(VIDIOC_S_PARM, &parm);
  // Cleared only here, so an Interrupt from an earlier capture does not end this one's reads.
  m_bInterrupted = false;
  const HRESULT hr = StartStreamingLocked();
  if (FAILED(hr)) CloseLocked();
  return hr;
}

HRESULT CV4l2Camera::StartStreamingLocked() {
  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  const Node node = Capturing();
  // A grant of no buffers counts as a failure.
  if (node.Ioctl(VIDIOC_REQBUFS, &request) < 0 || request.count == 0) return FromErrno(errno);
  // Records are made before mapping, so buffers mapped before a failure are still unmapped by
  // teardown.
  m_buffers.assign(request.count, Buffer());
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (node.Ioctl(VIDIOC_QUERYBUF, &buffer) < 0) return FromErrno(errno);
    m_buffers[i].pData = m_driver.Map(buffer.length, m_fd, buffer.m.offset);
    if (m_buffers[i].pData == MAP_FAILED) return FromErrno(errno);
    m_buffers[i].length = buffer.length;
    // Each buffer is handed to the driver empty, ready to be filled once streaming starts.
    if (node.Ioctl(VIDIOC_QBUF, &buffer) < 0) return FromErrno(errno);
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return node.Ioctl(VIDIOC_STREAMON, &type) == 0 ? S_OK : FromErrno(errno);
}

HRESULT CV4l2Camera::StopStreamingLocked() {
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Only the stream-off result is returned; unmapping and releasing go on regardless.
  const HRESULT hr = Capturing().Ioctl(VIDIOC_STREAMOFF, &type) == 0 ? S_OK : FromErrno(errno);
  for (Buffer& buffer : m_buffers) {
    if (buffer.pData != MAP_FAILED) m_driver.Unmap(buffer.pData, buffer.length);
  }
  m_buffers.clear();
  v4l2_requestbuffers request{};
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  // A request for zero buffers frees the driver's buffers; it comes after unmapping them.
  Capturing().Ioctl(VIDIOC_REQBUFS, &request);
  return hr;
}

void CV4l2Camera::CloseLocked() {
  // Safe to call again: each descriptor is closed once and then marked -1.
  if (m_fd >= 0) {
    StopStreamingLocked();
    m_driver.Close(m_fd);
    m_fd = -1;
  }
  if (m_wakeFd >= 0) {
    close(m_wakeFd);
    m_wakeFd = -1;
  }
}

HRESULT CV4l2Camera::ReadFrame(BYTE* pBuffer, LONG cbBuffer, LONG* pcbFrame) {
  if (pBuffer == nullptr || pcbFrame == nullptr) return E_POINTER;
  for (;;) {
    int fd = -1;
    int wakeFd = -1;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_bInterrupted) return S_FALSE;
      if (m_fd < 0) return VFW_E_WRONG_STATE;
      // Copies taken under the lock so the wait below runs without it, leaving Interrupt free to
      // take it.
      fd = m_fd;
      wakeFd = m_wakeFd;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Waits with no time limit until a frame is ready or the wake descriptor is signalled; an
    // interrupted wait loops back.
    if (m_driver.Poll(fds, 2, -1) < 0 && errno != EINTR) return FromErrno(errno);
    std::lock_guard<std::mutex> lock(m_lock);
    // The wake descriptor is never read, so once signalled every later wait returns at once and
    // this check ends the read with S_FALSE.
    if (m_bInterrupted) return S_FALSE;
    const Node node = Capturing();
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (node.Ioctl(VIDIOC_DQBUF, &buffer) < 0) {
      // No filled buffer yet: wait again.
      if (errno == EAGAIN) continue;
      return FromErrno(errno);
    }
    // The driver marks a frame it knows is damaged (data lost in the transfer): skip it.
    if ((buffer.flags & V4L2_BUF_FLAG_ERROR) != 0) {
      node.Ioctl(VIDIOC_QBUF, &buffer);
      continue;
    }
    const HRESULT hr = CopyFrame(buffer, pBuffer, cbBuffer, pcbFrame);
    // The buffer goes back to the driver whatever the copy's result, so the driver never runs
    // short of buffers.
    node.Ioctl(VIDIOC_QBUF, &buffer);
    return hr;
  }
}

HRESULT CV4l2Camera::CopyFrame(const v4l2_buffer& buffer, BYTE* pBuffer, LONG cbBuffer, LONG* pcbFrame) const {
  if (buffer.index >= m_buffers.size()) return E_FAIL;
  const BYTE* pFrom = static_cast<const BYTE*>(m_buffers[buffer.index].pData);
  // bytesused is capped at the mapped length, so a bad count cannot read past the mapping.
  const size_t used = std::min<size_t>(buffer.bytesused, m_buffers[buffer.index].length);
  const LONG width = LONG(m_pix.width);
  const LONG height = LONG(m_pix.height);
  // Compressed frames vary in size and are copied whole, with no row handling.
  if (IsEqualGUID(m_subtype, MEDIASUBTYPE_MJPG)) {
    if (LONG(used) > cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(pBuffer, pFrom, used);
    *pcbFrame = LONG(used);
    return S_OK;
  }
  const LONG cbFrame = VideoFrameBytes(m_subtype, width, height);
  if (cbFrame > cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  // The driver's rows may be padded: copy each plane's rows into the packed layout;
  // BGR rows go into a bottom-up DIB. Chroma rows of planar 4:2:0 are half as long.
  const std::vector<PlaneShape> planes = PlaneShapes(m_subtype, width, height);
  const bool bRgb = IsEqualGUID(m_subtype, MEDIASUBTYPE_RGB24);
  // The driver's row length when it is longer than the packed one; a reported length of zero falls
  // back to packed rows.
  const size_t lumaStride = std::max(planes[0].rowBytes, size_t(m_pix.bytesperline));
  size_t offset = 0;
  BYTE* pTo = pBuffer;
  for (size_t i = 0; i < planes.size(); ++i) {
    const PlaneShape& plane = planes[i];
    const size_t stride =
        i == 0 ? lumaStride : std::max(plane.rowBytes, planes.size() == 3 ? lumaStride / 2 : lumaStride);
    // The last row's start plus its length must lie within the bytes the driver filled, else the
    // frame is refused before any copy.
    if (offset + stride * (plane.rows - 1) + plane.rowBytes > used) return E_FAIL;
    for (size_t row = 0; row < plane.rows; ++row) {
      // BGR rows land bottom-up at the DIB row pitch; every other plane is packed top-down after
      // the one before.
      BYTE* pRow = bRgb ? pBuffer + size_t(DibRowBytes(width)) * (plane.rows - 1 - row) : pTo + row * plane.rowBytes;
      std::memcpy(pRow, pFrom + offset + row * stride, plane.rowBytes);
    }
    offset += stride * plane.rows;
    pTo += plane.rowBytes * plane.rows;
  }
  *pcbFrame = cbFrame;
  return S_OK;
}

void CV4l2Camera::Interrupt() {
  std::lock_guard<std::mutex> lock(m_lock);
  // The flag stays set until the next Start, so every ReadFrame until then returns S_FALSE.
  m_bInterrupted = true;
  if (m_wakeFd >= 0) {
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
  }
}

void CV4l2Camera::Stop() {
  std::lock_guard<std::mutex> lock(m_lock);
  CloseLocked();
}

}  // namespace

std::vector<V4l2DeviceInfo> ListV4l2Devices() {
  CV4l2Driver& driver = V4l2Driver();
  std::vector<std::pair<int, V4l2DeviceInfo>> found;
  for (const std::string& name : driver.DeviceNames()) {
    int number = -1;
    char rest = 0;
    // sscanf returns 1 only when digits end the name: "video0" passes, "video0a" also fills rest
    // and returns 2, and "videox" returns 0.
    if (std::sscanf(name.c_str(), "video%d%c", &number, &rest) != 1 || number < 0) continue;
    const std::string path = "/dev/" + name;
    const CDeviceNode node(driver, path);
    if (node.node().fd < 0) continue;
    v4l2_capability caps{};
    if (node.node().Ioctl(VIDIOC_QUERYCAP, &caps) == 0) {
      // When DEVICE_CAPS is set, device_caps describes this node alone; otherwise capabilities
      // describes the whole device.
      const uint32_t flags = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
      if ((flags & V4L2_CAP_VIDEO_CAPTURE) != 0 && (flags & V4L2_CAP_STREAMING) != 0) {
        found.push_back({number, {path, reinterpret_cast<const char*>(caps.card)}});
      }
    }
  }
  // Sorted by number, so video2 comes before video10, which name order would not give.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<V4l2DeviceInfo> devices;
  for (auto& entry : found) devices.push_back(std::move(entry.second));
  return devices;
}

HRESULT OpenV4l2Camera(const std::string& path, std::shared_ptr<CCaptureDevice>* ppDevice) {
  if (ppDevice == nullptr) return E_POINTER;
  // The node is closed when this returns; the camera keeps only the path and reopens the device on
  // Start.
  const CDeviceNode node(V4l2Driver(), path);
  if (node.node().fd < 0) return FromErrno(errno);
  *ppDevice = std::make_shared<CV4l2Camera>(path, node.node());
  return S_OK;
}
