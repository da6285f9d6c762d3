#include "qlwin/library.h"

#include "qlwin/error.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool EndsWithDll(const std::string& name) {
  static const char kDll[] = ".dll";
  const size_t n = sizeof kDll - 1;
  if (name.size() <= n) return false;
  return std::equal(name.end() - static_cast<std::ptrdiff_t>(n), name.end(), kDll,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The absolute form of a path that may be relative; the path itself when it cannot be
// resolved.
std::string AbsolutePath(const char* path) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved)) return resolved;
  return path;
}

// The folder of the platform libraries, where the program's own libraries are installed
// beside them; empty when it cannot be found.
std::string PlatformFolder() {
  char path[PATH_MAX];
  if (!GetModuleFileName(GetCurrentModule(), path, sizeof path)) return std::string();
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::string MapLibraryFileName(const std::string& name) {
  if (!EndsWithDll(name)) return name;
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string stem = name.substr(start, name.size() - 4 - start);
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.substr(0, start) + "lib" + stem + ".so";
}

HMODULE LoadLibrary(LPCSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string file = MapLibraryFileName(lpLibFileName);
  HMODULE module = nullptr;
  if (file.find('/') == std::string::npos) {
    // Looked up here rather than left to dlopen, whose search depends on which module
    // calls it (a sanitizer runtime may stand in between).
    const std::string beside = PlatformFolder() + "/" + file;
    if (access(beside.c_str(), F_OK) == 0) module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!module) module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibrary(lpLibFileName); }

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!hModule || !lpProcName) {
    SetLastError(hModule ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(hModule, lpProcName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // POSIX guarantees that object and function pointers from dlsym convert.
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hModule) {
  if (!hModule || dlclose(hModule) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path;
  if (hModule) {
    link_map* map = nullptr;
    if (dlinfo(hModule, RTLD_DI_LINKMAP, &map) != 0 || !map) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The program's own entry has an empty name.
    path = (map->l_name && *map->l_name) ? AbsolutePath(map->l_name) : ProgramPath();
  } else {
    path = ProgramPath();
  }
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  return GetModuleFileName(hModule, lpFilename, nSize);
}

BOOL GetModuleHandleEx(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) || !lpModuleName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Dl_info info;
  link_map* map = nullptr;
  if (!dladdr1(lpModuleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // RTLD_NOLOAD finds the loaded module and takes a reference, which is dropped again
  // when the caller asked for none: the module stays loaded, the address lives in it.
  const char* file = (map->l_name && *map->l_name) ? map->l_name : nullptr;
  HMODULE module = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(module);
  *phModule = module;
  return TRUE;
}
