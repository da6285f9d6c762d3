#include "builtin_class_table.h"

#include "qlcom/com_unknown.h"

#include <mutex>
#include <new>
#include <vector>

namespace {

struct BuiltinClass {
  CLSID clsid;
  LPFNCREATEINSTANCE pfnCreate;
};

// Filled while the platform libraries load, read by any thread afterwards.
class BuiltinClassTable {
 public:
  static BuiltinClassTable& Instance() {
    static BuiltinClassTable table;
    return table;
  }

  bool Add(REFCLSID rclsid, LPFNCREATEINSTANCE pfnCreate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (FindLocked(rclsid)) return false;
    m_classes.push_back({rclsid, pfnCreate});
    return true;
  }

  LPFNCREATEINSTANCE Find(REFCLSID rclsid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(rclsid);
  }

 private:
  LPFNCREATEINSTANCE FindLocked(REFCLSID rclsid) const {
    for (const BuiltinClass& entry : m_classes) {
      if (IsEqualCLSID(entry.clsid, rclsid)) return entry.pfnCreate;
    }
    return nullptr;
  }

  std::mutex m_mutex;
  std::vector<BuiltinClass> m_classes;
};

class CBuiltinClassFactory final : public CComUnknown, public IClassFactory {
 public:
  explicit CBuiltinClassFactory(LPFNCREATEINSTANCE pfnCreate) : CComUnknown(nullptr), m_pfnCreate(pfnCreate) {}

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IClassFactory)) return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return m_pfnCreate(pUnkOuter, riid, ppvObject);
  }

  // The platform libraries are never unloaded: nothing to lock.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  const LPFNCREATEINSTANCE m_pfnCreate;
};

}  // namespace

BOOL CoRegisterBuiltinClass(REFCLSID rclsid, LPFNCREATEINSTANCE pfnCreate) {
  if (!pfnCreate) return FALSE;
  return BuiltinClassTable::Instance().Add(rclsid, pfnCreate) ? TRUE : FALSE;
}

IClassFactory* FindBuiltinClassFactory(REFCLSID rclsid) {
  const LPFNCREATEINSTANCE pfnCreate = BuiltinClassTable::Instance().Find(rclsid);
  if (!pfnCreate) return nullptr;
  IClassFactory* factory = nullptr;
  CComUnknown::QueryNew(new (std::nothrow) CBuiltinClassFactory(pfnCreate), IID_IClassFactory,
                        reinterpret_cast<void**>(&factory));
  return factory;
}
