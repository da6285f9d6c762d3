// Paths written the Windows way, with backslashes, used on Linux.
#pragma once

#include <qlwin/types.h>

#include <string>

// The Linux path for a path written with '\' or '/' separators. A name that does not
// exist as written is matched without regard to letter case when exactly that one
// name differs only in case, as the original file system would find it.
std::string ResolvePath(const char* path);

// Makes a path absolute against the current directory, with '/' separators, and
// reports where its file-name part begins. Returns the length written without the
// terminating zero, or the buffer size needed (with it) when the buffer is too small,
// or 0 on failure.
DWORD GetFullPathName(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

// The current folder the process was started in, taken once as the platform library
// loads, before the program can change it; empty when it could not be told.
std::string GetStartFolder();
