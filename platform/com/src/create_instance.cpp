/*
 * Resolves a class identifier to a factory, from the built-in table first and in-process servers
 * after, and creates objects through that factory.
 */
#include "builtin_class_table.h"
#include "inproc_server.h"
#include "qlcom/com.h"

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The reserved argument is ignored; a context without an in-process bit is answered as an
  // unregistered class.
  if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  const LPFNCREATEINSTANCE pfnCreate = FindBuiltinClass(rclsid);
  // A built-in class shadows a registered server with the same identifier.
  if (pfnCreate) return CComClassFactory::Create(pfnCreate, riid, ppv);
  return GetInprocServerClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  // Released whether or not creation succeeded; hr is the factory's own result.
  factory->Release();
  return hr;
}
