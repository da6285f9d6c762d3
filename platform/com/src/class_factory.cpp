/*
 * Implements the factory over a creation function that CoGetClassObject hands out for built-in
 * classes; each factory lives until its last reference is released.
 */
#include "qlcom/class_factory.h"

#include <new>

CComClassFactory::CComClassFactory(LPFNCREATEINSTANCE pfnCreate) : CComUnknown(nullptr), m_pfnCreate(pfnCreate) {}

HRESULT CComClassFactory::Create(LPFNCREATEINSTANCE pfnCreate, REFIID riid, LPVOID* ppv) {
  // A failed allocation passes NULL, which QueryNew turns into E_OUTOFMEMORY.
  return QueryNew(new (std::nothrow) CComClassFactory(pfnCreate), riid, ppv);
}

STDMETHODIMP CComClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IClassFactory)) return GetInterface(static_cast<IClassFactory*>(this), ppv);
  return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CComClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  // The out-pointer is already NULL, so any refusal here leaves the caller holding nothing.
  if (pUnkOuter && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return m_pfnCreate(pUnkOuter, riid, ppvObject);
}

// The flag is ignored, and no lock is counted.
STDMETHODIMP CComClassFactory::LockServer(BOOL) { return S_OK; }
