// Dynamic libraries: loading by name or path, finding exported functions, and finding
// the file a loaded library (or the program) came from.
//
// A name with the Windows ending ".dll" (any letter case) stands for the Linux library
// of the same stem: "KESTRUM.DLL" is loaded as "libkestrum.so", "dir/X.dll" as
// "dir/libx.so". A name without a '/' is looked for first in the folder of the platform
// libraries (where the program and its own libraries are installed), then the way
// dlopen searches (LD_LIBRARY_PATH, the system folders); never in the current folder.
#pragma once

#include <qlwin/types.h>

#include <string>

using FARPROC = void (*)();

// Loads a library (or takes another reference to a loaded one); NULL on failure with
// ERROR_MOD_NOT_FOUND as the last error. All symbols are resolved at load time.
HMODULE LoadLibrary(LPCSTR lpLibFileName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);

// The exported function or object of that name; NULL with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// Drops one reference taken by LoadLibrary; the library is unloaded with the last one.
BOOL FreeLibrary(HMODULE hModule);

// The absolute path of the library's file, or of the program's when hModule is NULL.
// Returns the length copied without the NUL; when the buffer is too small the path is
// cut to nSize - 1 characters, nSize is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, lpModuleName is an address inside the
// module wanted (a function or variable of it). Without UNCHANGED_REFCOUNT the handle
// holds a reference that FreeLibrary drops. Only the FROM_ADDRESS form is supported.
BOOL GetModuleHandleEx(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

// The Linux file name that a library name stands for (see the top of this file).
std::string MapLibraryFileName(const std::string& name);

namespace {

// The library (or program) whose code calls this: the anchor has internal linkage, so
// every module that includes this header holds its own copy. No reference is taken.
inline HMODULE GetCurrentModule() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, &anchor,
                    &module);
  return module;
}

}  // namespace
