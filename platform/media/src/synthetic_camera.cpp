/*
 * Parses a text description of test cameras and implements each one as a capture device that
 * renders a moving square instead of reading hardware. ParseTestCameras splits the text on ';'.
 * Each entry is a name followed by optional comma-separated key=value options, which ParseCamera
 * and ParseOption turn into a SyntheticCameraConfig on top of default formats, pins and frame
 * rate. CSyntheticCamera keeps one config plus mutable state (routed inputs, control values,
 * format, frame counter) under a single mutex. Start chooses a format, and ReadFrame paces and
 * numbers frames, then renders and encodes outside the lock. RenderSceneRows draws rows top-down
 * or bottom-up, depending on the sign of the step.
 */
#include <qlmedia/synthetic_camera.h>

#include <qlmedia/crossbar.h>
#include <qlmedia/graph_errors.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/video_types.h>

#include "camera_encoding.h"
#include "jpeg_codec.h"
#include "synthetic_scene.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// One second is ten million 100-ns reference units; at 30 fps, 10000000 / 30 gives a frame
// interval of 333333.
constexpr REFERENCE_TIME kSecond = 10000000;
constexpr int kDefaultFps = 30;
constexpr int kJpegQuality = 90;
// Inclusive upper bound for the width and height in a format string.
constexpr LONG kMaxSide = 4096;

struct NamedValue {
  const char* name;
  LONG value;
};

// Connector names allowed before '/' in an "inputs" entry.
const NamedValue kVideoConnectors[] = {
    {"tuner", PhysConn_Video_Tuner},
    {"composite", PhysConn_Video_Composite},
    {"svideo", PhysConn_Video_SVideo},
    {"rgb", PhysConn_Video_RGB},
    {"yryby", PhysConn_Video_YRYBY},
    {"serial", PhysConn_Video_SerialDigital},
    {"parallel", PhysConn_Video_ParallelDigital},
    {"scsi", PhysConn_Video_SCSI},
    {"aux", PhysConn_Video_AUX},
    {"1394", PhysConn_Video_1394},
    {"usb", PhysConn_Video_USB},
    {"decoder", PhysConn_Video_VideoDecoder},
    {"encoder", PhysConn_Video_VideoEncoder},
};
// Connector names allowed after '/' in an "inputs" entry; the two tables share some names but map
// them to different types.
const NamedValue kAudioConnectors[] = {
    {"tuner", PhysConn_Audio_Tuner},
    {"line", PhysConn_Audio_Line},
    {"mic", PhysConn_Audio_Mic},
    {"aes", PhysConn_Audio_AESDigital},
    {"spdif", PhysConn_Audio_SPDIFDigital},
    {"scsi", PhysConn_Audio_SCSI},
    {"aux", PhysConn_Audio_AUX},
    {"1394", PhysConn_Audio_1394},
    {"usb", PhysConn_Audio_USB},
    {"decoder", PhysConn_Audio_AudioDecoder},
};

struct NamedSubtype {
  const char* name;
  const GUID* pSubtype;
};
// Pixel format names allowed after '/' in a format; "YUYV" is another name for YUY2.
const NamedSubtype kSubtypes[] = {
    {"RGB24", &MEDIASUBTYPE_RGB24}, {"YUY2", &MEDIASUBTYPE_YUY2}, {"YUYV", &MEDIASUBTYPE_YUY2},
    {"NV12", &MEDIASUBTYPE_NV12},   {"I420", &MEDIASUBTYPE_I420}, {"MJPG", &MEDIASUBTYPE_MJPG},
};

struct NamedPin {
  const char* name;
  const GUID* pCategory;
};
// Names allowed in the "pins" option.
const NamedPin kPins[] = {
    {"capture", &PIN_CATEGORY_CAPTURE}, {"preview", &PIN_CATEGORY_PREVIEW}, {"videoport", &PIN_CATEGORY_VIDEOPORT}};

// Every camera starts with these sizes as RGB24; a "formats" option replaces them all.
const LONG kDefaultSizes[][2] = {{176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}};

// Stores the message and returns false, so a parser can fail in a single return statement.
bool Fail(std::string* pError, std::string text) {
  *pError = std::move(text);
  return false;
}

