/*
 * Implements the reference count, the inner IUnknown and the server counting behind every
 * CComUnknown; a new object starts at count 0.
 */
#include "qlcom/com_unknown.h"

CComUnknown::CComUnknown(IUnknown* pUnkOuter)
    : m_innerUnknown(this), m_pUnkOwner(pUnkOuter ? pUnkOuter : &m_innerUnknown) {}

CComUnknown::~CComUnknown() {
  if (m_pServerObjects) --*m_pServerObjects;
}

void CComUnknown::CountInServer(std::atomic<LONG>* pServerObjects) {
  // Only the first non-NULL counter is taken, so the destructor subtracts exactly once.
  if (m_pServerObjects || !pServerObjects) return;
  m_pServerObjects = pServerObjects;
  ++*m_pServerObjects;
}

STDMETHODIMP CComUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown)) return GetInterface(&m_innerUnknown, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CComUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CComUnknown::NonDelegatingRelease() {
  const LONG count = --m_cRef;
  if (count == 0) {
    // A destructor that hands itself out and releases again must not come back here.
    m_cRef = 1;
    delete this;
  }
  // The count after the decrement is returned, 0 when the object was deleted.
  return static_cast<ULONG>(count);
}

HRESULT CComUnknown::QueryNew(CComUnknown* pNew, REFIID riid, void** ppv) {
  if (!ppv) {
    delete pNew;
    return E_POINTER;
  }
  *ppv = nullptr;
  if (!pNew) return E_OUTOFMEMORY;
  // Count 0 becomes 1, a successful query makes it 2 and the release leaves 1 for the caller; a
  // failed query drops back to 0 and deletes the object.
  pNew->NonDelegatingAddRef();
  const HRESULT hr = pNew->NonDelegatingQueryInterface(riid, ppv);
  pNew->NonDelegatingRelease();
  return hr;
}
