#include "machine_key.h"

#include "private_folder.h"
#include "qlwin/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;

std::string KeyFilePath() { return MachineDataFolder() + "/machine.key"; }

DWORD ErrorFromErrno(int error, DWORD otherwise) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    default: return otherwise;
  }
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// As ssh does with its keys: a key file that another user owns, or that group or others
// may read or change, is not trusted.
bool IsTrusted(const struct stat& info) { return info.st_uid == geteuid() && (info.st_mode & 077) == 0; }

DWORD ReadKey(const std::string& path, unsigned char* key) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return ErrorFromErrno(errno, ERROR_CANTREAD);
  struct stat info;
  const DWORD refused = fstat(fd, &info) != 0 ? ERROR_CANTREAD : !IsTrusted(info) ? ERROR_ACCESS_DENIED : 0;
  if (refused != 0) {
    close(fd);
    return refused;
  }
  size_t got = 0;
  if (S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(kKeySize)) {
    while (got < kKeySize) {
      const ssize_t n = read(fd, key + got, kKeySize - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
  return got == kKeySize ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// Writes a new key to a file of its own and links it in under the key's name, which
// fails when another process got there first: then both use the other's key. The file
// never holds part of a key.
DWORD CreateKey(const std::string& path) {
  MakeParentFolders(path);
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return ErrorFromErrno(errno, ERROR_CANTWRITE);
  unsigned char key[kKeySize];
  randombytes_buf(key, sizeof key);
  const bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, key, sizeof key) && fsync(fd) == 0;
  sodium_memzero(key, sizeof key);
  close(fd);
  DWORD error = written ? ERROR_SUCCESS : ERROR_CANTWRITE;
  if (written && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    error = ErrorFromErrno(errno, ERROR_CANTWRITE);
  }
  unlink(temporary.c_str());
  return error;
}

}  // namespace

DWORD GetMachineKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
  static const int sodiumReady = sodium_init();
  if (sodiumReady < 0) return ERROR_NOT_SUPPORTED;
  const std::string path = KeyFilePath();
  DWORD error = ReadKey(path, key);
  if (error != ERROR_FILE_NOT_FOUND) return error;
  error = CreateKey(path);
  return error == ERROR_SUCCESS ? ReadKey(path, key) : error;
}