// Removes spaces and tabs from both ends; text that is all blanks gives an empty string.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Always returns at least one part, each one trimmed: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(Trim(text.substr(start, end - start)));
  }
  parts.push_back(Trim(text.substr(start)));
  return parts;
}

bool ParseNumber(const std::string& text, long minimum, long maximum, long* pValue) {
  // Only plain decimal digits pass: a sign or a leading space fails this check. strtoull must then
  // use up the whole text without overflow. For example, "0" fails for fps because its minimum is
  // 1.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* pEnd = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &pEnd, 10);
  if (*pEnd != 0 || errno != 0 || value < static_cast<unsigned long long>(minimum) ||
      value > static_cast<unsigned long long>(maximum)) {
    return false;
  }
  *pValue = long(value);
  return true;
}

bool ParseColour(const std::string& text, BYTE rgb[3]) {
  // Exactly six hex digits in RRGGBB order; "FF8000" gives 255, 128, 0.
  if (text.size() != 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return false;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
  rgb[0] = BYTE(value >> 16);
  rgb[1] = BYTE(value >> 8);
  rgb[2] = BYTE(value);
  return true;
}

const NamedValue* FindConnector(const NamedValue* pTable, size_t count, const std::string& name) {
  for (size_t i = 0; i < count; ++i) {
    if (name == pTable[i].name) return &pTable[i];
  }
  return nullptr;
}

// "WxH" or "WxH/FOURCC".
bool ParseFormat(const std::string& text, DeviceFormat* pFormat, std::string* pError) {
  // Split always yields parts[0], so the find below needs no size check.
  const std::vector<std::string> parts = Split(text, '/');
  const size_t x = parts[0].find('x');
  long width = 0;
  long height = 0;
  // The format fails on more than one '/', a missing 'x', or a side outside 1..kMaxSide. "640x480"
  // alone gives 640 by 480 RGB24.
  if (parts.size() > 2 || x == std::string::npos || !ParseNumber(parts[0].substr(0, x), 1, kMaxSide, &width) ||
      !ParseNumber(parts[0].substr(x + 1), 1, kMaxSide, &height)) {
    return Fail(pError, "bad format \"" + text + "\"");
  }
  pFormat->subtype = MEDIASUBTYPE_RGB24;
  pFormat->width = width;
  pFormat->height = height;
  if (parts.size() == 2) {
    const auto found = std::find_if(std::begin(kSubtypes), std::end(kSubtypes),
                                    [&](const NamedSubtype& s) { return parts[1] == s.name; });
    if (found == std::end(kSubtypes)) return Fail(pError, "unknown pixel format \"" + parts[1] + "\"");
    pFormat->subtype = *found->pSubtype;
  }
  return true;
}

// Each '+' entry names a video connector, optionally followed by '/' and an audio connector. The
// output lists all video inputs and then all audio ones, with related linking each pair by
// absolute index. For "tuner/tuner+composite": video 0 gets related 0, then 0 + 2 = 2; composite
// is video 1 with -1; audio 2 gets related 0.
bool ParseInputs(const std::string& text, std::vector<DeviceInput>* pInputs, std::string* pError) {
  std::vector<DeviceInput> video;
  std::vector<DeviceInput> audio;
  for (const std::string& entry : Split(text, '+')) {
    const std::vector<std::string> parts = Split(entry, '/');
    const NamedValue* pVideo = FindConnector(kVideoConnectors, std::size(kVideoConnectors), parts[0]);
    const NamedValue* pAudio =
        parts.size() == 2 ? FindConnector(kAudioConnectors, std::size(kAudioConnectors), parts[1]) : nullptr;
    if (parts.size() > 2 || pVideo == nullptr || (parts.size() == 2 && pAudio == nullptr)) {
      return Fail(pError, "bad input \"" + entry + "\"");
    }
    video.push_back({pVideo->value, -1});
    if (pAudio != nullptr) {
      video.back().related = LONG(audio.size());  // made absolute below
      // The audio entry's related is already absolute, because the video inputs come first in the
      // output.
      audio.push_back({pAudio->value, LONG(video.size() - 1)});
    }
  }
  for (DeviceInput& input : video) {
    if (input.related >= 0) input.related += LONG(video.size());
  }
  *pInputs = video;
  pInputs->insert(pInputs->end(), audio.begin(), audio.end());
  return true;
}

bool ParsePins(const std::string& text, std::vector<GUID>* pPins, std::string* pError) {
  // A failed parse leaves the pins read before the bad name. A repeated name also fails.
  pPins->clear();
  for (const std::string& name : Split(text, '+')) {
    const auto found =
        std::find_if(std::begin(kPins), std::end(kPins), [&](const NamedPin& p) { return name == p.name; });
    if (found == std::end(kPins) ||
        std::any_of(pPins->begin(), pPins->end(), [&](const GUID& g) { return IsEqualGUID(g, *found->pCategory); })) {
      return Fail(pError, "bad pin \"" + name + "\"");
    }
    pPins->push_back(*found->pCategory);
  }
  return true;
}

// fps goes to a separate output because it is only turned into frame intervals after all options
// are read.
bool ParseOption(const std::string& key, const std::string& value, SyntheticCameraConfig* pCamera, long* pFps,
                 std::string* pError) {
  long number = 0;
  if (key == "formats") {
    // Replaces the defaults. A bad entry fails the whole camera, leaving the formats parsed before
    // it.
    pCamera->formats.clear();
    for (const std::string& text : Split(value, '+')) {
      DeviceFormat format{};
      if (!ParseFormat(text, &format, pError)) return false;
      pCamera->formats.push_back(format);
    }
    return true;
  }
  if (key == "inputs") return ParseInputs(value, &pCamera->inputs, pError);
  if (key == "pins") return ParsePins(value, &pCamera->pins, pError);
  if (key == "background" || key == "object") {
    // The key picks which colour array receives the parsed bytes.
    if (!ParseColour(value, key == "object" ? pCamera->object : pCamera->background)) {
      return Fail(pError, "bad colour \"" + value + "\"");
    }
    return true;
  }
  if (key == "pace") {
    if (value != "realtime" && value != "fast") return Fail(pError, "bad pace \"" + value + "\"");
    pCamera->bRealTime = value == "realtime";
    return true;
  }
  struct Range {
    const char* key;
    long minimum;
    long maximum;
  };
  // The numeric options with their inclusive bounds. The matching entry validates the value, and
  // the key then picks the field.
  const Range ranges[] = {
      {"fps", 1, 240}, {"seed", 0, 0xFFFFFFFFL}, {"noise", 0, 64}, {"size", 1, 100}, {"speed", 0, 1000}};
  for (const Range& range : ranges) {
    if (key != range.key) continue;
    if (!ParseNumber(value, range.minimum, range.maximum, &number)) {
      return Fail(pError, "bad value \"" + value + "\" for " + key);
    }
    if (key == "fps") *pFps = number;
    if (key == "seed") pCamera->seed = uint32_t(number);
    if (key == "noise") pCamera->noise = int(number);
    if (key == "size") pCamera->objectSize = int(number);
    if (key == "speed") pCamera->speed = int(number);
    return true;
  }
  return Fail(pError, "unknown option \"" + key + "\"");
}

bool ParseCamera(const std::string& entry, SyntheticCameraConfig* pCamera, std::string* pError) {
  const size_t colon = entry.find(':');
  // The name is the trimmed text before the first ':', or the whole entry when there is none.
  pCamera->name = Trim(entry.substr(0, colon));
  if (pCamera->name.empty()) return Fail(pError, "no name");
  // Defaults go in before the options so that "formats" and "pins" can replace them.
  for (const LONG* size : kDefaultSizes) pCamera->formats.push_back({MEDIASUBTYPE_RGB24, size[0], size[1], 0});
  pCamera->pins = {PIN_CATEGORY_CAPTURE};
  long fps = kDefaultFps;
  if (colon != std::string::npos) {
    for (const std::string& option : Split(entry.substr(colon + 1), ',')) {
      const size_t equals = option.find('=');
      if (equals == std::string::npos) return Fail(pError, "option \"" + option + "\" has no value");
      if (!ParseOption(Trim(option.substr(0, equals)), Trim(option.substr(equals + 1)), pCamera, &fps, pError)) {
        return false;
      }
    }
  }
  // This runs after all options, so "fps" sets the interval of every format whether it comes
  // before or after "formats".
  for (DeviceFormat& format : pCamera->formats) format.frameInterval = kSecond / fps;
  return true;
}

// Rotates red to green, green to blue and blue to red, k times.
void RotateColour(const BYTE in[3], int k, BYTE out[3]) {
  // With k = 1, {r, g, b} becomes {b, r, g}; k must not be negative.
  for (int channel = 0; channel < 3; ++channel) out[(channel + k) % 3] = in[channel];
}

// This single table is shared by every camera. ReadFrame reads value 0 as brightness and value 1
// as the mirror flag, so the order of rows matters.
const std::vector<DeviceControl>& SyntheticControls() {
  static const std::vector<DeviceControl> controls = {
      {V4L2_CID_BRIGHTNESS, "Brightness", DeviceControlKind::Integer, -64, 64, 1, 0, {}},
      {V4L2_CID_HFLIP, "Horizontal Flip", DeviceControlKind::Boolean, 0, 1, 1, 0, {}},
      {V4L2_CID_POWER_LINE_FREQUENCY,
       "Power Line Frequency",
       DeviceControlKind::Menu,
       0,
       2,
       1,
       1,
       {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}},
  };
  return controls;
}

class CSyntheticCamera final : public CCaptureDevice {
 public:
  explicit CSyntheticCamera(const SyntheticCameraConfig& camera) : m_camera(camera) {
    for (size_t i = 0; i < m_camera.inputs.size(); ++i) {
      // The first video and the first audio input in the list become the routed ones; a kind with
      // no inputs stays at -1.
      LONG& routed = IsAudioConnector(m_camera.inputs[i].physicalType) ? m_audioInput : m_videoInput;
      if (routed < 0) routed = LONG(i);
    }
    for (const DeviceControl& control : SyntheticControls()) m_values.push_back(control.defaultValue);
  }

  std::vector<GUID> PinCategories() const override { return m_camera.pins; }
  const std::vector<DeviceFormat>& Formats() const override { return m_camera.formats; }
  const std::vector<DeviceInput>& Inputs() const override { return m_camera.inputs; }

  LONG RoutedInput(bool bAudio) override {
    std::lock_guard<std::mutex> lock(m_lock);
    return bAudio ? m_audioInput : m_videoInput;
  }
  HRESULT RouteInput(LONG index) override {
    if (index < 0 || size_t(index) >= m_camera.inputs.size()) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    (IsAudioConnector(m_camera.inputs[size_t(index)].physicalType) ? m_audioInput : m_videoInput) = index;
    return S_OK;
  }

  const std::vector<DeviceControl>& Controls() const override { return SyntheticControls(); }
  HRESULT GetControl(DWORD id, LONG* pValue) override {
    if (pValue == nullptr) return E_POINTER;
    const int i = ControlIndex(id);
    if (i < 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    *pValue = m_values[size_t(i)];
    return S_OK;
  }
  HRESULT SetControl(DWORD id, LONG value) override {
    const int i = ControlIndex(id);
    // The bounds come from the table's inclusive minimum and maximum; for example, brightness
    // accepts -64..64.
    if (i < 0 || value < Controls()[size_t(i)].minimum || value > Controls()[size_t(i)].maximum) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_values[size_t(i)] = value;
    return S_OK;
  }

  HRESULT Start(const DeviceFormat& format) override {
    // Only subtype and size must match; the stored entry supplies the frame interval.
    const auto found = std::find_if(m_camera.formats.begin(), m_camera.formats.end(), [&](const DeviceFormat& f) {
      return IsEqualGUID(f.subtype, format.subtype) && f.width == format.width && f.height == format.height;
    });
    if (found == m_camera.formats.end()) return VFW_E_INVALIDMEDIATYPE;
    std::lock_guard<std::mutex> lock(m_lock);
    m_format = *found;
    m_frame = 0;
    m_bStreaming = true;
    m_bInterrupted = false;
    // The first frame is due at once.
    m_nextDue = std::chrono::steady_clock::now();
    // Holds width*height*3 bytes; for example, 640x480 gives 921600.
    m_bgr.assign(size_t(found->width) * size_t(found->height) * 3, 0);
    return S_OK;
  }

  HRESULT ReadFrame(BYTE* pBuffer, LONG cbBuffer, LONG* pcbFrame) override {
    if (pBuffer == nullptr || pcbFrame == nullptr) return E_POINTER;
    SceneSettings settings;
    int64_t frame = 0;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      if (!m_bStreaming) return VFW_E_WRONG_STATE;
      // Each read waits until its due time, or less if Interrupt is called. The next due time
      // counts from this due time, not from now, so steady reads keep the rate and a late read
      // starts again from now. frameInterval is in 100-ns units, so 333333 times 100 gives about
      // 33.3 ms.
      if (m_camera.bRealTime) {
        const auto due = std::max(std::chrono::steady_clock::now(), m_nextDue);
        m_wake.wait_until(lock, due, [this] { return m_bInterrupted; });
        m_nextDue = due + std::chrono::nanoseconds(m_format.frameInterval * 100);
      }
      // An interrupt uses no frame number, and it stays set until the next Start.
      if (m_bInterrupted) return S_FALSE;
      // With no video input routed, the scene for input 0 is drawn.
      settings.videoInput = std::max(m_videoInput, LONG(0));
      settings.brightness = m_values[0];
      settings.bMirror = m_values[1] != 0;
      frame = m_frame++;
    }
    // Rendering and encoding run outside the lock, so setting controls and calling Interrupt do
    // not wait for them.
    return Encode(settings, frame, pBuffer, cbBuffer, pcbFrame);
  }

  void Interrupt() override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bInterrupted = true;
    m_wake.notify_all();
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bStreaming = false;
  }

 private:
  int ControlIndex(DWORD id) const {
    for (size_t i = 0; i < Controls().size(); ++i) {
      if (Controls()[i].id == id) return int(i);
    }
    return -1;
  }

  // The rendered picture in the streaming format.
  HRESULT Encode(const SceneSettings& settings, int64_t frame, BYTE* pBuffer, LONG cbBuffer, LONG* pcbFrame) {
    const GUID& subtype = m_format.subtype;
    const LONG width = m_format.width;
    const LONG height = m_format.height;
    const LONG cbFrame = VideoFrameBytes(subtype, width, height);
    // RGB24 is drawn straight into the buffer, bottom row first.
    if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) {
      if (cbFrame > cbBuffer) return VFW_E_BUFFER_OVERFLOW;
      const LONG stride = DibRowBytes(width);
      // Starting at the last row and stepping back one stride puts the scene's top row at the end
      // of the buffer, as a bottom-up DIB needs.
      RenderSceneRows(m_camera, settings, width, height, frame, pBuffer + size_t(stride) * size_t(height - 1), -stride);
      // The bytes between width*3 and the stride in each row are zeroed; the loop does nothing
      // when there are none.
      for (LONG row = 0; row < height && stride > width * 3; ++row) {
        std::memset(pBuffer + size_t(stride) * size_t(row) + size_t(width) * 3, 0, size_t(stride - width * 3));
      }
      *pcbFrame = cbFrame;
      return S_OK;
    }
    // Every other format is first rendered top-down into m_bgr and then converted.
    RenderScene(m_camera, settings, width, height, frame, m_bgr.data());
    if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG)) {
      const std::vector<BYTE> jpeg = EncodeJpeg(m_bgr.data(), width, height, kJpegQuality);
      if (jpeg.empty()) return E_FAIL;
      // The JPEG size varies from frame to frame, so the actual encoded size is checked instead of
      // cbFrame.
      if (LONG(jpeg.size()) > cbBuffer) return VFW_E_BUFFER_OVERFLOW;
      std::memcpy(pBuffer, jpeg.data(), jpeg.size());
      *pcbFrame = LONG(jpeg.size());
      return S_OK;
    }
    if (cbFrame > cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    if (!EncodeCameraFrame(subtype, m_bgr.data(), width, height, pBuffer, m_scratch)) return E_FAIL;
    *pcbFrame = cbFrame;
    return S_OK;
  }

  const SyntheticCameraConfig m_camera;

  // m_lock guards the members from here through m_nextDue, and m_wake waits on it for Interrupt.
  std::mutex m_lock;
  std::condition_variable m_wake;
  LONG m_videoInput = -1;
  LONG m_audioInput = -1;
  std::vector<LONG> m_values;  // of the controls, in table order
  DeviceFormat m_format{};
  bool m_bStreaming = false;
  bool m_bInterrupted = false;
  int64_t m_frame = 0;
  std::chrono::steady_clock::time_point m_nextDue;

  // Used by the reading thread only.
  std::vector<BYTE> m_bgr;
  std::vector<BYTE> m_scratch;
};

}  // namespace

