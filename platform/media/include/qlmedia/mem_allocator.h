// The memory allocator: a fixed pool of samples over one block of memory, allocated at
// Commit. GetBuffer waits for a free sample; Decommit wakes the waiters, and the memory
// goes once every sample handed out has come back.
#pragma once

#include <qlmedia/media_interfaces.h>
#include <qlmedia/media_sample.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class CMemAllocator : public CComUnknown, public IMemAllocator {
 public:
  CMemAllocator(LPUNKNOWN pUnk, HRESULT* phr);
  ~CMemAllocator() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                    DWORD dwFlags) override;
  HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;

 private:
  void FreeLocked();

  std::mutex m_lock;
  std::condition_variable m_freed;
  ALLOCATOR_PROPERTIES m_props{};
  bool m_bCommitted = false;
  std::unique_ptr<BYTE[]> m_pMemory;
  std::vector<std::unique_ptr<CMediaSample>> m_samples;
  std::vector<CMediaSample*> m_free;
};
