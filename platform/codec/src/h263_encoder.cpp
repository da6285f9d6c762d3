/*
 * Wraps libavcodec's H.263 encoder for intra pictures at a quantiser chosen per picture. Create
 * checks the size, configures and opens the context, and allocates the frame's buffer once.
 * EncodeIntra then refills that frame from the caller's samples, stamps it with the running
 * picture count and the quantiser, and takes one packet back. The frame and the packet are reused
 * from call to call.
 */
#include "qlcodec/h263_codec.h"

#include "av_handles.h"

#include <algorithm>

struct CH263Encoder::Codec : AvCodecObjects {
  // Pictures coded so far, used as each frame's timestamp.
  int64_t nPictures = 0;
};

std::unique_ptr<CH263Encoder> CH263Encoder::Create(int nWidth, int nHeight) {
  if (!IsH263CodecSize(nWidth, nHeight)) return nullptr;
  const AVCodec* const codec = avcodec_find_encoder(AV_CODEC_ID_H263);
  auto state = std::make_unique<Codec>();
  if (!state->Allocate(codec)) return nullptr;

  AVCodecContext* const c = state->context.get();
  c->width = nWidth;
  c->height = nHeight;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // The H.263 picture clock; the temporal reference counts pictures.
  c->time_base = AVRational{1001, 30000};
  c->gop_size = 0;  // intra pictures only
  c->max_b_frames = 0;
  c->thread_count = 1;
  // A fixed quantiser, given with each picture.
  c->flags |= AV_CODEC_FLAG_QSCALE;
  // Only a starting value; each frame's quality overrides it.
  c->global_quality = 8 * FF_QP2LAMBDA;
  c->qmin = 1;
  c->qmax = 31;
  SilenceCodecLog(c);
  if (avcodec_open2(c, codec, nullptr) < 0) return nullptr;

  AVFrame* const f = state->frame.get();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = nWidth;
  f->height = nHeight;
  // The buffer is allocated once here, and each EncodeIntra writes into it.
  if (av_frame_get_buffer(f, 0) < 0) return nullptr;
  return std::unique_ptr<CH263Encoder>(new CH263Encoder(std::move(state)));
}

CH263Encoder::CH263Encoder(std::unique_ptr<Codec> codec) : m_pCodec(std::move(codec)) {}
CH263Encoder::~CH263Encoder() = default;

bool CH263Encoder::EncodeIntra(const DWORD* pFrame, int nQuant, std::vector<BYTE>& picture) {
  if (nQuant < 1 || nQuant > 31 || !pFrame) return false;
  AVFrame* const f = m_pCodec->frame.get();
  // Gives the frame a buffer of its own if the codec still holds a reference to the current one.
  if (av_frame_make_writable(f) < 0) return false;
  const DWORD* pSamples = pFrame;
  for (int plane = 0; plane < 3; ++plane) {
    const int width = plane ? f->width / 2 : f->width;
    const int height = plane ? f->height / 2 : f->height;
    for (int y = 0; y < height; ++y) {
      BYTE* const row = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
      // Samples are clamped, so 300 becomes 255.
      for (int x = 0; x < width; ++x) row[x] = static_cast<BYTE>(std::min<DWORD>(*pSamples++, 255));
    }
  }
  f->pts = m_pCodec->nPictures;
  f->pict_type = AV_PICTURE_TYPE_I;
  // The quantiser travels as lambda, for example nQuant 10 gives 10 * FF_QP2LAMBDA.
  f->quality = nQuant * FF_QP2LAMBDA;

  AVCodecContext* const c = m_pCodec->context.get();
  AVPacket* const packet = m_pCodec->packet.get();
  // One frame in, one packet out. A codec that returns no packet yet makes this call fail.
  if (avcodec_send_frame(c, f) < 0 || avcodec_receive_packet(c, packet) < 0) return false;
  picture.assign(packet->data, packet->data + packet->size);
  av_packet_unref(packet);
  // The count advances only for a picture that was coded.
  ++m_pCodec->nPictures;
  return true;
}
