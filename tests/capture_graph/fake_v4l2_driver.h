// A scripted V4L2 driver that plays a USB camera for the real V4L2 backend: /dev/video0
// captures, /dev/video1 is a metadata node without capture. The camera has two video
// inputs (a camera and S-Video, refused while streaming as many drivers do), YUYV at
// three sizes with padded rows, MJPG over a range of sizes, and controls: brightness,
// horizontal flip, power-line frequency, a disabled one and, when scripted, a menu whose
// range has no end. YUYV frames are flat grey, a shade for each input; MJPG frames are
// real JPEGs. The script adds the faults a real driver shows.
#pragma once

#include <qlmedia/v4l2_driver.h>

#include <linux/videodev2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

struct FakeV4l2Script {
  std::set<uint32_t> refusedCodes;  // VIDIOC_S_FMT fails with EBUSY for these pixel formats
  uint32_t errorEvery = 0;          // every n-th frame dequeued carries V4L2_BUF_FLAG_ERROR
  bool bEndlessMenu = false;        // a menu control whose maximum is INT32_MAX
};

// The luma of the frames of each input, and of a frame flagged as damaged.
constexpr uint8_t kFakeInputLuma[2] = {0x50, 0xA0};
constexpr uint8_t kFakeDamagedLuma = 0xFF;
constexpr uint32_t kFakeEndlessMenuId = V4L2_CID_COLORFX;
constexpr int kFakeMenuQueryLimit = 1 << 16;

class CFakeV4l2Driver final : public CV4l2Driver {
 public:
  explicit CFakeV4l2Driver(FakeV4l2Script script = {});
  ~CFakeV4l2Driver() override;

  std::vector<std::string> DeviceNames() override;
  int Open(const std::string& path) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* pArg) override;
  void* Map(size_t length, int fd, int64_t offset) override;
  int Unmap(void* pData, size_t length) override;
  int Poll(pollfd* pFds, nfds_t count, int timeout) override;

  // What the camera saw.
  int OpenNodes();
  int Mappings();
  bool Streaming();
  uint32_t StreamingCode();  // the pixel format of the last stream started
  int Input();
  int32_t ControlValue(uint32_t id);
  int FramesOfInput(int input);
  int MenuQueries();

 private:
  struct Control {
    v4l2_queryctrl query;
    int32_t value;
  };
  struct Node {
    bool bCapture;
  };

  int IoctlLocked(Node& node, unsigned long request, void* pArg);
  void FillFrame(std::vector<uint8_t>* pData, uint32_t* pUsed, bool bDamaged);

  const FakeV4l2Script m_script;
  std::mutex m_lock;
  std::map<int, Node> m_nodes;  // by file descriptor, an eventfd of ours
  std::vector<Control> m_controls;
  v4l2_pix_format m_pix{};
  int m_input = 0;
  bool m_bStreaming = false;
  uint32_t m_streamingCode = 0;
  std::vector<std::vector<uint8_t>> m_buffers;
  std::vector<bool> m_queued;
  int m_mappings = 0;
  uint32_t m_sequence = 0;
  int m_framesOfInput[2] = {0, 0};
  int m_menuQueries = 0;
  std::vector<uint8_t> m_jpeg;  // the MJPG frame of the size below, made once
  uint32_t m_jpegWidth = 0;
  uint32_t m_jpegHeight = 0;
};
