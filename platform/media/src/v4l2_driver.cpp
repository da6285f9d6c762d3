/*
 * Routes V4L2 device access through a process-wide driver pointer that defaults to a
 * libv4l2-backed implementation. CScopedV4l2Driver swaps another driver in and restores the
 * previous one when destroyed, so scopes must end in the reverse order of their creation.
 * DeviceNames returns every raw entry of /dev unfiltered, including "." and "..".
 */
#include <qlmedia/v4l2_driver.h>

#include <dirent.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <sys/mman.h>

#include <atomic>

namespace {

class CSystemV4l2Driver final : public CV4l2Driver {
 public:
  std::vector<std::string> DeviceNames() override {
    std::vector<std::string> names;
    DIR* pDir = opendir("/dev");
    if (pDir == nullptr) return names;
    while (const dirent* pEntry = readdir(pDir)) names.emplace_back(pEntry->d_name);
    closedir(pDir);
    return names;
  }
  int Open(const std::string& path) override { return v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); }
  int Close(int fd) override { return v4l2_close(fd); }
  int Ioctl(int fd, unsigned long request, void* pArg) override { return v4l2_ioctl(fd, request, pArg); }
  void* Map(size_t length, int fd, int64_t offset) override {
    return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  }
  int Unmap(void* pData, size_t length) override { return v4l2_munmap(pData, length); }
  int Poll(pollfd* pFds, nfds_t count, int timeout) override { return poll(pFds, count, timeout); }
};

CSystemV4l2Driver g_systemDriver;
std::atomic<CV4l2Driver*> g_pDriver{&g_systemDriver};

}  // namespace

CV4l2Driver& V4l2Driver() { return *g_pDriver.load(); }

// The driver is not owned: whatever is passed in must outlive this object, and V4l2Driver returns
// it until the destructor runs.
CScopedV4l2Driver::CScopedV4l2Driver(CV4l2Driver* pDriver) : m_pPrevious(g_pDriver.exchange(pDriver)) {}

CScopedV4l2Driver::~CScopedV4l2Driver() { g_pDriver.store(m_pPrevious); }
