// The transform filter: one input and one output pin of different types. Each sample
// that arrives is turned by Transform into a new sample from the output pin's allocator
// and delivered, on the upstream streaming thread and under the receive lock.
//
// The output pin connects only after the input: its types come from GetMediaType,
// which sees the input's type. StartStreaming runs as the filter leaves the stopped
// state, StopStreaming once it is stopped again and no sample is in flight.
#pragma once

#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/output_pin.h>

#include <memory>
#include <mutex>

class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(LPUNKNOWN pUnk, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  // Returns once the sample being transformed, if any, has left the filter.
  HRESULT Stop() override;

  // Overridables.
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  // The output types for the connected input, from position 0; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) = 0;
  // Fills pOut, which carries pIn's times already. S_FALSE drops the sample.
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();

  const CMediaType& InputType() const;
  const CMediaType& OutputType() const;

 protected:
  friend class CTransformInputPin;
  friend class CTransformOutputPin;

  HRESULT Receive(IMediaSample* pSample);

  std::mutex m_csReceive;  // held while a sample is transformed and delivered
  std::unique_ptr<CTransformInputPin> m_pInput;
  std::unique_ptr<CTransformOutputPin> m_pOutput;
};
