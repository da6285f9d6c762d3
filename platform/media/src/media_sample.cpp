/*
 * Implements a sample that wraps one buffer from its allocator's pool. When its last reference
 * goes, the sample returns itself to that allocator, which resets it before handing it out again.
 */
#include <qlmedia/media_sample.h>

#include <qlmedia/media_errors.h>

CMediaSample::CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer)
    : m_pAllocator(pAllocator), m_pBuffer(pBuffer), m_cbBuffer(cbBuffer), m_lActual(cbBuffer) {}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMediaSample)) {
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return ++m_cRef; }

ULONG CMediaSample::Release() {
  // The new count goes into a local first, so the value returned never has to be read from a
  // sample that may already be gone.
  const ULONG cRef = --m_cRef;
  // The allocator may free this sample as it takes it back: touch nothing after.
  if (cRef == 0) m_pAllocator->ReleaseBuffer(this);
  return cRef;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = m_pBuffer;
  return S_OK;
}

LONG CMediaSample::GetSize() { return m_cbBuffer; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
  if (!m_bTimeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = m_Start;
  *pTimeEnd = m_End;
  return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  // A null start clears the time, and a null end makes the sample a point in time, with the end
  // equal to the start.
  if (pTimeStart == nullptr) {
    m_bTimeValid = false;
    return S_OK;
  }
  m_bTimeValid = true;
  m_Start = *pTimeStart;
  m_End = pTimeEnd != nullptr ? *pTimeEnd : *pTimeStart;
  return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return m_lActual; }

HRESULT CMediaSample::SetActualDataLength(LONG lLen) {
  // For example, a 4096-byte buffer accepts lengths from 0 to 4096; 4097 or -1 fail and leave the
  // length unchanged.
  if (lLen < 0 || lLen > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = lLen;
  return S_OK;
}

void CMediaSample::Reset() {
  m_lActual = m_cbBuffer;
  m_bTimeValid = false;
  m_Start = m_End = 0;
  // The count goes back to one because the allocator hands the sample out holding exactly the
  // caller's reference.
  m_cRef = 1;
}
