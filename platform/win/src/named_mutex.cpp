#include "qlwin/named_mutex.h"

#include "private_folder.h"
#include "qlwin/mailbox.h"
#include "qlwin/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The path with the folders of its links resolved, so that every way of naming one file
// gives the same text; a file not made yet is named in its resolved folder.
std::string AbsolutePathOf(std::string path) {
  if (path.empty()) return path;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
  }
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  const size_t slash = path.rfind('/');
  if (realpath(ParentFolder(path).c_str(), resolved) == nullptr) return path;
  const std::string folder = resolved;
  return (folder == "/" ? "" : folder) + path.substr(slash);
}

// FNV-1a: a file name of fixed length for a path of any length.
uint64_t HashOf(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Letters and digits of the name stand as they are, anything else as '_'.
std::string PlainName(const char* lpszName) {
  std::string name;
  for (const char* p = lpszName; *p != '\0'; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? c : '_';
  }
  return name;
}

}  // namespace

CNamedMutex::CNamedMutex(const char* lpszName) : m_strSettingsFile(AbsolutePathOf(GetRegistryFilePath())) {
  const std::string folder = GetMailboxFolder();
  if (folder.empty()) return;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(HashOf(std::string(lpszName) + '\n' + m_strSettingsFile)));
  const std::string file = folder + "/" + PlainName(lpszName) + "." + hash + ".lock";
  // Not inherited: a program this one starts must not hold the mutex after it.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    m_fd = fd;
    return;
  }
  m_bAlreadyExists = errno == EWOULDBLOCK ? TRUE : FALSE;
  close(fd);
}

CNamedMutex::~CNamedMutex() {
  if (m_fd >= 0) close(m_fd);
}
