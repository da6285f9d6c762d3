/*
 * Builds the two ends of a test graph around a filter under test. CTestSource's output pin offers
 * a fixed list of media types in order and accepts only those. It sizes its allocator from the
 * counts given to Create and can announce that allocator again as read-only. Push runs on the
 * caller's thread, filling a delivery buffer and handing it downstream. CTestSink's input pin
 * takes one major type or any, and records each sample's bytes, its pointer and each end of stream
 * under a mutex that its accessors also take, so a test thread can read while another thread
 * streams.
 */
#include "test_filters.h"

#include <qlmedia/media_errors.h>
#include <qlmedia/video_info.h>

#include <cstring>

// Example: 8 x 4 gives biSizeImage 8 * 4 * 3 = 96, and so does 8 x -4, because the size uses the
// absolute height while biHeight keeps the sign.
CMediaType MakeRgb24Type(LONG width, LONG height) {
  CMediaType mt(MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* pvih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  pvih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pvih->bmiHeader.biWidth = width;
  pvih->bmiHeader.biHeight = height;
  pvih->bmiHeader.biPlanes = 1;
  pvih->bmiHeader.biBitCount = 24;
  pvih->bmiHeader.biCompression = BI_RGB;
  const LONG absHeight = height < 0 ? -height : height;
  pvih->bmiHeader.biSizeImage = DWORD(width * absHeight * 3);
  mt.SetSampleSize(pvih->bmiHeader.biSizeImage);
  return mt;
}

class CTestSource::COutputPin : public CBaseOutputPin {
 public:
  COutputPin(CTestSource* pSource, HRESULT* phr)
      : CBaseOutputPin(pSource, &pSource->m_csFilter, phr, u"Output"), m_pSource(pSource) {}

  // Accepts only a type equal to one in m_types and returns S_FALSE for anything else, so a
  // connection can only use a listed type.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    for (const CMediaType& mt : m_pSource->m_types) {
      if (mt == *pmt) return S_OK;
    }
    return S_FALSE;
  }
  // Enumerates m_types in the order given to Create; any position outside the list reports
  // VFW_S_NO_MORE_ITEMS, which ends the enumeration.
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition < 0 || size_t(iPosition) >= m_pSource->m_types.size()) return VFW_S_NO_MORE_ITEMS;
    *pmt = m_pSource->m_types[size_t(iPosition)];
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    pRequest->cBuffers = m_pSource->m_cBuffers;
    pRequest->cbBuffer = m_pSource->m_cbBuffer;
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(pRequest, &actual);
  }
  // Once the base pin has picked and announced an allocator, a read-only source announces it again
  // with the read-only flag set, so the downstream pin treats these samples as ones it must not
  // write to.
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override {
    const HRESULT hr = CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
    if (SUCCEEDED(hr) && m_pSource->m_bReadOnly) return pPin->NotifyAllocator(*ppAlloc, TRUE);
    return hr;
  }

 private:
  CTestSource* const m_pSource;
};

CTestSource* CTestSource::Create(std::vector<CMediaType> types, LONG cbBuffer, LONG cBuffers) {
  return new CTestSource(std::move(types), cbBuffer, cBuffers);
}

CTestSource::CTestSource(std::vector<CMediaType> types, LONG cbBuffer, LONG cBuffers)
    : CBaseFilter(nullptr, GUID_NULL), m_types(std::move(types)), m_cbBuffer(cbBuffer), m_cBuffers(cBuffers) {
  HRESULT hr = S_OK;
  m_pOutput = std::make_unique<COutputPin>(this, &hr);
}

CTestSource::~CTestSource() = default;

CBasePin* CTestSource::GetPin(int n) { return n == 0 ? m_pOutput.get() : nullptr; }

IPin* CTestSource::Output() { return m_pOutput.get(); }

// cbData is expected to be at most the cbBuffer given to Create, the size each delivery buffer is
// requested with.
HRESULT CTestSource::Push(const void* pData, LONG cbData, IMediaSample** ppSample) {
  IMediaSample* pSample = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pSample);
  if (FAILED(hr)) return hr;
  BYTE* pBuffer = nullptr;
  pSample->GetPointer(&pBuffer);
  std::memcpy(pBuffer, pData, size_t(cbData));
  pSample->SetActualDataLength(cbData);
  // Deliver's result is returned whether or not the sample is kept. With ppSample the caller
  // receives the delivery reference and must Release it; otherwise it is released here.
  hr = m_pOutput->Deliver(pSample);
  if (ppSample != nullptr) {
    *ppSample = pSample;
  } else {
    pSample->Release();
  }
  return hr;
}

HRESULT CTestSource::PushEndOfStream() { return m_pOutput->DeliverEndOfStream(); }

class CTestSink::CInputPin : public CBaseInputPin {
 public:
  CInputPin(CTestSink* pSink, const GUID& majortype, HRESULT* phr)
      : CBaseInputPin(pSink, &pSink->m_csFilter, phr, u"Input"), m_pSink(pSink), m_majortype(majortype) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return IsEqualGUID(m_majortype, GUID_NULL) || IsEqualGUID(m_majortype, *pmt->Type()) ? S_OK : S_FALSE;
  }
  // Only an S_OK from the base Receive records the sample; any other result, including S_FALSE,
  // goes straight back to the sender.
  HRESULT Receive(IMediaSample* pSample) override {
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    std::lock_guard<std::mutex> lock(m_pSink->m_lock);
    // The bytes are copied now, while the sample is in hand. The pointer is stored without a
    // reference, so it is only good for comparing against the sender's sample.
    m_pSink->m_frames.emplace_back(pData, pData + pSample->GetActualDataLength());
    m_pSink->m_samples.push_back(pSample);
    return S_OK;
  }
  HRESULT EndOfStream() override {
    const HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK) return hr;
    std::lock_guard<std::mutex> lock(m_pSink->m_lock);
    ++m_pSink->m_nEndOfStream;
    return S_OK;
  }

 private:
  CTestSink* const m_pSink;
  const GUID m_majortype;
};

CTestSink* CTestSink::Create(const GUID& majortype) { return new CTestSink(majortype); }

CTestSink::CTestSink(const GUID& majortype) : CBaseFilter(nullptr, GUID_NULL) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CInputPin>(this, majortype, &hr);
}

CTestSink::~CTestSink() = default;

CBasePin* CTestSink::GetPin(int n) { return n == 0 ? m_pInput.get() : nullptr; }

IPin* CTestSink::Input() { return m_pInput.get(); }

std::vector<std::vector<BYTE>> CTestSink::Frames() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_frames;
}

std::vector<BYTE> CTestSink::LastFrame() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_frames.empty() ? std::vector<BYTE>{} : m_frames.back();
}

std::vector<IMediaSample*> CTestSink::Samples() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_samples;
}

int CTestSink::EndOfStreamCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_nEndOfStream;
}

// Returns the first pin whose direction matches, or an empty pointer when enumeration fails or no
// pin matches.
CComPtr<IPin> PinOf(IBaseFilter* pFilter, PIN_DIRECTION wanted) {
  CComPtr<IEnumPins> pins;
  if (FAILED(pFilter->EnumPins(&pins))) return CComPtr<IPin>();
  IPin* next = nullptr;
  while (pins->Next(1, &next, nullptr) == S_OK) {
    CComPtr<IPin> pin(next);
    // Next hands out a reference, which is released here once pin holds the pointer.
    next->Release();
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return pin;
  }
  return CComPtr<IPin>();
}
