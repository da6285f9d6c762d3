// The system's video compressor: Motion-JPEG over libavcodec, made by the class
// identifier that the record graph asks for first.
#include <qlmedia/video_compressor.h>

#include "ffmpeg_objects.h"
#include "frame_scaler.h"

#include <qlcom/builtin_class.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/transform_filter.h>
#include <qlmedia/video_types.h>

#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// The number of output samples requested from the allocator in DecideBufferSize.
constexpr LONG kOutputBuffers = 2;
// Bytes left free after every copied row in PadFrame, and once more at the end of the buffer, so
// libswscale's reads past a row's end stay inside m_padded.
constexpr size_t kRowSlack = 64;
// The JPEG quantiser scale: 2 is near lossless, 31 the coarsest. 4 keeps a clip's
// detail while a 640 x 480 frame stays around 40 KB.
constexpr int kQuantiser = 4;

// Lets unique_ptr free a scaler context with sws_freeContext, so StopStreaming and a later
// StartStreaming release the old one by reset.
struct ScalerDeleter {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// The libswscale format of a camera subtype; AV_PIX_FMT_NONE for one the encoder does not take.
AVPixelFormat PixelFormatOf(const GUID& subtype) {
  // RGB24 media is stored blue, green, red per pixel, which libswscale names BGR24.
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) return AV_PIX_FMT_BGR24;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) return AV_PIX_FMT_YUYV422;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) return AV_PIX_FMT_NV12;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_I420)) return AV_PIX_FMT_YUV420P;
  return AV_PIX_FMT_NONE;
}

// A negative biHeight marks a top-down picture; the row count is its magnitude either way, so -480
// and 480 both give 480.
LONG AbsHeight(const VIDEOINFOHEADER& vih) {
  return vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
}

