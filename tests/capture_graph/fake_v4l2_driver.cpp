/*
 * Stands in for the V4L2 kernel interface that the capture backend calls through CV4l2Driver:
 * open, close, ioctl, mmap, munmap and poll. Open hands out eventfd descriptors and records a Node
 * for each one, and Ioctl and Map look that node up under m_lock, so descriptors not from Open
 * fail. The format, input, control and buffer state is shared by both nodes, and only the capture
 * node answers more than VIDIOC_QUERYCAP. Buffers follow the kernel's order: S_FMT sets m_pix,
 * REQBUFS sizes the buffers from it, Map hands out their storage by offset, QBUF queues them,
 * STREAMON starts the stream, and DQBUF fills a frame into a queued buffer.
 */
#include "fake_v4l2_driver.h"

#include "test_pictures.h"

#include <qlmedia/video_types.h>

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// QUERYBUF places buffer i at offset i * 4096, and Map divides by this to find the buffer again.
constexpr uint32_t kPage = 4096;
// REQBUFS trims any larger count to this; a count of 0 leaves no buffers.
constexpr uint32_t kMaxBuffers = 4;
constexpr uint32_t kRowPadding = 64;  // YUYV rows are longer than their pixels
// These are the only sizes S_FMT keeps for YUYV; any other size falls back to 640x480.
const uint32_t kYuyvSizes[][2] = {{176, 144}, {320, 240}, {640, 480}};
// In v4l2_frmsize_stepwise order: widths 160 to 1280 in steps of 32, heights 120 to 720 in steps
// of 24.
const v4l2_frmsize_stepwise kMjpgSizes = {160, 1280, 32, 120, 720, 24};
// The index of each name is the control's value, 0 to 2.
const char* const kPowerLineItems[] = {"Disabled", "50 Hz", "60 Hz"};
// Only indices 0 and 1 have names, although the control's maximum is INT32_MAX.
const char* const kEndlessItems[] = {"None", "Sepia"};

// Reports failure the way a system call does: errno is set and -1 is returned.
int Fail(int error) {
  errno = error;
  return -1;
}

// snprintf cuts a long name to the field and always ends it with a NUL; the step is always 1.
v4l2_queryctrl Query(uint32_t id, uint32_t type, const char* pName, int32_t minimum, int32_t maximum,
                     int32_t defaultValue, uint32_t flags = 0) {
  v4l2_queryctrl query{};
  query.id = id;
  query.type = type;
  std::snprintf(reinterpret_cast<char*>(query.name), sizeof query.name, "%s", pName);
  query.minimum = minimum;
  query.maximum = maximum;
  query.step = 1;
  query.default_value = defaultValue;
  query.flags = flags;
  return query;
}

// Both fourccs are treated as the same compressed format, with no row stride.
bool IsMjpg(uint32_t code) { return code == V4L2_PIX_FMT_MJPEG || code == V4L2_PIX_FMT_JPEG; }

// Example: YUYV 640x480 gives 640 * 2 + 64 = 1344 bytes a row and 1344 * 480 = 645120 bytes. MJPG
// has no stride, and its size is a budget of two bytes a pixel, so 1280x720 gives 1843200.
void SetSize(v4l2_pix_format* pPix, uint32_t code, uint32_t width, uint32_t height) {
  pPix->pixelformat = code;
  pPix->width = width;
  pPix->height = height;
  pPix->field = V4L2_FIELD_NONE;
  pPix->bytesperline = IsMjpg(code) ? 0 : width * 2 + kRowPadding;
  pPix->sizeimage = IsMjpg(code) ? width * height * 2 : pPix->bytesperline * height;
}

}  // namespace

// Each value starts at its default. The controls are added in ascending id order (brightness,
// contrast, horizontal flip, power line, colour effects), which the VIDIOC_QUERYCTRL NEXT_CTRL
// walk depends on.
CFakeV4l2Driver::CFakeV4l2Driver(FakeV4l2Script script) : m_script(std::move(script)) {
  m_controls.push_back({Query(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 0), 0});
  m_controls.push_back(
      {Query(V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 100, 50, V4L2_CTRL_FLAG_DISABLED), 50});
  m_controls.push_back({Query(V4L2_CID_HFLIP, V4L2_CTRL_TYPE_BOOLEAN, "Horizontal Flip", 0, 1, 0), 0});
  m_controls.push_back({Query(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1), 1});
  if (m_script.bEndlessMenu) {
    m_controls.push_back({Query(kFakeEndlessMenuId, V4L2_CTRL_TYPE_MENU, "Colour Effects", 0, INT32_MAX, 0), 0});
  }
  // The device starts in YUYV 640x480, so G_FMT answers before any S_FMT.
  SetSize(&m_pix, V4L2_PIX_FMT_YUYV, 640, 480);
}

