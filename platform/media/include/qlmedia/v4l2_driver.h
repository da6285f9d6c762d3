// The calls the V4L2 cameras make on device nodes: the boundary between our capture code
// and the kernel. The system's driver goes through libv4l2, which also converts the
// camera's own formats; a test puts a scripted driver in its place with CScopedV4l2Driver.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CV4l2Driver {
 public:
  virtual ~CV4l2Driver() = default;

  // The names of the entries of /dev.
  virtual std::vector<std::string> DeviceNames() = 0;
  // As open(2) with O_RDWR | O_NONBLOCK, close(2), ioctl(2), mmap(2) of a shared
  // read-write mapping, munmap(2) and poll(2): -1 (MAP_FAILED) and errno on failure.
  virtual int Open(const std::string& path) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* pArg) = 0;
  virtual void* Map(size_t length, int fd, int64_t offset) = 0;
  virtual int Unmap(void* pData, size_t length) = 0;
  virtual int Poll(pollfd* pFds, nfds_t count, int timeout) = 0;
};

// The driver cameras opened from now on use.
CV4l2Driver& V4l2Driver();

// Puts a driver in place of the system's for the life of the object. Cameras keep the
// driver they were opened with, so the object must outlive them.
class CScopedV4l2Driver {
 public:
  explicit CScopedV4l2Driver(CV4l2Driver* pDriver);
  CScopedV4l2Driver(const CScopedV4l2Driver&) = delete;
  CScopedV4l2Driver& operator=(const CScopedV4l2Driver&) = delete;
  ~CScopedV4l2Driver();

 private:
  CV4l2Driver* const m_pPrevious;
};
