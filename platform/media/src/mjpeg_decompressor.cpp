// The "MJPEG Decompressor": MJPG frames to bottom-up RGB24 pictures through the JPEG
// decoder.
#include <qlmedia/video_compressor.h>

#include <qlcom/builtin_class.h>
#include <qlmedia/frame_decoder.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/transform_filter.h>

#include <new>

namespace {

constexpr LONG kOutputBuffers = 2;

// Decodes each MJPG sample into one RGB24 picture of the same size through m_decoder. It refuses
// an output buffer that is too small and drops a frame the decoder rejects.
class CMjpegDecompressor final : public CTransformFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CMjpegDecompressor(pUnkOuter), riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType* mtIn) override {
    const VIDEOINFOHEADER* pvih = VideoInfoOf(*mtIn);
    // Only MJPG video with a positive width and height is accepted, so top-down input is refused.
    const bool bFits = IsEqualGUID(*mtIn->Type(), MEDIATYPE_Video) &&
                       IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_MJPG) && pvih != nullptr &&
                       pvih->bmiHeader.biWidth > 0 && pvih->bmiHeader.biHeight > 0;
    return bFits ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    const VIDEOINFOHEADER* pIn = VideoInfoOf(InputType());
    *pmt = MakeVideoType(MEDIASUBTYPE_RGB24, pIn->bmiHeader.biWidth, pIn->bmiHeader.biHeight, pIn->AvgTimePerFrame);
    return S_OK;
  }
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override {
    const VIDEOINFOHEADER* pIn = VideoInfoOf(*mtIn);
    const VIDEOINFOHEADER* pOut = VideoInfoOf(*mtOut);
    // The output must be 24-bit RGB24 with exactly the input's width and height.
    const bool bFits = pIn != nullptr && pOut != nullptr && IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_RGB24) &&
                       pOut->bmiHeader.biBitCount == 24 && pOut->bmiHeader.biWidth == pIn->bmiHeader.biWidth &&
                       pOut->bmiHeader.biHeight == pIn->bmiHeader.biHeight;
    return bFits ? S_OK : S_FALSE;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    const VIDEOINFOHEADER* pOut = VideoInfoOf(OutputType());
    pRequest->cBuffers = kOutputBuffers;
    // Every output buffer holds one padded RGB24 frame: DibRowBytes of the width times the number
    // of rows.
    pRequest->cbBuffer = DibRowBytes(pOut->bmiHeader.biWidth) * pOut->bmiHeader.biHeight;
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(pRequest, &actual);
  }
  // A damaged frame is dropped; the stream goes on.
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override {
    // Dimensions come from the output type, which CheckTransform tied to the input's.
    const VIDEOINFOHEADER* pvih = VideoInfoOf(OutputType());
    const LONG width = pvih->bmiHeader.biWidth;
    const LONG height = pvih->bmiHeader.biHeight;
    BYTE* pFrom = nullptr;
    BYTE* pTo = nullptr;
    pIn->GetPointer(&pFrom);
    pOut->GetPointer(&pTo);
    // The size check comes before decoding, so the decoder is never handed a buffer smaller than
    // the frame.
    if (pOut->GetSize() < DibRowBytes(width) * height) return VFW_E_BUFFER_OVERFLOW;
    if (FAILED(m_decoder.Decode(MEDIASUBTYPE_MJPG, width, height, pFrom, pIn->GetActualDataLength(), pTo, false))) {
      return S_FALSE;
    }
    // The sample's length is set to the full padded frame size.
    return pOut->SetActualDataLength(DibRowBytes(width) * height);
  }

 private:
  explicit CMjpegDecompressor(LPUNKNOWN pUnkOuter) : CTransformFilter(pUnkOuter, CLSID_MjpegDecompressor) {}

  CFrameDecoder m_decoder;
};

const CBuiltinClass g_mjpegDecompressorClass(CLSID_MjpegDecompressor, &CMjpegDecompressor::CreateInstance);

}  // namespace
