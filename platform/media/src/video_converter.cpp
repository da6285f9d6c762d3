/*
 * A transform filter that decodes any video subtype CFrameDecoder accepts into 24-bit RGB of the
 * same width and height. It offers two output types, bottom-up and then top-down, and accepts only
 * RGB24 of matching size. It sizes two output buffers to one full picture each. Transform decodes
 * each sample, passing the output's orientation to the decoder, and skips frames that cannot be
 * decoded instead of ending the stream.
 */
#include <qlmedia/video_converter.h>

#include <qlcom/builtin_class.h>
#include <qlmedia/frame_decoder.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/transform_filter.h>

#include <new>

namespace {

constexpr LONG kOutputBuffers = 2;

// A negative biHeight marks a top-down image, so 480 and -480 both give 480.
LONG AbsHeight(const VIDEOINFOHEADER& vih) {
  return vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
}

class CVideoConverter final : public CTransformFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CVideoConverter(pUnkOuter), riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  // RGB24 of the input's size, bottom-up first.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

 private:
  explicit CVideoConverter(LPUNKNOWN pUnkOuter) : CTransformFilter(pUnkOuter, CLSID_VideoConverter) {}

  CFrameDecoder m_decoder;
};

HRESULT CVideoConverter::CheckInputType(const CMediaType* mtIn) {
  const VIDEOINFOHEADER* pvih = VideoInfoOf(*mtIn);
  // S_FALSE rejects the type without signalling an error. A non-positive width or zero height is
  // refused because the output size is derived from them.
  if (!IsEqualGUID(*mtIn->Type(), MEDIATYPE_Video) || !CFrameDecoder::CanDecode(*mtIn->Subtype()) || pvih == nullptr ||
      pvih->bmiHeader.biWidth <= 0 || pvih->bmiHeader.biHeight == 0) {
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CVideoConverter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  const VIDEOINFOHEADER* pIn = VideoInfoOf(InputType());
  // Position 0 gives the bottom-up type and 1 the top-down one. Position 2 and above end the list,
  // as does having no input type yet.
  if (pIn == nullptr || iPosition < 0 || iPosition > 1) return VFW_S_NO_MORE_ITEMS;
  *pMediaType =
      MakeVideoType(MEDIASUBTYPE_RGB24, pIn->bmiHeader.biWidth, AbsHeight(*pIn), pIn->AvgTimePerFrame, iPosition == 1);
  return S_OK;
}

HRESULT CVideoConverter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  const VIDEOINFOHEADER* pIn = VideoInfoOf(*mtIn);
  const VIDEOINFOHEADER* pOut = VideoInfoOf(*mtOut);
  if (pIn == nullptr) return VFW_E_NOT_CONNECTED;
  // Only absolute heights are compared, so input and output orientation may differ. The decoder is
  // told which one to produce.
  if (!IsEqualGUID(*mtOut->Type(), MEDIATYPE_Video) || !IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_RGB24) ||
      pOut == nullptr || pOut->bmiHeader.biBitCount != 24 || pOut->bmiHeader.biWidth != pIn->bmiHeader.biWidth ||
      AbsHeight(*pOut) != AbsHeight(*pIn)) {
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CVideoConverter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  const VIDEOINFOHEADER* pOut = VideoInfoOf(OutputType());
  if (pOut == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
  pRequest->cBuffers = kOutputBuffers;
  // One whole picture per buffer: the row bytes for the width times the absolute height.
  pRequest->cbBuffer = DibRowBytes(pOut->bmiHeader.biWidth) * AbsHeight(*pOut);
  ALLOCATOR_PROPERTIES actual{};
  return pAlloc->SetProperties(pRequest, &actual);
}

HRESULT CVideoConverter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  const CMediaType& mtIn = InputType();
  const VIDEOINFOHEADER* pvihIn = VideoInfoOf(mtIn);
  const VIDEOINFOHEADER* pvihOut = VideoInfoOf(OutputType());
  BYTE* pFrom = nullptr;
  BYTE* pTo = nullptr;
  pIn->GetPointer(&pFrom);
  pOut->GetPointer(&pTo);
  const LONG width = pvihIn->bmiHeader.biWidth;
  const LONG height = AbsHeight(*pvihIn);
  const LONG cbPicture = DibRowBytes(width) * height;
  // This is checked before decoding, so the decoder is never handed a sample smaller than one
  // picture.
  if (pOut->GetSize() < cbPicture) return VFW_E_BUFFER_OVERFLOW;
  // The last argument requests top-down output when the output biHeight is negative.
  const HRESULT hr = m_decoder.Decode(*mtIn.Subtype(), width, height, pFrom, pIn->GetActualDataLength(), pTo,
                                      pvihOut->bmiHeader.biHeight < 0);
  // A frame that cannot be decoded is dropped; the stream goes on.
  if (hr == E_INVALIDARG) return S_FALSE;
  if (FAILED(hr)) return hr;
  pOut->SetActualDataLength(cbPicture);
  return S_OK;
}

const CBuiltinClass g_videoConverterClass(CLSID_VideoConverter, &CVideoConverter::CreateInstance);

}  // namespace