CFakeV4l2Driver::~CFakeV4l2Driver() {
  // Closes the eventfds of any nodes the test left open.
  for (const auto& entry : m_nodes) close(entry.first);
}

// The listing mixes names that do not stand for a camera with the two video nodes, out of order;
// Open accepts only /dev/video0 and /dev/video1.
std::vector<std::string> CFakeV4l2Driver::DeviceNames() { return {".", "..", "null", "video1", "video0", "videox"}; }

int CFakeV4l2Driver::Open(const std::string& path) {
  if (path != "/dev/video0" && path != "/dev/video1") return Fail(ENOENT);
  // A real descriptor, so that it is unique while open; Poll makes it ready.
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // eventfd has already set errno.
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> lock(m_lock);
  // Only video0 captures; video1 is the metadata node.
  m_nodes[fd] = Node{path == "/dev/video0"};
  return fd;
}

int CFakeV4l2Driver::Close(int fd) {
  std::lock_guard<std::mutex> lock(m_lock);
  // An unknown or already closed descriptor gives EBADF and is not closed twice.
  if (m_nodes.erase(fd) == 0) return Fail(EBADF);
  close(fd);
  if (m_nodes.empty()) {
    // The last close ends the stream and frees its buffers, as the kernel does.
    m_bStreaming = false;
    m_buffers.clear();
    m_queued.clear();
  }
  return 0;
}

int CFakeV4l2Driver::Ioctl(int fd, unsigned long request, void* pArg) {
  // The lock is held for the whole request, so IoctlLocked and FillFrame use the shared state
  // without locking again; they must not take m_lock, since std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_nodes.find(fd);
  if (found == m_nodes.end()) return Fail(EBADF);
  return IoctlLocked(found->second, request, pArg);
}

