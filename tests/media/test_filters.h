// Test filters of the media graph: a push source whose streaming thread is the test's
// own, and a sink that keeps what it receives.
#pragma once

#include <qlcom/com_ptr.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/output_pin.h>

#include <memory>
#include <mutex>
#include <vector>

// An RGB24 video type of width x height, bottom-up unless height is negative.
CMediaType MakeRgb24Type(LONG width, LONG height);

// The first pin of the filter with that direction; NULL when it has none.
CComPtr<IPin> PinOf(IBaseFilter* pFilter, PIN_DIRECTION wanted);

class CTestSource : public CBaseFilter {
 public:
  // The source offers these types, in order; buffers are cbBuffer bytes.
  static CTestSource* Create(std::vector<CMediaType> types, LONG cbBuffer, LONG cBuffers = 2);

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  IPin* Output();

  // Hands out the allocator as read-only, as a source whose samples others share.
  void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
  // Copies the bytes into a new sample and delivers it downstream; the caller's thread
  // is the streaming thread. pSample, when given, receives the delivered sample.
  HRESULT Push(const void* pData, LONG cbData, IMediaSample** ppSample = nullptr);
  HRESULT PushEndOfStream();

 private:
  class COutputPin;
  CTestSource(std::vector<CMediaType> types, LONG cbBuffer, LONG cBuffers);
  ~CTestSource() override;

  std::vector<CMediaType> m_types;
  const LONG m_cbBuffer;
  const LONG m_cBuffers;
  bool m_bReadOnly = false;
  std::unique_ptr<COutputPin> m_pOutput;
};

class CTestSink : public CBaseFilter {
 public:
  // The sink takes every type of the given major type (any with GUID_NULL).
  static CTestSink* Create(const GUID& majortype = GUID_NULL);

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  IPin* Input();

  std::vector<std::vector<BYTE>> Frames();
  // The bytes of the last sample received; empty before the first.
  std::vector<BYTE> LastFrame();
  // The sample objects received, in order (for identity checks only).
  std::vector<IMediaSample*> Samples();
  int EndOfStreamCount();

 private:
  class CInputPin;
  explicit CTestSink(const GUID& majortype);
  ~CTestSink() override;

  std::mutex m_lock;
  std::vector<std::vector<BYTE>> m_frames;
  std::vector<IMediaSample*> m_samples;
  int m_nEndOfStream = 0;
  std::unique_ptr<CInputPin> m_pInput;
};

// Holds one reference to a filter made by Create and disconnects and releases it at the
// end of the scope, so that connected filters do not keep each other alive.
template <class T>
class FilterRef {
 public:
  explicit FilterRef(T* p) : m_p(p) { m_p->AddRef(); }
  FilterRef(const FilterRef&) = delete;
  FilterRef& operator=(const FilterRef&) = delete;
  ~FilterRef() {
    m_p->Stop();
    for (int i = 0; i < m_p->GetPinCount(); ++i) {
      IPin* pPeer = nullptr;
      if (SUCCEEDED(m_p->GetPin(i)->ConnectedTo(&pPeer))) {
        PIN_INFO info{};
        if (SUCCEEDED(pPeer->QueryPinInfo(&info))) {
          info.pFilter->Stop();
          info.pFilter->Release();
        }
        pPeer->Disconnect();
        pPeer->Release();
      }
      m_p->GetPin(i)->Disconnect();
    }
    m_p->Release();
  }
  T* operator->() const { return m_p; }
  T* get() const { return m_p; }

 private:
  T* m_p;
};
