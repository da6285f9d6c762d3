// A file system of the test's own over a folder: a small tmpfs that the test can fill,
// or the folder bound over itself read-only. It is mounted in a mount namespace of this
// process alone (as `unshare -m` makes), so that no other process sees it and it goes
// with the process. Mounting needs the superuser and a process of one thread; where the
// mount cannot be made, Mounted() is false and Why() says why, for the test to skip.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

class PrivateMount {
 public:
  enum Kind { kSmallFileSystem, kReadOnly };

  // kib: the size of a small file system.
  PrivateMount(const std::string& folder, Kind kind, unsigned kib = 256) : m_folder(folder) {
    m_why = OwnNamespace();
    if (!m_why.empty()) return;
    const int made = kind == kSmallFileSystem ? mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                                      ("size=" + std::to_string(kib) + "k,mode=0700").c_str())
                                              : mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr);
    if (made != 0) {
      m_why = std::string("mount: ") + std::strerror(errno);
      return;
    }
    m_mounted = true;
    if (kind == kReadOnly && mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      m_why = std::string("read-only remount: ") + std::strerror(errno);
    }
  }
  ~PrivateMount() {
    if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
  }
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  bool Mounted() const { return m_mounted && m_why.empty(); }
  const std::string& Why() const { return m_why; }

 private:
  // Empty once this process has a mount namespace of its own.
  static std::string OwnNamespace() {
    static const std::string why = [] {
      if (geteuid() != 0) return std::string("mounting a file system needs the superuser");
      if (unshare(CLONE_NEWNS) != 0) return std::string("unshare -m: ") + std::strerror(errno);
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
      return std::string();
    }();
    return why;
  }

  std::string m_folder;
  std::string m_why;
  bool m_mounted = false;
};

// Writes zeros into a new file in the folder until its file system is full; the bytes
// written.
inline size_t FillFileSystem(const std::string& folder) {
  const int fd = open((folder + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::vector<char> zeros(4096, 0);
  size_t total = 0;
  // A bound well past any small file system.
  for (int i = 0; i < 1 << 20; ++i) {
    const ssize_t n = write(fd, zeros.data(), zeros.size());
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  close(fd);
  return total;
}
