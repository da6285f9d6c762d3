// A media sample: one buffer of an allocator's pool with its valid length and time
// stamps. Its reference count starts at 1 when the allocator hands it out; the last
// Release gives it back to the allocator.
#pragma once

#include <qlmedia/media_interfaces.h>

#include <atomic>

class CMediaSample : public IMediaSample {
 public:
  CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer);
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;
  virtual ~CMediaSample() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetPointer(BYTE** ppBuffer) override;
  LONG GetSize() override;
  HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  LONG GetActualDataLength() override;
  HRESULT SetActualDataLength(LONG lLen) override;

  // Called by the allocator as it hands the sample out: one reference, the whole
  // buffer valid, no time stamps.
  void Reset();

 private:
  IMemAllocator* const m_pAllocator;
  BYTE* const m_pBuffer;
  const LONG m_cbBuffer;
  LONG m_lActual;
  bool m_bTimeValid = false;
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_End = 0;
  std::atomic<ULONG> m_cRef{0};
};
