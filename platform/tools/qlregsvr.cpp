// qlregsvr [-u] LIBRARY
// Registers an in-process server library by calling its DllRegisterServer, or with -u
// unregisters it by calling its DllUnregisterServer. The library is loaded by its
// absolute path, so that what it records of itself is the path of its file.
// Exit status: 0 done, 1 wrong use, 2 library not loadable, 3 entry point missing,
// 4 the entry point failed.
#include <qlcom/com.h>
#include <qlwin/library.h>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  bool unregister = false;
  const char* library = nullptr;
  if (argc == 2) {
    library = argv[1];
  } else if (argc == 3 && std::strcmp(argv[1], "-u") == 0) {
    unregister = true;
    library = argv[2];
  }
  if (!library || library[0] == '-') {
    std::fprintf(stderr, "usage: qlregsvr [-u] LIBRARY\n");
    return 1;
  }

  char path[PATH_MAX];
  if (!realpath(library, path)) {
    std::fprintf(stderr, "qlregsvr: %s: no such file\n", library);
    return 2;
  }
  HMODULE module = LoadLibrary(path);
  if (!module) {
    const char* reason = dlerror();
    std::fprintf(stderr, "qlregsvr: cannot load %s: %s\n", path, reason ? reason : "unknown error");
    return 2;
  }

  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const auto entry = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(module, entryName));
  if (!entry) {
    std::fprintf(stderr, "qlregsvr: %s has no %s\n", path, entryName);
    FreeLibrary(module);
    return 3;
  }
  const HRESULT hr = entry();
  FreeLibrary(module);
  if (FAILED(hr)) {
    std::fprintf(stderr, "qlregsvr: %s in %s failed: 0x%08X\n", entryName, path, static_cast<unsigned>(hr));
    return 4;
  }
  std::printf("qlregsvr: %s in %s succeeded\n", entryName, path);
  return 0;
}
