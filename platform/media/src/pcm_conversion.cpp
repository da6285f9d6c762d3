/*
 * Converts decoded FFmpeg audio frames to interleaved signed 16-bit samples. SampleAt reads one
 * sample of a packed format and scales it to 16 bits. ConvertToPcm16 walks every sample index and
 * channel, reading one plane per channel for planar formats and the single interleaved plane
 * otherwise.
 */
#include "pcm_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Clamps to [-1, 1] first, so 1.5 gives 32767, 0.5 gives lround(16383.5) = 16384 and -1 gives
// -32767.
int16_t FromFloat(double value) { return int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)); }

// The sample of one channel at one index, as 16 bits.
int16_t SampleAt(const uint8_t* pData, AVSampleFormat packed, int index) {
  switch (packed) {
    // Unsigned 8-bit is centred at 128: 200 becomes (200 - 128) << 8 = 18432.
    case AV_SAMPLE_FMT_U8: return int16_t((int(pData[index]) - 128) << 8);
    case AV_SAMPLE_FMT_S16: {
      int16_t value;
      std::memcpy(&value, pData + size_t(index) * 2, 2);
      return value;
    }
    case AV_SAMPLE_FMT_S32: {
      int32_t value;
      std::memcpy(&value, pData + size_t(index) * 4, 4);
      // Wider integers keep only their top 16 bits.
      return int16_t(value >> 16);
    }
    case AV_SAMPLE_FMT_S64: {
      int64_t value;
      std::memcpy(&value, pData + size_t(index) * 8, 8);
      return int16_t(value >> 48);
    }
    case AV_SAMPLE_FMT_FLT: {
      float value;
      std::memcpy(&value, pData + size_t(index) * 4, 4);
      return FromFloat(value);
    }
    case AV_SAMPLE_FMT_DBL: {
      double value;
      std::memcpy(&value, pData + size_t(index) * 8, 8);
      return FromFloat(value);
    }
    // Formats that CanConvertToPcm16 rejects are read as silence.
    default: return 0;
  }
}

}  // namespace

bool CanConvertToPcm16(AVSampleFormat format) {
  // Planar formats map to their packed form, so planar float is accepted like packed float.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: return true;
    default: return false;
  }
}

void ConvertToPcm16(const AVFrame* pFrame, int16_t* pOut) {
  const auto format = AVSampleFormat(pFrame->format);
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  const int channels = pFrame->ch_layout.nb_channels;
  const bool bPlanar = av_sample_fmt_is_planar(format) != 0;
  // pOut must hold nb_samples * channels values; in packed stereo, sample 3 of channel 1 is read
  // at index 3 * 2 + 1 = 7.
  for (int i = 0; i < pFrame->nb_samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      *pOut++ = bPlanar ? SampleAt(pFrame->extended_data[c], packed, i)
                        : SampleAt(pFrame->extended_data[0], packed, i * channels + c);
    }
  }
}
