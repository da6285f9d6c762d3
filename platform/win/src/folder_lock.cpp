/*
 * Opens the folder as a descriptor and flocks it, retrying on signal interruptions; the
 * destructor's close releases the lock, and any errno is kept for Error.
 */
#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

FolderLock::FolderLock(const std::string& folder, Mode mode)
    : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (m_fd < 0) {
    m_error = errno;
    return;
  }
  int result;
  do {
    result = flock(m_fd, mode == kExclusive ? LOCK_EX : LOCK_SH);
  } while (result != 0 && errno == EINTR);
  if (result != 0) m_error = errno;
}

FolderLock::~FolderLock() {
  if (m_fd >= 0) close(m_fd);
}