// Encodes each uncompressed input sample to one MJPG sample: StartStreaming opens the encoder,
// frame and scaler, Transform pads the frame, converts it to full-range YUV 4:2:0 and encodes it,
// and StopStreaming frees them.
class CMjpegCompressor final : public CTransformFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    // The nothrow new gives null rather than throwing when memory runs out.
    return QueryNew(new (std::nothrow) CMjpegCompressor(pUnkOuter), riid, ppv);
  }

  HRESULT CheckInputType(const CMediaType* mtIn) override {
    const VIDEOINFOHEADER* pvih = VideoInfoOf(*mtIn);
    // Accepts only video in one of the four subtypes PixelFormatOf knows, with a positive width
    // and a non-zero height of either sign.
    if (!IsEqualGUID(*mtIn->Type(), MEDIATYPE_Video) || PixelFormatOf(*mtIn->Subtype()) == AV_PIX_FMT_NONE ||
        pvih == nullptr || pvih->bmiHeader.biWidth <= 0 || pvih->bmiHeader.biHeight == 0) {
      return S_FALSE;
    }
    const bool bRgb = IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_RGB24);
    // RGB24 is also checked for a 24-bit count, since PadFrame and the scaler read three bytes a
    // pixel.
    if (bRgb && pvih->bmiHeader.biBitCount != 24) return S_FALSE;
    return S_OK;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    // One output type is offered: MJPG at the input's size and frame time, with the input height
    // made positive by AbsHeight.
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    const VIDEOINFOHEADER* pIn = VideoInfoOf(InputType());
    *pmt = MakeVideoType(MEDIASUBTYPE_MJPG, pIn->bmiHeader.biWidth, AbsHeight(*pIn), pIn->AvgTimePerFrame);
    // Each MJPG frame is a whole JPEG picture, so no frame depends on another.
    pmt->SetTemporalCompression(FALSE);
    return S_OK;
  }
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override {
    const VIDEOINFOHEADER* pIn = VideoInfoOf(*mtIn);
    const VIDEOINFOHEADER* pOut = VideoInfoOf(*mtOut);
    // The output must match the input width and its positive height, so a top-down input of height
    // -480 pairs with an output of height 480.
    const bool bFits = pIn != nullptr && pOut != nullptr && IsEqualGUID(*mtOut->Type(), MEDIATYPE_Video) &&
                       IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_MJPG) &&
                       pOut->bmiHeader.biWidth == pIn->bmiHeader.biWidth && pOut->bmiHeader.biHeight == AbsHeight(*pIn);
    return bFits ? S_OK : S_FALSE;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    const VIDEOINFOHEADER* pOut = VideoInfoOf(OutputType());
    pRequest->cBuffers = kOutputBuffers;
    // The buffer size is what VideoFrameBytes gives for MJPG at the output size; Transform refuses
    // with VFW_E_BUFFER_OVERFLOW when a packet needs more.
    pRequest->cbBuffer = VideoFrameBytes(MEDIASUBTYPE_MJPG, pOut->bmiHeader.biWidth, pOut->bmiHeader.biHeight);
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(pRequest, &actual);
  }

  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

 private:
  explicit CMjpegCompressor(LPUNKNOWN pUnkOuter) : CTransformFilter(pUnkOuter, CLSID_IndeoVideoCompressor) {}

  // Copies a frame of the input type into top-down rows with room to spare after each,
  // as libswscale may read past a row's end.
  void PadFrame(const BYTE* pData);

  CodecContextPtr m_pCodec;
  std::unique_ptr<SwsContext, ScalerDeleter> m_pScaler;
  // The encoder's YUV 4:2:0 input picture, reused for every frame; sws_scale writes into it.
  FramePtr m_pFrame;
  PacketPtr m_pPacket;
  // Presentation time of the next frame, counted in the 1/30 time base and reset on each
  // StartStreaming.
  int64_t m_nFrame = 0;
  // Holds PadFrame's copy of the current input frame; it is resized each frame.
  std::vector<BYTE> m_padded;
  // Plane pointers and strides into m_padded, set by PadFrame and passed to sws_scale.
  const uint8_t* m_planes[4] = {};
  int m_strides[4] = {};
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
  // Any failed allocation ends start-up; members already made are freed by StopStreaming or by the
  // next StartStreaming's reset.
  if (!m_pCodec || !m_pFrame || !m_pPacket) return E_OUTOFMEMORY;
  m_pCodec->width = width;
  m_pCodec->height = height;
  // The encoder takes planar YUV 4:2:0 at full JPEG range, so every input subtype is first
  // converted by the scaler.
  m_pCodec->pix_fmt = AV_PIX_FMT_YUV420P;
  m_pCodec->color_range = AVCOL_RANGE_JPEG;
  // Transform counts frames as pts, so with a 1/30 time base frame 30 falls at one second.
  m_pCodec->time_base = AVRational{1, 30};
  // With AV_CODEC_FLAG_QSCALE the quality is fixed rather than rate-driven; global_quality is in
  // lambda units, kQuantiser times FF_QP2LAMBDA.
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
  // The fixed quantiser is also set on the frame, as the encoder reads per-frame quality in QSCALE
  // mode.
  m_pFrame->quality = m_pCodec->global_quality;
  // Allocates the frame's planes at the size and format just set; align 0 lets libavutil choose.
  if (av_frame_get_buffer(m_pFrame.get(), 0) < 0) return E_OUTOFMEMORY;

  // Same size in and out: the scaler only converts the pixel format and never resizes.
  m_pScaler.reset(sws_getContext(width, height, PixelFormatOf(*InputType().Subtype()), width, height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!m_pScaler) return E_FAIL;
  // JPEG pictures use the full range; camera YUV has the video range.
  const int* pCoefficients = sws_getCoefficients(SWS_CS_DEFAULT);
  // The input is read as video range (0) and written as full range (1), with brightness 0 and
  // contrast and saturation at 1 << 16, the neutral 16.16 values.
  sws_setColorspaceDetails(m_pScaler.get(), pCoefficients, 0, pCoefficients, 1, 0, 1 << 16, 1 << 16);
  m_nFrame = 0;
  return S_OK;
}

HRESULT CMjpegCompressor::StopStreaming() {
  // Frees everything StartStreaming made; Transform needs the next StartStreaming before it can
  // run again.
  m_pScaler.reset();
  m_pPacket.reset();
  m_pFrame.reset();
  m_pCodec.reset();
  return S_OK;
}