// Empty entries, such as one after a trailing ';', are skipped and not counted. A bad entry is
// reported under its number, counting from 1, and left out, and the good cameras are still
// returned.
std::vector<SyntheticCameraConfig> ParseTestCameras(const std::string& text, std::vector<std::string>* pErrors) {
  std::vector<SyntheticCameraConfig> cameras;
  int number = 0;
  for (const std::string& entry : Split(text, ';')) {
    if (entry.empty()) continue;
    ++number;
    SyntheticCameraConfig camera;
    std::string error;
    if (ParseCamera(entry, &camera, &error)) {
      cameras.push_back(std::move(camera));
    } else if (pErrors != nullptr) {
      pErrors->push_back("camera " + std::to_string(number) + " (\"" + Trim(entry.substr(0, entry.find(':'))) +
                         "\"): " + error);
    }
  }
  return cameras;
}

void RenderSceneRows(const SyntheticCameraConfig& camera, const SceneSettings& settings, LONG width, LONG height,
                     int64_t frameNumber, BYTE* pFirstRow, ptrdiff_t rowStep) {
  BYTE background[3];
  // The background colour rotates with the routed video input, so inputs 0, 1 and 2 show three
  // different colours.
  RotateColour(camera.background, settings.videoInput % 3, background);
  const BYTE backgroundBgr[3] = {background[2], background[1], background[0]};
  const BYTE objectBgr[3] = {camera.object[2], camera.object[1], camera.object[0]};
  // The square's side is objectSize percent of the height, at least 2 (or the height when it is
  // smaller) and at most the height. For example, height 480 at size 10 gives 48.
  const LONG side = std::clamp<LONG>(height * camera.objectSize / 100, std::min<LONG>(2, height), height);
  // The square moves speed pixels per frame and wraps every width + side pixels, entering fully
  // off the left. For example, width 640, side 48, speed 5 and frame 200 give 1000 % 688 = 312, so
  // left is 264.
  const LONG left = LONG(frameNumber * camera.speed % (width + side)) - side;
  const LONG top = (height - side) / 2;
  // The square's scene columns, and the picture columns that show them; picture column x
  // shows scene column width - 1 - x when mirrored.
  const LONG sceneFirst = std::max<LONG>(left, 0);
  const LONG sceneEnd = std::min<LONG>(left + side, width);
  // Mirroring maps scene columns [264, 312) to picture columns [328, 376) when the width is 640.
  const LONG first = settings.bMirror ? width - sceneEnd : sceneFirst;
  const LONG end = settings.bMirror ? width - sceneFirst : sceneEnd;
  const int offset = int(settings.brightness);
  for (LONG y = 0; y < height; ++y) {
    BYTE* pRow = pFirstRow + rowStep * y;
    // Each row of each frame gets its own key from the seed.
    const uint32_t key = SceneRowKey(camera.seed, frameNumber, y);
    const auto run = [&](LONG x0, LONG x1, const BYTE* bgr) {
      if (x1 <= x0) return;
      // Each run passes the scene column of its first picture pixel and the step, +1 or -1, with
      // which the scene column changes along the run.
      DrawSceneRun(pRow + size_t(x0) * 3, x1 - x0, bgr, offset, key, settings.bMirror ? width - 1 - x0 : x0,
                   settings.bMirror ? -1 : 1, camera.noise);
    };
    // Rows crossing the square draw three runs, and empty runs are skipped, so a square cut off at
    // either edge still draws correctly.
    if (y >= top && y < top + side && first < end) {
      run(0, first, backgroundBgr);
      run(first, end, objectBgr);
      run(end, width, backgroundBgr);
    } else {
      run(0, width, backgroundBgr);
    }
  }
}

void RenderScene(const SyntheticCameraConfig& camera, const SceneSettings& settings, LONG width, LONG height,
                 int64_t frameNumber, BYTE* pBgr) {
  // The rows are top-down and tightly packed, width*3 bytes each.
  RenderSceneRows(camera, settings, width, height, frameNumber, pBgr, ptrdiff_t(width) * 3);
}

std::shared_ptr<CCaptureDevice> CreateSyntheticCamera(const SyntheticCameraConfig& camera) {
  return std::make_shared<CSyntheticCamera>(camera);
}
