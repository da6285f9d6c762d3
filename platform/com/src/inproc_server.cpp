/*
 * Finds the class factory of a registered in-process server. The default value of the
 * InprocServer32 key under the class's CLSID key gives a library path. The library is loaded once
 * per path and kept, and its exported DllGetClassObject is called with the caller's class and
 * interface. Each earlier step fails with its own HRESULT, so only the last result comes from the
 * server.
 */
#include "inproc_server.h"

#include "qlcom/com.h"
#include "qlwin/guid.h"
#include "qlwin/library.h"
#include "qlwin/registry.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// The library path registered for the class; empty when there is none.
std::string RegisteredServerPath(REFCLSID rclsid) {
  char clsid[GUID_STRING_LENGTH + 1];
  StringFromGUID2(rclsid, clsid, sizeof clsid);
  const std::string subKey = std::string("CLSID\\") + clsid + "\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string();
  DWORD type = REG_NONE;
  DWORD size = 0;
  std::string path;
  // The first query only learns type and size. Only REG_SZ counts, so a value of any other type
  // gives an empty path and the class reads as unregistered.
  if (RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<BYTE> data(size);
    if (RegQueryValueEx(key, nullptr, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      path.assign(reinterpret_cast<const char*>(data.data()), size);
      // The stored size counts the terminating NUL, so the path is cut at the first NUL: "a.dll"
      // stored as 6 bytes becomes a 5-character string.
      path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    }
  }
  RegCloseKey(key);
  return path;
}

// Server libraries stay loaded for the life of the process: objects and factories
// they handed out may be held anywhere.
HMODULE LoadServer(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, HMODULE> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = loaded.find(path);
  if (found != loaded.end()) return found->second;
  HMODULE module = LoadLibrary(path.c_str());
  // A failed load is not remembered, so the next request for the same path tries again.
  if (module) loaded.emplace(path, module);
  return module;
}

}  // namespace

HRESULT GetInprocServerClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  const std::string path = RegisteredServerPath(rclsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  HMODULE module = LoadServer(path);
  if (!module) return CO_E_DLLNOTFOUND;
  const auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  return getClassObject(rclsid, riid, ppv);
}
