// The system's video compressor: Motion-JPEG over libavcodec, made by the class
// identifier that the record graph asks for first.
#include <qlmedia/video_compressor.h>

#include "ffmpeg_objects.h"

#include <qlcom/builtin_class.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/transform_filter.h>
#include <qlmedia/video_types.h>

#include <cstring>
#include <new>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr LONG kOutputBuffers = 2;
// The JPEG quantiser scale: 2 is near lossless, 31 the coarsest. 4 keeps a clip's
// detail while a 640 x 480 frame stays around 40 KB.
constexpr int kQuantiser = 4;

struct ScalerDeleter {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// The libswscale format of a camera subtype; AV_PIX_FMT_NONE for one the encoder does not take.
AVPixelFormat PixelFormatOf(const GUID& subtype) {
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) return AV_PIX_FMT_BGR24;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) return AV_PIX_FMT_YUYV422;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) return AV_PIX_FMT_NV12;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_I420)) return AV_PIX_FMT_YUV420P;
  return AV_PIX_FMT_NONE;
}

LONG AbsHeight(const VIDEOINFOHEADER& vih) { return vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight; }

class CMjpegCompressor final : public CTransformFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CMjpegCompressor(pUnkOuter), riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType* mtIn) override {
    const VIDEOINFOHEADER* pvih = VideoInfoOf(*mtIn);
    if (!IsEqualGUID(*mtIn->Type(), MEDIATYPE_Video) || PixelFormatOf(*mtIn->Subtype()) == AV_PIX_FMT_NONE ||
        pvih == nullptr || pvih->bmiHeader.biWidth <= 0 || pvih->bmiHeader.biHeight == 0) {
      return S_FALSE;
    }
    const bool bRgb = IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_RGB24);
    if (bRgb && pvih->bmiHeader.biBitCount != 24) return S_FALSE;
    return S_OK;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    const VIDEOINFOHEADER* pIn = VideoInfoOf(InputType());
    *pmt = MakeVideoType(MEDIASUBTYPE_MJPG, pIn->bmiHeader.biWidth, AbsHeight(*pIn), pIn->AvgTimePerFrame);
    pmt->SetTemporalCompression(FALSE);
    return S_OK;
  }
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override {
    const VIDEOINFOHEADER* pIn = VideoInfoOf(*mtIn);
    const VIDEOINFOHEADER* pOut = VideoInfoOf(*mtOut);
    const bool bFits = pIn != nullptr && pOut != nullptr && IsEqualGUID(*mtOut->Type(), MEDIATYPE_Video) &&
                       IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_MJPG) &&
                       pOut->bmiHeader.biWidth == pIn->bmiHeader.biWidth && pOut->bmiHeader.biHeight == AbsHeight(*pIn);
    return bFits ? S_OK : S_FALSE;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    const VIDEOINFOHEADER* pOut = VideoInfoOf(OutputType());
    pRequest->cBuffers = kOutputBuffers;
    pRequest->cbBuffer = VideoFrameBytes(MEDIASUBTYPE_MJPG, pOut->bmiHeader.biWidth, pOut->bmiHeader.biHeight);
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(pRequest, &actual);
  }

  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

 private:
  explicit CMjpegCompressor(LPUNKNOWN pUnkOuter) : CTransformFilter(pUnkOuter, CLSID_IndeoVideoCompressor) {}

  // Points the source planes of one frame of the input type into pData.
  void SourcePlanes(const BYTE* pData, const uint8_t* planes[4], int strides[4]) const;

  CodecContextPtr m_pCodec;
  std::unique_ptr<SwsContext, ScalerDeleter> m_pScaler;
  FramePtr m_pFrame;
  PacketPtr m_pPacket;
  int64_t m_nFrame = 0;
};

