// Named values of an object, read as VARIANTs: the property bag of a device moniker,
// with the string and variant helpers it needs.
//
// A BSTR is a UTF-16 string in memory of its own, with its length in front; it is
// made with SysAllocString and freed with SysFreeString (VariantClear frees one held
// in a VARIANT).
#pragma once

#include <qlcom/unknown.h>

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

using VARTYPE = USHORT;
enum VARENUM : VARTYPE { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8 };

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BSTR bstrVal;
  };
};

// A copy of the NUL-terminated string; NULL for NULL or when memory runs out.
BSTR SysAllocString(const OLECHAR* psz);
void SysFreeString(BSTR bstr);
// Characters, without the terminating NUL; 0 for NULL.
UINT SysStringLen(BSTR bstr);

void VariantInit(VARIANT* pvarg);
// Frees what the variant holds and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* pvarg);

constexpr HRESULT DISP_E_TYPEMISMATCH = MAKE_HRESULT_FROM_BITS(0x80020005u);

struct IErrorLog;

inline constexpr IID IID_IPropertyBag = {0x3b7a6fae, 0x83fb, 0x4708, {0xa1, 0x78, 0x58, 0x74, 0x3b, 0x43, 0x90, 0x6d}};

struct IPropertyBag : public IUnknown {
  // Reads a value into pVar, which must be VT_EMPTY or of the value's own type
  // (DISP_E_TYPEMISMATCH otherwise); E_INVALIDARG for a name the bag does not hold.
  // The caller frees the result with VariantClear. pErrorLog is not used.
  virtual HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
};
