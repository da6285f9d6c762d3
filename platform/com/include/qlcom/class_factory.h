// IClassFactory: makes the objects of one class.
#pragma once

#include <qlcom/com_unknown.h>
#include <qlcom/unknown.h>

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : public IUnknown {
  // pUnkOuter: the controlling unknown when the new object is to be aggregated; riid must
  // then be IID_IUnknown.
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
  STDMETHOD(LockServer)(BOOL fLock) PURE;

 protected:
  ~IClassFactory() = default;
};

using LPCLASSFACTORY = IClassFactory*;

// Makes a new object of a class. With pUnkOuter (aggregation) riid is IID_IUnknown.
using LPFNCREATEINSTANCE = HRESULT (*)(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv);

// A class factory over a creation function. It refuses aggregation for any interface
// but IID_IUnknown before calling the function. LockServer only answers S_OK: loaded
// servers stay loaded for the life of the process.
class CComClassFactory final : public CComUnknown, public IClassFactory {
 public:
  explicit CComClassFactory(LPFNCREATEINSTANCE pfnCreate);

  // A new factory with one reference, handed out through riid.
  static HRESULT Create(LPFNCREATEINSTANCE pfnCreate, REFIID riid, LPVOID* ppv);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

 private:
  const LPFNCREATEINSTANCE m_pfnCreate;
};