void CMjpegCompressor::PadFrame(const BYTE* pData) {
  const VIDEOINFOHEADER* pIn = VideoInfoOf(InputType());
  const LONG width = pIn->bmiHeader.biWidth;
  const GUID& subtype = *InputType().Subtype();
  // PlaneShapes gives each plane's visible bytes per row and its row count for the subtype.
  const std::vector<PlaneShape> shapes = PlaneShapes(subtype, width, AbsHeight(*pIn));
  // DIB rows are padded to four bytes and, with a positive height, stored bottom-up.
  const bool bDib = IsEqualGUID(subtype, MEDIASUBTYPE_RGB24);
  // Only RGB24 uses DIB rows, and only a positive height stores the picture's bottom row first, so
  // only then are rows copied in reverse.
  const bool bBottomUp = bDib && pIn->bmiHeader.biHeight > 0;
  // One extra slack block keeps the last row's over-read inside the buffer; one plane of 480 rows
  // of 1920 bytes needs 64 + 1984 * 480 = 952384 bytes.
  size_t total = kRowSlack;
  for (const PlaneShape& shape : shapes) total += (shape.rowBytes + kRowSlack) * shape.rows;
  m_padded.resize(total);
  BYTE* pTo = m_padded.data();
  const BYTE* pPlane = pData;
  for (size_t p = 0; p < shapes.size(); ++p) {
    const PlaneShape& shape = shapes[p];
    // RGB24 source rows step by DibRowBytes, the other subtypes by their packed row size.
    const size_t sourceStride = bDib ? size_t(DibRowBytes(width)) : shape.rowBytes;
    m_planes[p] = pTo;
    m_strides[p] = int(shape.rowBytes + kRowSlack);
    for (size_t row = 0; row < shape.rows; ++row) {
      // For a bottom-up frame of 480 rows, row 0 of the copy comes from source row 479.
      const size_t sourceRow = bBottomUp ? shape.rows - 1 - row : row;
      std::memcpy(pTo, pPlane + sourceRow * sourceStride, shape.rowBytes);
      pTo += m_strides[p];
    }
    // Planes follow one another in the sample, so the next plane begins after this one's rows.
    pPlane += sourceStride * shape.rows;
  }
}

HRESULT CMjpegCompressor::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  const VIDEOINFOHEADER* pvih = VideoInfoOf(InputType());
  const GUID& subtype = *InputType().Subtype();
  // The sample must hold a full frame of the input subtype before it is read.
  if (pIn->GetActualDataLength() < VideoFrameBytes(subtype, pvih->bmiHeader.biWidth, AbsHeight(*pvih))) {
    return S_FALSE;  // a short frame is dropped
  }
  BYTE* pData = nullptr;
  pIn->GetPointer(&pData);
  PadFrame(pData);
  // av_frame_make_writable makes sure the frame's buffers are not shared with anything the encoder
  // kept before sws_scale overwrites them.
  if (av_frame_make_writable(m_pFrame.get()) < 0) return E_OUTOFMEMORY;
  sws_scale(m_pScaler.get(), m_planes, m_strides, 0, AbsHeight(*pvih), m_pFrame->data, m_pFrame->linesize);
  m_pFrame->pts = m_nFrame++;
  if (avcodec_send_frame(m_pCodec.get(), m_pFrame.get()) < 0) return E_FAIL;
  // A receive error, including no packet being ready, fails the sample.
  if (avcodec_receive_packet(m_pCodec.get(), m_pPacket.get()) < 0) return E_FAIL;
  HRESULT hr = S_OK;
  // A packet larger than the output buffer is not copied, and the sample is refused.
  if (m_pPacket->size > pOut->GetSize()) {
    hr = VFW_E_BUFFER_OVERFLOW;
  } else {
    BYTE* pTo = nullptr;
    pOut->GetPointer(&pTo);
    std::memcpy(pTo, m_pPacket->data, size_t(m_pPacket->size));
    hr = pOut->SetActualDataLength(m_pPacket->size);
  }
  // The packet is unreferenced on both branches so the next receive starts empty.
  av_packet_unref(m_pPacket.get());
  return hr;
}

// Pairs the class identifier with CreateInstance at static initialisation.
const CBuiltinClass g_mjpegCompressorClass(CLSID_IndeoVideoCompressor, &CMjpegCompressor::CreateInstance);

}  // namespace
