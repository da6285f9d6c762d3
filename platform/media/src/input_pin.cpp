/*
 * Provides the base input pin. It exposes IMemInputPin, holds one reference on the allocator
 * chosen for the connection, and checks incoming samples and end-of-stream against the connection,
 * the filter state and flushing. Receive and EndOfStream only report whether streaming may go on;
 * they deliver nothing themselves.
 */
#include <qlmedia/input_pin.h>

#include <qlmedia/base_filter.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/mem_allocator.h>

CBaseInputPin::CBaseInputPin(CBaseFilter* pFilter, std::recursive_mutex* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator != nullptr) m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  // The allocator is created on the first request. Its first AddRef is the pin's own reference,
  // released in BreakConnect or the destructor, and the second AddRef below is the caller's.
  if (m_pAllocator == nullptr) {
    HRESULT hr = S_OK;
    auto* pAllocator = new CMemAllocator(nullptr, &hr);
    pAllocator->AddRef();
    m_pAllocator = pAllocator;
  }
  m_pAllocator->AddRef();
  *ppAllocator = m_pAllocator;
  return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (pAllocator == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  // The new allocator is referenced before the old one is released, so notifying the same
  // allocator again never drops its count to zero in between.
  pAllocator->AddRef();
  if (m_pAllocator != nullptr) m_pAllocator->Release();
  m_pAllocator = pAllocator;
  m_bReadOnly = bReadOnly;
  return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // S_FALSE while flushing lets a caller drop the sample without treating it as an error.
  if (m_bFlushing) return S_FALSE;
  return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
  if (pSample == nullptr) return E_POINTER;
  return CheckStreaming();
}

HRESULT CBaseInputPin::EndOfStream() { return CheckStreaming(); }

HRESULT CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator != nullptr) {
    // The allocator is decommitted before it is released, so its pool is freed once any samples
    // still out come back.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  m_bReadOnly = FALSE;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // Leaving the active state ends any flush, so the next run does not start out flushing.
  m_bFlushing = false;
  return S_OK;
}
