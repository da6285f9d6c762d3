// An in-process server for the object-creation tests: one class, registered under its
// own file path.
#include "test_plugin.h"

#include <qlcom/class_factory.h>
#include <qlcom/com.h>
#include <qlwin/guid.h>
#include <qlwin/library.h>
#include <qlwin/registry.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// Count of live CPluginObject instances; DllCanUnloadNow reports S_FALSE while it is above zero.
std::atomic<LONG> g_objects{0};

class CPluginObject final : public CComUnknown, public IPluginObject {
 public:
  CPluginObject(IUnknown* pUnkOuter) : CComUnknown(pUnkOuter) { ++g_objects; }
  ~CPluginObject() override { --g_objects; }

  static HRESULT Create(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CPluginObject(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPluginObject)) return GetInterface(static_cast<IPluginObject*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(int) Answer() override { return 42; }
};

std::string ClassKey() {
  // Room for the GUID text plus its terminating NUL.
  char clsid[GUID_STRING_LENGTH + 1];
  StringFromGUID2(CLSID_PluginObject, clsid, sizeof clsid);
  return std::string("CLSID\\") + clsid;
}

// The size passed is strlen, so the value is written without its terminating NUL.
LONG SetText(HKEY key, const char* name, const char* text) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text)));
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // *ppv is already null here, so this failure hands back no pointer.
  if (!IsEqualCLSID(rclsid, CLSID_PluginObject)) return CLASS_E_CLASSNOTAVAILABLE;
  return CComClassFactory::Create(&CPluginObject::Create, riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  char path[MAX_PATH];
  // The path of the module holding this code, so the registration names the file actually loaded;
  // a zero length means failure.
  if (!GetModuleFileName(GetCurrentModule(), path, sizeof path)) return E_FAIL;
  HKEY key = nullptr;
  const std::string server = ClassKey() + "\\InprocServer32";
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return SELFREG_E_CLASS;
  }
  // The unnamed default value holds the path; && skips the ThreadingModel write once the first
  // write fails.
  const bool written =
      SetText(key, nullptr, path) == ERROR_SUCCESS && SetText(key, "ThreadingModel", "Both") == ERROR_SUCCESS;
  // The key is closed whether or not both writes succeeded.
  RegCloseKey(key);
  return written ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
  const std::string classKey = ClassKey();
  // The subkey is removed before its parent, and both deletions are attempted before either result
  // decides the return value.
  const LONG server = RegDeleteKey(HKEY_CLASSES_ROOT, (classKey + "\\InprocServer32").c_str());
  const LONG cls = RegDeleteKey(HKEY_CLASSES_ROOT, classKey.c_str());
  return server == ERROR_SUCCESS && cls == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}
