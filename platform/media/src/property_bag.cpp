/*
 * Implements BSTR and VARIANT basics over CoTaskMemAlloc. A BSTR points just past a DWORD that
 * holds its length in bytes without the terminator. SysStringLen reads, and SysFreeString frees,
 * from kPrefix bytes before that pointer.
 */
#include <qlmedia/property_bag.h>

#include <qlcom/com.h>

#include <cstring>

namespace {

// A BSTR's length in bytes sits just before its first character.
constexpr size_t kPrefix = sizeof(DWORD);

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  size_t length = 0;
  while (psz[length] != 0) ++length;
  // For a 3-character string the block is kPrefix + 4 * sizeof(OLECHAR) bytes, and the prefix
  // holds 3 * sizeof(OLECHAR).
  auto* pBlock = static_cast<BYTE*>(CoTaskMemAlloc(kPrefix + (length + 1) * sizeof(OLECHAR)));
  if (pBlock == nullptr) return nullptr;
  const DWORD bytes = DWORD(length * sizeof(OLECHAR));
  std::memcpy(pBlock, &bytes, kPrefix);
  auto* bstr = reinterpret_cast<BSTR>(pBlock + kPrefix);
  std::memcpy(bstr, psz, (length + 1) * sizeof(OLECHAR));
  return bstr;
}

void SysFreeString(BSTR bstr) {
  if (bstr != nullptr) CoTaskMemFree(reinterpret_cast<BYTE*>(bstr) - kPrefix);
}

UINT SysStringLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  DWORD bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<BYTE*>(bstr) - kPrefix, kPrefix);
  return UINT(bytes / sizeof(OLECHAR));
}

void VariantInit(VARIANT* pvarg) {
  if (pvarg == nullptr) return;
  std::memset(pvarg, 0, sizeof(VARIANT));
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  // Only a BSTR owns memory here; other types are just zeroed.
  if (pvarg->vt == VT_BSTR) SysFreeString(pvarg->bstrVal);
  VariantInit(pvarg);
  return S_OK;
}
