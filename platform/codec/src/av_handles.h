// Owning handles for the libavcodec objects the codecs keep.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>

struct AvCodecContextDeleter {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct AvFrameDeleter {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct AvPacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;

// A codec's context with the frame and the packet it works on.
struct AvCodecObjects {
  AvCodecContextPtr context;
  AvFramePtr frame;
  AvPacketPtr packet;

  // Allocates all three for the codec; false when there is no codec or an allocation fails.
  bool Allocate(const AVCodec* codec) {
    if (!codec) return false;
    context.reset(avcodec_alloc_context3(codec));
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    return context && frame && packet;
  }
};

// Raises the level of every message of this codec context above what the library
// prints, without touching the process-wide log level that other users of the library
// share: damaged input is reported through results, not on standard error.
inline void SilenceCodecLog(AVCodecContext* context) { context->log_level_offset = AV_LOG_TRACE * 2; }

// Whether the size is one the codecs handle: QCIF or CIF.
inline bool IsH263CodecSize(int width, int height) {
  return (width == 176 && height == 144) || (width == 352 && height == 288);
}
