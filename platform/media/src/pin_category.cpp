/*
 * Exposes a pin's category GUID, read-only, through the pin property set. Every method first
 * checks the set and the ID, with different error codes for an unknown set and an unknown ID. Set
 * then refuses even the category, Get copies m_category, and QuerySupported reports get-only
 * support.
 */
#include <qlmedia/pin_category.h>

#include <qlmedia/graph_errors.h>

namespace {

HRESULT CheckProperty(REFGUID guidPropSet, DWORD dwPropID) {
  if (!IsEqualGUID(guidPropSet, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
  return dwPropID == AMPROPERTY_PIN_CATEGORY ? S_OK : E_PROP_ID_UNSUPPORTED;
}

}  // namespace

HRESULT CPinCategoryProperty::Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID, DWORD) {
  const HRESULT hr = CheckProperty(guidPropSet, dwPropID);
  // Even the category ID fails here, since the property cannot be written.
  return FAILED(hr) ? hr : E_PROP_ID_UNSUPPORTED;
}

HRESULT CPinCategoryProperty::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData,
                                  DWORD cbPropData, DWORD* pcbReturned) {
  const HRESULT hr = CheckProperty(guidPropSet, dwPropID);
  if (FAILED(hr)) return hr;
  if (pPropData == nullptr) return E_POINTER;
  // A buffer smaller than one GUID is refused; pcbReturned is optional.
  if (cbPropData < sizeof(GUID)) return E_UNEXPECTED;
  *static_cast<GUID*>(pPropData) = m_category;
  if (pcbReturned != nullptr) *pcbReturned = sizeof(GUID);
  return S_OK;
}

HRESULT CPinCategoryProperty::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) {
  const HRESULT hr = CheckProperty(guidPropSet, dwPropID);
  if (FAILED(hr)) return hr;
  if (pTypeSupport == nullptr) return E_POINTER;
  *pTypeSupport = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}
