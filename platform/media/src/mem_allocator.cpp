/*
 * Implements a fixed pool of samples carved from one aligned block of memory. SetProperties fixes
 * the count, size, prefix and alignment while nothing is committed or out. Commit builds the pool;
 * GetBuffer blocks until a sample is free, and ReleaseBuffer returns it. Decommit wakes any
 * waiters and frees the pool either at once or when the last sample comes back. m_samples owns the
 * samples, m_free lists those not handed out, and one mutex guards both.
 */
#include <qlmedia/mem_allocator.h>

#include <qlmedia/media_errors.h>

#include <cstdint>
#include <new>

CMemAllocator::CMemAllocator(LPUNKNOWN pUnk, HRESULT* phr) : CComUnknown(pUnk) {
  if (phr != nullptr) *phr = S_OK;
}

CMemAllocator::~CMemAllocator() = default;

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Properties cannot change while samples are out, because their buffers live in the block that
  // FreeLocked would release.
  if (m_free.size() != m_samples.size()) return VFW_E_BUFFERS_OUTSTANDING;
  const LONG align = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
  // The alignment must be a power of two: 16 passes because 16 & 15 is 0, and 12 fails because 12
  // & 11 is 8.
  if (align < 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) return E_INVALIDARG;
  FreeLocked();
  m_props = *pRequest;
  m_props.cbAlign = align;
  *pActual = m_props;
  return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (pProps == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *pProps = m_props;
  return S_OK;
}

HRESULT CMemAllocator::Commit() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_bCommitted) return S_OK;
  if (m_props.cBuffers <= 0 || m_props.cbBuffer <= 0) return VFW_E_SIZENOTSET;
  // A pool decommitted while samples were out is still there: take it up again.
  if (m_samples.empty()) {
    const size_t align = size_t(m_props.cbAlign);
    // Each buffer's prefix and data are rounded up to the alignment; a prefix of 0, a cbBuffer of
    // 100 and an alignment of 16 give a stride of 112. The extra align bytes let the first buffer
    // move up to an aligned address.
    const size_t stride = (size_t(m_props.cbPrefix) + size_t(m_props.cbBuffer) + align - 1) / align * align;
    m_pMemory.reset(new (std::nothrow) BYTE[stride * size_t(m_props.cBuffers) + align]);
    if (!m_pMemory) return E_OUTOFMEMORY;
    const auto base = reinterpret_cast<std::uintptr_t>(m_pMemory.get());
    // With an alignment of 16 and base % 16 == 4, the pool starts 12 bytes in; an already aligned
    // base gives 0 through the outer modulo.
    BYTE* const first = m_pMemory.get() + ((align - base % align) % align);
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
      // The prefix sits in front of each buffer, so the sample's pointer is the address just after
      // it.
      BYTE* const buffer = first + stride * size_t(i) + size_t(m_props.cbPrefix);
      m_samples.push_back(std::make_unique<CMediaSample>(this, buffer, m_props.cbBuffer));
      m_free.push_back(m_samples.back().get());
    }
  }
  m_bCommitted = true;
  return S_OK;
}

HRESULT CMemAllocator::Decommit() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_bCommitted = false;
  if (m_free.size() == m_samples.size()) FreeLocked();
  // Every GetBuffer waiter is woken so that it returns VFW_E_NOT_COMMITTED instead of going on
  // waiting for a sample.
  m_freed.notify_all();
  return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (ppBuffer == nullptr) return E_POINTER;
  *ppBuffer = nullptr;
  CMediaSample* sample = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // There is no timeout: the caller waits until a sample comes back or the pool is decommitted.
    m_freed.wait(lock, [this] { return !m_bCommitted || !m_free.empty(); });
    if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
    sample = m_free.back();
    m_free.pop_back();
    sample->Reset();
  }
  // Each sample out keeps its allocator alive.
  AddRef();
  *ppBuffer = sample;
  return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  if (pBuffer == nullptr) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_free.push_back(static_cast<CMediaSample*>(pBuffer));
    // The last sample returned to a decommitted pool frees the whole pool, that sample included,
    // which is why CMediaSample::Release touches nothing after this call.
    if (!m_bCommitted && m_free.size() == m_samples.size()) FreeLocked();
    m_freed.notify_one();
  }
  // This drops the reference GetBuffer took for the sample, which may destroy the allocator, so it
  // comes after the lock is released.
  Release();
  return S_OK;
}

void CMemAllocator::FreeLocked() {
  m_free.clear();
  m_samples.clear();
  m_pMemory.reset();
}
