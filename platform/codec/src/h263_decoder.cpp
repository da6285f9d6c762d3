#include "qlcodec/h263_codec.h"

#include "av_handles.h"

#include <cstring>

struct CH263Decoder::Codec : AvCodecObjects {
  std::vector<BYTE> input;  // the picture and the zero padding the library reads past it
};

std::unique_ptr<CH263Decoder> CH263Decoder::Create() {
  const AVCodec* const codec = avcodec_find_decoder(AV_CODEC_ID_H263);
  auto state = std::make_unique<Codec>();
  if (!state->Allocate(codec)) return nullptr;

  AVCodecContext* const c = state->context.get();
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // A bit-stream error fails the picture. A picture that runs out early is not an error to
  // the library: it conceals the missing macroblocks and marks the picture, and Decode
  // refuses a marked picture.
  c->err_recognition = AV_EF_EXPLODE;
  SilenceCodecLog(c);
  if (avcodec_open2(c, codec, nullptr) < 0) return nullptr;
  return std::unique_ptr<CH263Decoder>(new CH263Decoder(std::move(state)));
}

CH263Decoder::CH263Decoder(std::unique_ptr<Codec> codec) : m_pCodec(std::move(codec)) {}
CH263Decoder::~CH263Decoder() = default;

bool CH263Decoder::Decode(const BYTE* pData, int nLength) {
  m_nWidth = m_nHeight = 0;
  // An empty packet would put the codec into draining mode for good.
  if (!pData || nLength <= 0) return false;
  Codec& codec = *m_pCodec;
  codec.input.assign(pData, pData + nLength);
  codec.input.resize(static_cast<size_t>(nLength) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  AVPacket* const packet = codec.packet.get();
  packet->data = codec.input.data();
  packet->size = nLength;

  AVCodecContext* const c = codec.context.get();
  AVFrame* const f = codec.frame.get();
  const bool sent = avcodec_send_packet(c, packet) == 0;
  bool decoded = avcodec_receive_frame(c, f) == 0;
  const bool sound = sent && decoded && f->decode_error_flags == 0 && !(f->flags & AV_FRAME_FLAG_CORRUPT) &&
                     f->pict_type == AV_PICTURE_TYPE_I && f->format == AV_PIX_FMT_YUV420P &&
                     IsH263CodecSize(f->width, f->height);
  if (sound) {
    m_nWidth = f->width;
    m_nHeight = f->height;
    m_Planes.resize(static_cast<size_t>(m_nWidth) * m_nHeight * 3 / 2);
    BYTE* pOut = m_Planes.data();
    for (int plane = 0; plane < 3; ++plane) {
      const int width = plane ? m_nWidth / 2 : m_nWidth;
      const int height = plane ? m_nHeight / 2 : m_nHeight;
      for (int y = 0; y < height; ++y, pOut += width)
        std::memcpy(pOut, f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane], static_cast<size_t>(width));
    }
  }
  // Nothing of this packet may reach the next one.
  while (decoded) {
    av_frame_unref(f);
    decoded = avcodec_receive_frame(c, f) == 0;
  }
  return sound;
}
