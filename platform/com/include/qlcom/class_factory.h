// IClassFactory: makes the objects of one class.
#pragma once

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
