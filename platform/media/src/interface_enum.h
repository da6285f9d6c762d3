// Snapshot enumerators of interface pointers: each item held with a reference.
#pragma once

#include <qlmedia/enumerators.h>

template <class I, const IID& kIid>
struct CInterfaceEnumTraits {
  using Out = I*;
  static constexpr const IID& iid = kIid;
  static void Hold(I* p) { p->AddRef(); }
  static void Drop(I* p) { p->Release(); }
  static HRESULT HandOut(I* p, I** pp) {
    Hold(p);
    *pp = p;
    return S_OK;
  }
};

template <class IEnum, class I, const IID& kIid>
using CInterfaceEnum = CSnapshotEnum<IEnum, I*, CInterfaceEnumTraits<I, kIid>>;