HRESULT CMjpegCompressor::StartStreaming() {
  const VIDEOINFOHEADER* pIn = VideoInfoOf(InputType());
  const int width = pIn->bmiHeader.biWidth;
  const int height = AbsHeight(*pIn);
  const AVCodec* pEncoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (pEncoder == nullptr) return E_FAIL;
  m_pCodec.reset(avcodec_alloc_context3(pEncoder));
  m_pFrame.reset(av_frame_alloc());
  m_pPacket.reset(av_packet_alloc());
  if (!m_pCodec || !m_pFrame || !m_pPacket) return E_OUTOFMEMORY;
  m_pCodec->width = width;
  m_pCodec->height = height;
  m_pCodec->pix_fmt = AV_PIX_FMT_YUV420P;
  m_pCodec->color_range = AVCOL_RANGE_JPEG;
  m_pCodec->time_base = AVRational{1, 30};
  m_pCodec->flags |= AV_CODEC_FLAG_QSCALE;
  m_pCodec->global_quality = FF_QP2LAMBDA * kQuantiser;
  // Slices of one frame are coded side by side; the frame still leaves with its call.
  m_pCodec->thread_count = 0;
  m_pCodec->thread_type = FF_THREAD_SLICE;
  if (avcodec_open2(m_pCodec.get(), pEncoder, nullptr) < 0) return E_FAIL;

  m_pFrame->format = AV_PIX_FMT_YUV420P;
  m_pFrame->width = width;
  m_pFrame->height = height;
  m_pFrame->color_range = AVCOL_RANGE_JPEG;
  m_pFrame->quality = m_pCodec->global_quality;
  if (av_frame_get_buffer(m_pFrame.get(), 0) < 0) return E_OUTOFMEMORY;

  m_pScaler.reset(sws_getContext(width, height, PixelFormatOf(*InputType().Subtype()), width, height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!m_pScaler) return E_FAIL;
  // JPEG pictures use the full range; camera YUV has the video range.
  const int* pCoefficients = sws_getCoefficients(SWS_CS_DEFAULT);
  sws_setColorspaceDetails(m_pScaler.get(), pCoefficients, 0, pCoefficients, 1, 0, 1 << 16, 1 << 16);
  m_nFrame = 0;
  return S_OK;
}

HRESULT CMjpegCompressor::StopStreaming() {
  m_pScaler.reset();
  m_pPacket.reset();
  m_pFrame.reset();
  m_pCodec.reset();
  return S_OK;
}

void CMjpegCompressor::SourcePlanes(const BYTE* pData, const uint8_t* planes[4], int strides[4]) const {
  const VIDEOINFOHEADER* pIn = VideoInfoOf(InputType());
  const int width = pIn->bmiHeader.biWidth;
  const int height = AbsHeight(*pIn);
  const int chromaWidth = (width + 1) / 2;
  const GUID& subtype = *InputType().Subtype();
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) {
    const int stride = int(DibRowBytes(width));
    // Bottom-up rows are read from the last upwards.
    const bool bBottomUp = pIn->bmiHeader.biHeight > 0;
    planes[0] = bBottomUp ? pData + ptrdiff_t(stride) * (height - 1) : pData;
    strides[0] = bBottomUp ? -stride : stride;
  } else if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) {
    planes[0] = pData;
    strides[0] = chromaWidth * 4;
  } else if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) {
    planes[0] = pData;
    strides[0] = width;
    planes[1] = pData + ptrdiff_t(width) * height;
    strides[1] = chromaWidth * 2;
  } else {
    const ptrdiff_t chromaPlane = ptrdiff_t(chromaWidth) * ((height + 1) / 2);
    planes[0] = pData;
    strides[0] = width;
    planes[1] = pData + ptrdiff_t(width) * height;
    strides[1] = chromaWidth;
    planes[2] = planes[1] + chromaPlane;
    strides[2] = chromaWidth;
  }
}

HRESULT CMjpegCompressor::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  const VIDEOINFOHEADER* pvih = VideoInfoOf(InputType());
  const GUID& subtype = *InputType().Subtype();
  if (pIn->GetActualDataLength() < VideoFrameBytes(subtype, pvih->bmiHeader.biWidth, AbsHeight(*pvih))) {
    return S_FALSE;  // a short frame is dropped
  }
  BYTE* pData = nullptr;
  pIn->GetPointer(&pData);
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  SourcePlanes(pData, planes, strides);
  if (av_frame_make_writable(m_pFrame.get()) < 0) return E_OUTOFMEMORY;
  sws_scale(m_pScaler.get(), planes, strides, 0, AbsHeight(*pvih), m_pFrame->data, m_pFrame->linesize);
  m_pFrame->pts = m_nFrame++;
  if (avcodec_send_frame(m_pCodec.get(), m_pFrame.get()) < 0) return E_FAIL;
  if (avcodec_receive_packet(m_pCodec.get(), m_pPacket.get()) < 0) return E_FAIL;
  HRESULT hr = S_OK;
  if (m_pPacket->size > pOut->GetSize()) {
    hr = VFW_E_BUFFER_OVERFLOW;
  } else {
    BYTE* pTo = nullptr;
    pOut->GetPointer(&pTo);
    std::memcpy(pTo, m_pPacket->data, size_t(m_pPacket->size));
    hr = pOut->SetActualDataLength(m_pPacket->size);
  }
  av_packet_unref(m_pPacket.get());
  return hr;
}

const CBuiltinClass g_mjpegCompressorClass(CLSID_IndeoVideoCompressor, &CMjpegCompressor::CreateInstance);

}  // namespace
