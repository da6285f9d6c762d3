// The in-place transform filter: one input and one output pin of the same media type.
// Each sample that arrives is changed in its own buffer by Transform and passed on, on
// the upstream streaming thread and under the receive lock.
//
// When the filter changes samples (bModifiesData) and the upstream allocator is
// read-only, every sample is first copied into a buffer of the output pin's allocator,
// so that samples others share are never written.
//
// The output pin connects only after the input: its one type is the input's. The input
// pin proposes no type; it takes what CheckInputType accepts (and, once the output is
// connected, what the downstream pin accepts too).
#pragma once

#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/output_pin.h>

#include <memory>
#include <mutex>

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CBaseInputPin {
 public:
  CTransInPlaceInputPin(CTransInPlaceFilter* pFilter, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CTransInPlaceFilter* const m_pTransformFilter;
};

class CTransInPlaceOutputPin : public CBaseOutputPin {
 public:
  CTransInPlaceOutputPin(CTransInPlaceFilter* pFilter, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

 private:
  CTransInPlaceFilter* const m_pTransformFilter;
};

class CTransInPlaceFilter : public CBaseFilter {
 public:
  CTransInPlaceFilter(LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr, bool bModifiesData = true);
  ~CTransInPlaceFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  // Returns once the sample being transformed, if any, has left the filter.
  HRESULT Stop() override;

  // Overridables.
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  // S_FALSE drops the sample; an error ends its delivery and is returned upstream.
  virtual HRESULT Transform(IMediaSample* pSample) = 0;
  virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);
  virtual HRESULT BreakConnect(PIN_DIRECTION dir);
  // Runs under the receive lock: Transform, then delivery downstream.
  virtual HRESULT Receive(IMediaSample* pSample);

 protected:
  friend class CTransInPlaceInputPin;
  friend class CTransInPlaceOutputPin;

  // Held while a sample is transformed and delivered.
  std::mutex m_csReceive;
  const bool m_bModifiesData;
  std::unique_ptr<CTransInPlaceInputPin> m_pInput;
  std::unique_ptr<CTransInPlaceOutputPin> m_pOutput;

 private:
  HRESULT CopySample(IMediaSample* pSource, IMediaSample** ppCopy);
};
