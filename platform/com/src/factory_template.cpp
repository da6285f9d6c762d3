/*
 * Implements a server module's class factories: GetClassObject finds the template for an
 * identifier and makes a factory, whose CreateInstance calls the template's creation function.
 * Factories and their objects both add to the module's object count, LockServer moves its lock
 * count, and CanUnloadNow reports S_OK only when both are 0.
 */
#include "qlcom/factory_template.h"

#include "qlwin/library.h"

#include <new>

// The class factory of one template. It counts among the server's live objects, so
// that a client holding a factory keeps the server in use.
class CTemplateClassFactory final : public CComUnknown, public IClassFactory {
 public:
  CTemplateClassFactory(const CFactoryTemplate* pTemplate, CServerModule* pServer)
      : CComUnknown(nullptr), m_pTemplate(pTemplate), m_pServer(pServer) {
    CountInServer(&m_pServer->m_cObjects);
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IClassFactory)) return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CComUnknown* pObject = m_pTemplate->m_lpfnNew(pUnkOuter, &hr);
    // A NULL object with a success code still counts as out of memory.
    if (!pObject) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete pObject;
      return hr;
    }
    // Counted only once accepted; its destructor takes it off again, also when QueryNew deletes it
    // for lacking riid.
    pObject->CountInServer(&m_pServer->m_cObjects);
    return CComUnknown::QueryNew(pObject, riid, ppvObject);
  }

  STDMETHODIMP LockServer(BOOL fLock) override {
    if (fLock) {
      ++m_pServer->m_cLocks;
      return S_OK;
    }
    // An unlock without a lock would let the server go while another client holds one.
    LONG locks = m_pServer->m_cLocks.load();
    // On a lost race compare_exchange_weak reloads locks, so the loop retries with the current
    // count and stops without decrementing at 0.
    while (locks > 0 && !m_pServer->m_cLocks.compare_exchange_weak(locks, locks - 1)) {
    }
    return locks > 0 ? S_OK : E_UNEXPECTED;
  }

 private:
  const CFactoryTemplate* const m_pTemplate;
  CServerModule* const m_pServer;
};

HRESULT CServerModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (int i = 0; i < m_cTemplates; ++i) {
    if (m_pTemplates[i].IsClassID(rclsid)) {
      // Each call makes a new factory; the first template with the identifier wins.
      return CComUnknown::QueryNew(new (std::nothrow) CTemplateClassFactory(&m_pTemplates[i], this), riid, ppv);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CServerModule::CanUnloadNow() const { return m_cObjects == 0 && m_cLocks == 0 ? S_OK : S_FALSE; }

HMODULE CServerModule::GetModule() const {
  HMODULE module = nullptr;
  // Looked up by the address of this object, which lies in the holding library.
  GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                    reinterpret_cast<LPCSTR>(this), &module);
  return module;
}
