// ISpecifyPropertyPages: an object names the property pages that show its settings.
#pragma once

#include <qlcom/unknown.h>

// A counted array of identifiers in task memory; the receiver frees pElems with CoTaskMemFree.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

inline constexpr IID IID_ISpecifyPropertyPages = {
    0x42502f32, 0xa7db, 0x42ac, {0x92, 0x1d, 0xdb, 0xc6, 0x98, 0x1b, 0xad, 0xb1}};

struct ISpecifyPropertyPages : public IUnknown {
  virtual HRESULT GetPages(CAUUID* pPages) = 0;
};
