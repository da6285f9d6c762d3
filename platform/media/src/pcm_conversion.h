// Decoded audio of any of FFmpeg's plain sample formats as interleaved 16-bit PCM.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

bool CanConvertToPcm16(AVSampleFormat format);

// Writes the frame's nb_samples samples of every channel, interleaved, into pOut.
void ConvertToPcm16(const AVFrame* pFrame, int16_t* pOut);
