/*
 * Reports the free and total space of the file system holding a directory, in bytes, from statvfs
 * on the directory's Linux path.
 */
#include <qlwin/disk_space.h>

#include <qlwin/error.h>
#include <qlwin/path.h>

#include <sys/statvfs.h>

#include <cerrno>

BOOL GetDiskFreeSpaceEx(LPCSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                        ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes) {
  // An empty name is refused instead of being taken as the current directory.
  if (lpDirectoryName == nullptr || *lpDirectoryName == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct statvfs stats {};
  if (statvfs(ResolvePath(lpDirectoryName).c_str(), &stats) != 0) {
    // A missing path, or a path through a non-folder, counts as not found; every other statvfs
    // failure is reported as access denied.
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // f_bavail counts the blocks an unprivileged user may take, f_bfree those kept back too.
  const ULONGLONG blockSize = stats.f_frsize;
  // Each output is optional. Block counts are widened to 64 bits before they are multiplied by the
  // fragment size, so a large disk does not overflow.
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = ULONGLONG(stats.f_bavail) * blockSize;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = ULONGLONG(stats.f_blocks) * blockSize;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = ULONGLONG(stats.f_bfree) * blockSize;
  return TRUE;
}
