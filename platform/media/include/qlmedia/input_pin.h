// The base of input pins: the transport side (IMemInputPin) with the allocator that the
// upstream pin decided on, and the checks every Receive makes first.
#pragma once

#include <qlmedia/base_pin.h>

#include <atomic>

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(CBaseFilter* pFilter, std::recursive_mutex* pLock, HRESULT* phr, LPCWSTR pName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Hands out the allocator in use, making a memory allocator when there is none.
  HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
  HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  // The base only checks that samples may flow now (CheckStreaming).
  HRESULT Receive(IMediaSample* pSample) override;

  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  HRESULT BreakConnect() override;
  HRESULT Inactive() override;

  // S_OK when a sample may be processed now; S_FALSE while flushing; an error when the
  // pin is not connected or the filter is stopped.
  HRESULT CheckStreaming();
  BOOL IsReadOnly() const { return m_bReadOnly; }
  BOOL IsFlushing() const { return m_bFlushing; }
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // holds a reference
  BOOL m_bReadOnly = FALSE;
  std::atomic<bool> m_bFlushing{false};
};
