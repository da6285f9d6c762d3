/*
 * Opens a media file with libavformat, records each stream's header facts, then reads every packet
 * and decodes it through one libavcodec decoder per stream when one can be opened, counting
 * packets, decoded frames and audio samples. Decoded pictures of stream 0, when it is video, can
 * be turned into packed BGR rows by swscale. Every libav object sits in a unique_ptr whose deleter
 * calls the matching free function, so each early return releases what was opened. Once the
 * packets run out, each decoder is flushed, so frames it still held are counted too.
 */
#include "clip_reader.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// The libav free functions take the pointer's address to null it, so each deleter frees its own
// copy of the pointer.
struct InputDeleter {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::vector<uint8_t> ToBgr(const AVFrame* pFrame) {
  // Rows are packed with no padding, width * 3 bytes each, matching the stride given below: a 32
  // by 32 frame takes 3072 bytes.
  std::vector<uint8_t> bgr(size_t(pFrame->width) * size_t(pFrame->height) * 3);
  // Source and destination sizes are equal, so the context only converts the pixel format;
  // SWS_POINT avoids any filtering between pixels.
  SwsContext* pScaler = sws_getContext(pFrame->width, pFrame->height, AVPixelFormat(pFrame->format), pFrame->width,
                                       pFrame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
  // A format swscale cannot convert yields an empty vector, so an entry in the frame list can be
  // empty.
  if (pScaler == nullptr) return {};
  // BGR24 is one packed plane, so only the first plane pointer and stride are set and the rest
  // stay null and zero.
  uint8_t* planes[4] = {bgr.data()};
  int strides[4] = {pFrame->width * 3};
  sws_scale(pScaler, pFrame->data, pFrame->linesize, 0, pFrame->height, planes, strides);
  sws_freeContext(pScaler);
  return bgr;
}

}  // namespace

ClipInfo ReadClip(const std::string& path, std::vector<std::vector<uint8_t>>* pFrames) {
  ClipInfo info;
  AVFormatContext* pRaw = nullptr;
  // On failure bOpened stays false and streams stays empty.
  if (avformat_open_input(&pRaw, path.c_str(), nullptr, nullptr) < 0) return info;
  const std::unique_ptr<AVFormatContext, InputDeleter> pInput(pRaw);
  if (avformat_find_stream_info(pInput.get(), nullptr) < 0) return info;
  // The clip counts as opened only once stream information has been found as well.
  info.bOpened = true;
  std::vector<std::unique_ptr<AVCodecContext, CodecDeleter>> decoders;
  for (unsigned i = 0; i < pInput->nb_streams; ++i) {
    const AVStream* pStream = pInput->streams[i];
    ClipStream stream;
    stream.codec = avcodec_get_name(pStream->codecpar->codec_id);
    stream.bVideo = pStream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    stream.width = pStream->codecpar->width;
    stream.height = pStream->codecpar->height;
    stream.frameRate = av_q2d(pStream->avg_frame_rate);
    // nb_frames is 0 when the container does not give a count.
    stream.headerFrames = pStream->nb_frames;
    // duration is in time_base units: 12 units at a time base of 1/30 give 0.4 seconds; with no
    // duration the field stays 0.
    if (pStream->duration != AV_NOPTS_VALUE)
      stream.durationSeconds = double(pStream->duration) * av_q2d(pStream->time_base);
    info.streams.push_back(stream);
    const AVCodec* pCodec = avcodec_find_decoder(pStream->codecpar->codec_id);
    // A stream without a decoder, or whose decoder fails to set up or open, gets a null entry, so
    // decoders stays index-aligned with info.streams.
    std::unique_ptr<AVCodecContext, CodecDeleter> pDecoder(pCodec != nullptr ? avcodec_alloc_context3(pCodec)
                                                                             : nullptr);
    if (pDecoder && (avcodec_parameters_to_context(pDecoder.get(), pStream->codecpar) < 0 ||
                     avcodec_open2(pDecoder.get(), pCodec, nullptr) < 0)) {
      pDecoder.reset();
    }
    decoders.push_back(std::move(pDecoder));
  }
  const std::unique_ptr<AVPacket, PacketDeleter> pPacket(av_packet_alloc());
  const std::unique_ptr<AVFrame, FrameDeleter> pFrame(av_frame_alloc());
  // Pulls every frame the decoder has ready; any nonzero result, such as needing more input or end
  // of stream, ends the loop.
  auto drain = [&](size_t index) {
    ClipStream& stream = info.streams[index];
    while (avcodec_receive_frame(decoders[index].get(), pFrame.get()) == 0) {
      ++stream.decoded;
      // nb_samples counts samples per channel, so a stereo frame of 1000 samples adds 1000.
      stream.audioSamples += stream.bVideo ? 0 : pFrame->nb_samples;
      // Pictures are kept only for stream 0 and only when it is video; other video streams are
      // counted but not converted.
      if (stream.bVideo && index == 0 && pFrames != nullptr) pFrames->push_back(ToBgr(pFrame.get()));
      av_frame_unref(pFrame.get());
    }
  };
  while (av_read_frame(pInput.get(), pPacket.get()) >= 0) {
    const auto index = size_t(pPacket->stream_index);
    // Packets naming an unknown stream index or carrying no data are neither counted nor decoded.
    if (index < info.streams.size() && pPacket->size > 0) {
      ClipStream& stream = info.streams[index];
      ++stream.packets;
      if (stream.bVideo) stream.pts.push_back(pPacket->pts);
      // A packet the decoder refuses still counts in packets but yields no frames.
      if (decoders[index] && avcodec_send_packet(decoders[index].get(), pPacket.get()) == 0) drain(index);
    }
    // Each packet is unreferenced before av_read_frame fills it again.
    av_packet_unref(pPacket.get());
  }
  for (size_t i = 0; i < decoders.size(); ++i) {
    // A null packet puts the decoder into draining mode, so frames it held back are received and
    // counted here.
    if (decoders[i] && avcodec_send_packet(decoders[i].get(), nullptr) == 0) drain(i);
  }
  return info;
}
