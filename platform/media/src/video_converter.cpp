#include <qlmedia/video_converter.h>

#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/frame_decoder.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/output_pin.h>

#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr LONG kOutputBuffers = 2;

LONG AbsHeight(const VIDEOINFOHEADER& vih) {
  return vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
}

class CVideoConverter final : public CBaseFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CVideoConverter(pUnkOuter), riid, ppv);
  }

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  // Returns once the frame being converted, if any, has left the filter.
  HRESULT Stop() override;

 private:
  class CInputPin;
  class COutputPin;

  explicit CVideoConverter(LPUNKNOWN pUnkOuter);
  ~CVideoConverter() override;

  HRESULT Receive(IMediaSample* pSample);
  HRESULT ConvertInto(IMediaSample* pSource, IMediaSample* pDest);

  std::mutex m_csReceive;  // held while a frame is converted and delivered
  CFrameDecoder m_decoder;
  std::unique_ptr<CInputPin> m_pInput;
  std::unique_ptr<COutputPin> m_pOutput;
};

class CVideoConverter::CInputPin final : public CBaseInputPin {
 public:
  CInputPin(CVideoConverter* pFilter, HRESULT* phr)
      : CBaseInputPin(pFilter, &pFilter->m_csFilter, phr, u"Input"), m_pConverter(pFilter) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    const VIDEOINFOHEADER* pvih = VideoInfoOf(*pmt);
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !CFrameDecoder::CanDecode(*pmt->Subtype()) || pvih == nullptr ||
        pvih->bmiHeader.biWidth <= 0 || pvih->bmiHeader.biHeight == 0) {
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT Receive(IMediaSample* pSample) override {
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    return m_pConverter->Receive(pSample);
  }
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CVideoConverter* const m_pConverter;
};

class CVideoConverter::COutputPin final : public CBaseOutputPin {
 public:
  COutputPin(CVideoConverter* pFilter, HRESULT* phr)
      : CBaseOutputPin(pFilter, &pFilter->m_csFilter, phr, u"Output"), m_pConverter(pFilter) {}

  // RGB24 of the input's size, bottom-up first.
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    const VIDEOINFOHEADER* pIn = InputInfo();
    if (pIn == nullptr || iPosition < 0 || iPosition > 1) return VFW_S_NO_MORE_ITEMS;
    *pmt = MakeVideoType(MEDIASUBTYPE_RGB24, pIn->bmiHeader.biWidth, AbsHeight(*pIn), pIn->AvgTimePerFrame,
                         iPosition == 1);
    return S_OK;
  }
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    const VIDEOINFOHEADER* pIn = InputInfo();
    const VIDEOINFOHEADER* pOut = VideoInfoOf(*pmt);
    if (pIn == nullptr) return VFW_E_NOT_CONNECTED;
    if (!IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) || !IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_RGB24) ||
        pOut == nullptr || pOut->bmiHeader.biBitCount != 24 || pOut->bmiHeader.biWidth != pIn->bmiHeader.biWidth ||
        AbsHeight(*pOut) != AbsHeight(*pIn)) {
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    const VIDEOINFOHEADER* pOut = VideoInfoOf(m_mt);
    if (pOut == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    pRequest->cBuffers = kOutputBuffers;
    pRequest->cbBuffer = DibRowBytes(pOut->bmiHeader.biWidth) * AbsHeight(*pOut);
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(pRequest, &actual);
  }

 private:
  const VIDEOINFOHEADER* InputInfo() const {
    return m_pConverter->m_pInput->IsConnected() ? VideoInfoOf(m_pConverter->m_pInput->CurrentMediaType()) : nullptr;
  }

  CVideoConverter* const m_pConverter;
};

HRESULT CVideoConverter::CInputPin::EndOfStream() {
  const HRESULT hr = CBaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  return m_pConverter->m_pOutput->IsConnected() ? m_pConverter->m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CVideoConverter::CInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pConverter->m_pOutput->IsConnected() ? m_pConverter->m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CVideoConverter::CInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  return m_pConverter->m_pOutput->IsConnected() ? m_pConverter->m_pOutput->DeliverEndFlush() : S_OK;
}

CVideoConverter::CVideoConverter(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, CLSID_VideoConverter) {
  HRESULT hr = S_OK;
  m_pInput = std::make_unique<CInputPin>(this, &hr);
  m_pOutput = std::make_unique<COutputPin>(this, &hr);
}

CVideoConverter::~CVideoConverter() = default;

CBasePin* CVideoConverter::GetPin(int n) {
  if (n == 0) return m_pInput.get();
  if (n == 1) return m_pOutput.get();
  return nullptr;
}

HRESULT CVideoConverter::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // Deactivating the pins first wakes a Receive that waits for an output buffer.
  const HRESULT hr = CBaseFilter::Stop();
  std::lock_guard<std::mutex> receive(m_csReceive);
  return hr;
}

HRESULT CVideoConverter::Receive(IMediaSample* pSample) {
  std::lock_guard<std::mutex> lock(m_csReceive);
  // A stop that came after the pin's own check has waited for this lock: honour it.
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (!m_pOutput->IsConnected()) return S_OK;
  IMediaSample* pOut = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut);
  if (FAILED(hr)) return hr;
  // A frame that cannot be decoded is dropped; the stream goes on.
  hr = ConvertInto(pSample, pOut);
  if (SUCCEEDED(hr)) hr = m_pOutput->Deliver(pOut);
  pOut->Release();
  return hr == E_INVALIDARG ? S_OK : hr;
}

HRESULT CVideoConverter::ConvertInto(IMediaSample* pSource, IMediaSample* pDest) {
  const CMediaType& mtIn = m_pInput->CurrentMediaType();
  const VIDEOINFOHEADER* pIn = VideoInfoOf(mtIn);
  const VIDEOINFOHEADER* pOut = VideoInfoOf(m_pOutput->CurrentMediaType());
  BYTE* pFrom = nullptr;
  BYTE* pTo = nullptr;
  pSource->GetPointer(&pFrom);
  pDest->GetPointer(&pTo);
  const LONG width = pIn->bmiHeader.biWidth;
  const LONG height = AbsHeight(*pIn);
  const LONG cbPicture = DibRowBytes(width) * height;
  if (pDest->GetSize() < cbPicture) return VFW_E_BUFFER_OVERFLOW;
  HRESULT hr = m_decoder.Decode(*mtIn.Subtype(), width, height, pFrom, pSource->GetActualDataLength(), pTo,
                                pOut->bmiHeader.biHeight < 0);
  if (FAILED(hr)) return hr;
  pDest->SetActualDataLength(cbPicture);
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  if (pSource->GetTime(&start, &end) == S_OK) pDest->SetTime(&start, &end);
  return S_OK;
}

const CBuiltinClass g_videoConverterClass(CLSID_VideoConverter, &CVideoConverter::CreateInstance);

}  // namespace
