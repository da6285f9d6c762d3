// Free space of the file system that holds a folder.
#pragma once

#include <qlwin/types.h>

struct ULARGE_INTEGER {
  ULONGLONG QuadPart;
};

// The bytes free to the calling user, the size and the bytes free in all on the file
// system of the folder (a path written with '\' or '/'); each out pointer may be NULL.
// FALSE, with the last error set, when the folder cannot be queried.
BOOL GetDiskFreeSpaceEx(LPCSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                        ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes);
