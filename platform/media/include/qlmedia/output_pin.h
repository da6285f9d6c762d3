// The base of output pins: the connected input's transport, the allocator decided at
// connection (the input's own when it offers one, else a memory allocator), and the
// delivery of samples, end of stream and flushes downstream.
#pragma once

#include <qlmedia/base_pin.h>

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(CBaseFilter* pFilter, std::recursive_mutex* pLock, HRESULT* phr, LPCWSTR pName);
  ~CBaseOutputPin() override;

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // Output pins receive nothing from downstream.
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
  // Sets the buffer count and size on the allocator (SetProperties).
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) = 0;

  // A free sample of this pin's allocator; waits while all are in use.
  HRESULT GetDeliveryBuffer(IMediaSample** ppSample);
  HRESULT Deliver(IMediaSample* pSample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();

 protected:
  IMemInputPin* m_pInputPin = nullptr;    // the connected pin's transport, a reference
  IMemAllocator* m_pAllocator = nullptr;  // a reference
};
