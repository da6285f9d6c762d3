/*
 * Builds PCM audio media types carrying a WAVEFORMATEX format block, and reads that block back
 * once its type and size have been checked.
 */
#include <qlmedia/wave_format.h>

CMediaType MakePcmType(WORD channels, DWORD samplesPerSec, WORD bitsPerSample) {
  CMediaType mt(MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* pwfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (pwfx == nullptr) return mt;
  pwfx->wFormatTag = WAVE_FORMAT_PCM;
  pwfx->nChannels = channels;
  pwfx->nSamplesPerSec = samplesPerSec;
  pwfx->wBitsPerSample = bitsPerSample;
  // Block align is the bytes in one sample frame: 2 channels of 16 bits give 4, which at 44100 per
  // second is 176400 bytes per second; the sample size is one frame.
  pwfx->nBlockAlign = WORD(channels * bitsPerSample / 8);
  pwfx->nAvgBytesPerSec = samplesPerSec * pwfx->nBlockAlign;
  mt.SetSampleSize(pwfx->nBlockAlign);
  return mt;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt) {
  // Null unless the format block is a WAVEFORMATEX at least as large as that structure.
  if (!IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) || mt.pbFormat == nullptr ||
      mt.cbFormat < sizeof(WAVEFORMATEX)) {
    return nullptr;
  }
  return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}