int CFakeV4l2Driver::IoctlLocked(Node& node, unsigned long request, void* pArg) {
  if (request == VIDIOC_QUERYCAP) {
    auto* pCaps = static_cast<v4l2_capability*>(pArg);
    *pCaps = v4l2_capability{};
    std::snprintf(reinterpret_cast<char*>(pCaps->card), sizeof pCaps->card, "Fake USB Camera");
    // Both nodes answer; device_caps tells them apart, while capabilities describes the whole
    // device and so always includes video capture.
    pCaps->device_caps = V4L2_CAP_STREAMING | (node.bCapture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE);
    pCaps->capabilities = pCaps->device_caps | V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE;
    return 0;
  }
  // Every other request on the metadata node fails as an unsupported ioctl.
  if (!node.bCapture) return Fail(ENOTTY);
  switch (request) {
    case VIDIOC_ENUM_FMT: {
      auto* pDesc = static_cast<v4l2_fmtdesc*>(pArg);
      const uint32_t codes[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
      // Index 2 and beyond ends the enumeration with EINVAL.
      if (pDesc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || pDesc->index >= std::size(codes)) return Fail(EINVAL);
      pDesc->pixelformat = codes[pDesc->index];
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* pSize = static_cast<v4l2_frmsizeenum*>(pArg);
      // YUYV has three discrete entries; MJPG has a single stepwise entry at index 0. Any other
      // index or format ends the enumeration.
      if (pSize->pixel_format == V4L2_PIX_FMT_YUYV && pSize->index < std::size(kYuyvSizes)) {
        pSize->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        pSize->discrete = {kYuyvSizes[pSize->index][0], kYuyvSizes[pSize->index][1]};
        return 0;
      }
      if (pSize->pixel_format == V4L2_PIX_FMT_MJPEG && pSize->index == 0) {
        pSize->type = V4L2_FRMSIZE_TYPE_STEPWISE;
        pSize->stepwise = kMjpgSizes;
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* pInterval = static_cast<v4l2_frmivalenum*>(pArg);
      // Every format and size offers one interval, 1/30 s; the format and size are not checked.
      if (pInterval->index != 0) return Fail(EINVAL);
      pInterval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      pInterval->discrete = {1, 30};
      return 0;
    }
    case VIDIOC_ENUMINPUT: {
      auto* pInput = static_cast<v4l2_input*>(pArg);
      const char* const names[] = {"Camera 1", "S-Video"};
      // Index 2 ends the enumeration; both inputs report the camera type.
      if (pInput->index >= std::size(names)) return Fail(EINVAL);
      std::snprintf(reinterpret_cast<char*>(pInput->name), sizeof pInput->name, "%s", names[pInput->index]);
      pInput->type = V4L2_INPUT_TYPE_CAMERA;
      pInput->audioset = 0;
      return 0;
    }
    case VIDIOC_ENUMAUDIO:
    // The camera has no audio.
    case VIDIOC_G_AUDIO: return Fail(EINVAL);
    case VIDIOC_G_INPUT: *static_cast<int*>(pArg) = m_input; return 0;
    case VIDIOC_S_INPUT: {
      const int input = *static_cast<int*>(pArg);
      // The range check comes first, so input 2 gives EINVAL even while streaming. m_input indexes
      // kFakeInputLuma and m_framesOfInput, so it must stay 0 or 1.
      if (input < 0 || input > 1) return Fail(EINVAL);
      if (m_bStreaming) return Fail(EBUSY);
      m_input = input;
      return 0;
    }
    case VIDIOC_QUERYCTRL: {
      auto* pQuery = static_cast<v4l2_queryctrl*>(pArg);
      const uint32_t flags = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
      const bool bNext = (pQuery->id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
      // With NEXT_CTRL the flag bits are stripped and the first control with a larger id answers.
      // Starting from 0 | NEXT_CTRL, this walks brightness, contrast and so on, and ends with
      // EINVAL after the last control. Without the flag only an exact id matches, and the disabled
      // contrast is still returned, carrying its flag.
      const uint32_t id = pQuery->id & ~flags;
      for (const Control& control : m_controls) {
        if (bNext ? control.query.id > id : control.query.id == id) {
          *pQuery = control.query;
          return 0;
        }
      }
      return Fail(EINVAL);
    }
    case VIDIOC_QUERYMENU: {
      auto* pItem = static_cast<v4l2_querymenu*>(pArg);
      // Every call counts, whether or not it succeeds, and the count is never reset. A walk over
      // the endless menu's INT32_MAX range aborts the test after 65536 queries instead of running
      // on.
      if (++m_menuQueries > kFakeMenuQueryLimit) {
        std::fprintf(stderr, "fake V4L2 driver: the menu walk does not end\n");
        std::abort();
      }
      const char* pName = nullptr;
      if (pItem->id == V4L2_CID_POWER_LINE_FREQUENCY && pItem->index < std::size(kPowerLineItems)) {
        pName = kPowerLineItems[pItem->index];
      }
      // The endless menu answers only when scripted, so indices 2 and above fail with EINVAL.
      if (pItem->id == kFakeEndlessMenuId && m_script.bEndlessMenu && pItem->index < std::size(kEndlessItems)) {
        pName = kEndlessItems[pItem->index];
      }
      if (pName == nullptr) return Fail(EINVAL);
      std::snprintf(reinterpret_cast<char*>(pItem->name), sizeof pItem->name, "%s", pName);
      return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
      auto* pControl = static_cast<v4l2_control*>(pArg);
      for (Control& control : m_controls) {
        // Reading and writing share the id lookup; an unknown id gives EINVAL.
        if (control.query.id != pControl->id) continue;
        if (request == VIDIOC_G_CTRL) {
          pControl->value = control.value;
          return 0;
        }
        // Only the minimum and maximum are checked, not the step or the disabled flag. Brightness
        // 65 gives ERANGE and keeps its old value.
        if (pControl->value < control.query.minimum || pControl->value > control.query.maximum) return Fail(ERANGE);
        control.value = pControl->value;
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_S_FMT: {
      auto* pFormat = static_cast<v4l2_format*>(pArg);
      if (pFormat->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      // The scripted refusal is checked against the requested code before any adjustment. A
      // REQBUFS with count 0 empties m_buffers and so lifts the EBUSY.
      if (m_bStreaming || !m_buffers.empty() || m_script.refusedCodes.count(pFormat->fmt.pix.pixelformat) != 0) {
        return Fail(EBUSY);
      }
      // Like a real driver, an unknown request is adjusted, not refused.
      const v4l2_pix_format& want = pFormat->fmt.pix;
      if (IsMjpg(want.pixelformat)) {
        // Clamps, then rounds down onto the grid. Width 700 gives 160 + (540 / 32) * 32 = 672, and
        // height 500 gives 120 + (380 / 24) * 24 = 480.
        const auto snap = [](uint32_t value, uint32_t minimum, uint32_t maximum, uint32_t step) {
          value = std::clamp(value, minimum, maximum);
          return minimum + (value - minimum) / step * step;
        };
        // The requested code is kept, so a JPEG request stays JPEG.
        SetSize(&m_pix, want.pixelformat, snap(want.width, kMjpgSizes.min_width, kMjpgSizes.max_width, 32),
                snap(want.height, kMjpgSizes.min_height, kMjpgSizes.max_height, 24));
      } else {
        const auto size = std::find_if(std::begin(kYuyvSizes), std::end(kYuyvSizes),
                                       [&](const uint32_t* s) { return s[0] == want.width && s[1] == want.height; });
        // Any code other than YUYV or MJPG, or a YUYV size not in the list, becomes YUYV 640x480.
        if (want.pixelformat == V4L2_PIX_FMT_YUYV && size != std::end(kYuyvSizes)) {
          SetSize(&m_pix, V4L2_PIX_FMT_YUYV, want.width, want.height);
        } else {
          SetSize(&m_pix, V4L2_PIX_FMT_YUYV, 640, 480);
        }
      }
      // The adjusted format is written back, so the caller sees what was chosen.
      pFormat->fmt.pix = m_pix;
      return 0;
    }
    case VIDIOC_G_FMT: {
      auto* pFormat = static_cast<v4l2_format*>(pArg);
      if (pFormat->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      pFormat->fmt.pix = m_pix;
      return 0;
    }
    case VIDIOC_S_PARM:
    // Frame rate requests succeed but leave the structure as it was.
    case VIDIOC_G_PARM: return 0;
    case VIDIOC_REQBUFS: {
      auto* pRequest = static_cast<v4l2_requestbuffers*>(pArg);
      if (pRequest->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
      // A mapped buffer blocks reallocation, so the caller must unmap every buffer first.
      if (m_bStreaming || m_mappings != 0) return Fail(EBUSY);
      pRequest->count = std::min(pRequest->count, kMaxBuffers);
      // The size of each buffer comes from the current format, so S_FMT must come before REQBUFS.
      // The fresh buffers are zeroed and none of them is queued.
      m_buffers.assign(pRequest->count, std::vector<uint8_t>(m_pix.sizeimage));
      m_queued.assign(pRequest->count, false);
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* pBuffer = static_cast<v4l2_buffer*>(pArg);
      // Both requests report the same length and offset; queuing an already queued buffer is
      // harmless.
      if (pBuffer->index >= m_buffers.size()) return Fail(EINVAL);
      pBuffer->length = uint32_t(m_buffers[pBuffer->index].size());
      pBuffer->m.offset = pBuffer->index * kPage;
      if (request == VIDIOC_QBUF) m_queued[pBuffer->index] = true;
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* pBuffer = static_cast<v4l2_buffer*>(pArg);
      // Before STREAMON this fails with EINVAL; with nothing queued it fails with EAGAIN, as a
      // non-blocking device does.
      if (!m_bStreaming) return Fail(EINVAL);
      // The lowest queued index is taken, not the one queued first: after QBUF 2 then QBUF 0,
      // index 0 comes out first.
      const auto queued = std::find(m_queued.begin(), m_queued.end(), true);
      if (queued == m_queued.end()) return Fail(EAGAIN);
      const uint32_t index = uint32_t(queued - m_queued.begin());
      m_queued[index] = false;
      ++m_sequence;
      // The sequence starts at 1, counts damaged frames too, and carries over from one stream to
      // the next. With errorEvery 3, frames 3, 6, 9 and so on are flagged.
      const bool bDamaged = m_script.errorEvery != 0 && m_sequence % m_script.errorEvery == 0;
      *pBuffer = v4l2_buffer{};
      pBuffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      pBuffer->memory = V4L2_MEMORY_MMAP;
      pBuffer->index = index;
      pBuffer->sequence = m_sequence;
      pBuffer->flags = bDamaged ? V4L2_BUF_FLAG_ERROR : 0;
      FillFrame(&m_buffers[index], &pBuffer->bytesused, bDamaged);
      // Only undamaged frames count for the current input.
      if (!bDamaged) ++m_framesOfInput[m_input];
      return 0;
    }
    case VIDIOC_STREAMON:
      // STREAMON needs buffers, and it records the format the stream started with.
      if (m_buffers.empty()) return Fail(EINVAL);
      m_bStreaming = true;
      m_streamingCode = m_pix.pixelformat;
      return 0;
    case VIDIOC_STREAMOFF:
      m_bStreaming = false;
      // Every buffer goes back to the caller, as in the kernel; STREAMOFF also succeeds when not
      // streaming.
      std::fill(m_queued.begin(), m_queued.end(), false);
      return 0;
    default: return Fail(ENOTTY);
  }
}

// Runs with m_lock held by DQBUF. The JPEG is built again only when the format's size changes.
void CFakeV4l2Driver::FillFrame(std::vector<uint8_t>* pData, uint32_t* pUsed, bool bDamaged) {
  if (IsMjpg(m_pix.pixelformat)) {
    if (m_jpegWidth != m_pix.width || m_jpegHeight != m_pix.height) {
      m_jpeg = QuadrantFrame(MEDIASUBTYPE_MJPG, LONG(m_pix.width), LONG(m_pix.height));
      m_jpegWidth = m_pix.width;
      m_jpegHeight = m_pix.height;
    }
    const std::vector<BYTE>& jpeg = m_jpeg;
    // A damaged transfer lost the end of the frame.
    const size_t used = std::min(bDamaged ? jpeg.size() / 2 : jpeg.size(), pData->size());
    std::copy(jpeg.begin(), jpeg.begin() + long(used), pData->begin());
    *pUsed = uint32_t(used);
    return;
  }
  // Luma sits at the even bytes and neutral chroma (0x80) at the odd ones, so the frame is flat
  // grey. The padding is filled with 0xEE, so a reader that steps rows by width * 2 instead of
  // bytesperline picks up wrong bytes: at 640 wide, bytes 1280 to 1343 of each row are 0xEE.
  const uint8_t luma = bDamaged ? kFakeDamagedLuma : kFakeInputLuma[m_input];
  for (uint32_t row = 0; row < m_pix.height; ++row) {
    uint8_t* pRow = pData->data() + size_t(row) * m_pix.bytesperline;
    for (uint32_t x = 0; x < m_pix.width * 2; ++x) pRow[x] = x % 2 == 0 ? luma : 0x80;
    std::fill(pRow + m_pix.width * 2, pRow + m_pix.bytesperline, uint8_t(0xEE));
  }
  *pUsed = m_pix.sizeimage;
}

void* CFakeV4l2Driver::Map(size_t length, int fd, int64_t offset) {
  std::lock_guard<std::mutex> lock(m_lock);
  const size_t index = size_t(offset) / kPage;
  // The offset must be the multiple of kPage that QUERYBUF gave, and the length must be exactly
  // the buffer's size. The pointer returned is the buffer's own storage.
  if (m_nodes.count(fd) == 0 || offset % kPage != 0 || index >= m_buffers.size() || length != m_buffers[index].size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  ++m_mappings;
  return m_buffers[index].data();
}

int CFakeV4l2Driver::Unmap(void*, size_t) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Only the count changes; the pointer and length are not checked.
  --m_mappings;
  return 0;
}

int CFakeV4l2Driver::Poll(pollfd* pFds, nfds_t count, int timeout) {
  // A camera of about 200 frames a second: the other descriptors are waited on for up
  // to 5 ms, then the camera's nodes are ready.
  std::vector<pollfd> others(pFds, pFds + count);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (pollfd& entry : others) {
      // poll ignores entries with a negative descriptor, so only the non-camera descriptors are
      // really waited on.
      if (m_nodes.count(entry.fd) != 0) entry.fd = -1;
    }
  }
  // The wait never exceeds 5 ms, even for an infinite timeout; a zero timeout stays zero.
  const int ready = poll(others.data(), count, timeout < 0 ? 5 : std::min(timeout, 5));
  if (ready < 0) return ready;
  int total = 0;
  for (nfds_t i = 0; i < count; ++i) {
    // A camera node reports POLLIN whenever it asked for it, whether or not a buffer is queued.
    // Entries that were negative from the start keep poll's empty revents.
    pFds[i].revents = others[i].fd < 0 && pFds[i].fd >= 0 ? short(pFds[i].events & POLLIN) : others[i].revents;
    if (pFds[i].revents != 0) ++total;
  }
  return total;
}

int CFakeV4l2Driver::OpenNodes() {
  std::lock_guard<std::mutex> lock(m_lock);
  // The accessors below take the lock, so a test can read them while another thread calls the
  // driver.
  return int(m_nodes.size());
}

int CFakeV4l2Driver::Mappings() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_mappings;
}

bool CFakeV4l2Driver::Streaming() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bStreaming;
}

uint32_t CFakeV4l2Driver::StreamingCode() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_streamingCode;
}

int CFakeV4l2Driver::Input() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_input;
}

int32_t CFakeV4l2Driver::ControlValue(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const Control& control : m_controls) {
    if (control.query.id == id) return control.value;
  }
  // INT32_MIN marks an id the camera has no control for.
  return INT32_MIN;
}

int CFakeV4l2Driver::FramesOfInput(int input) {
  std::lock_guard<std::mutex> lock(m_lock);
  // input must be 0 or 1.
  return m_framesOfInput[input];
}

int CFakeV4l2Driver::MenuQueries() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_menuQueries;
}
