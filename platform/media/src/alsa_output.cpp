// The ALSA output: blocking writes to the "default" playback device, with a short
// buffer so that a stop is heard at once. The library's own messages are dropped (it
// writes several lines for each failed open); a device that cannot be opened is told
// in one line of ours, the first time only.
#include "audio_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr unsigned kLatencyMicroseconds = 100000;
// How often Drain looks whether the device has played everything.
constexpr auto kDrainPoll = std::chrono::milliseconds(20);

struct PcmDeleter {
  void operator()(snd_pcm_t* p) const {
    snd_pcm_drop(p);
    snd_pcm_close(p);
  }
};

void DropLibraryMessage(const char*, int, const char*, int, const char*, ...) {}

void ReportNoDevice(int error) {
  static std::once_flag s_reported;
  std::call_once(s_reported, [error] {
    std::fprintf(stderr, "quorbel-live: the sound device \"default\" cannot be used (%s); alarm sounds are silent\n",
                 snd_strerror(error));
  });
}

class CAlsaOutput final : public CAudioOutput {
 public:
  CAlsaOutput(snd_pcm_t* pPcm, int channels, int samplesPerSecond)
      : m_pPcm(pPcm), m_channels(channels), m_rate(samplesPerSecond) {}

  bool Play(const int16_t* pSamples, LONG frames, const Waiter&) override {
    while (frames > 0) {
      snd_pcm_sframes_t written = snd_pcm_writei(m_pPcm.get(), pSamples, snd_pcm_uframes_t(frames));
      if (written < 0) written = snd_pcm_recover(m_pPcm.get(), int(written), 1);
      if (written < 0) return false;
      pSamples += written * m_channels;
      frames -= LONG(written);
    }
    return true;
  }
  bool Drain(const Waiter& wait) override {
    for (;;) {
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(m_pPcm.get(), &delay) < 0 || delay <= 0) return true;
      const auto left =
          std::chrono::duration_cast<AudioClock::duration>(std::chrono::duration<double>(double(delay) / m_rate));
      if (!wait(AudioClock::now() + std::min<AudioClock::duration>(left, kDrainPoll))) return false;
    }
  }
  void Reset() override {
    snd_pcm_drop(m_pPcm.get());
    snd_pcm_prepare(m_pPcm.get());
  }

 private:
  const std::unique_ptr<snd_pcm_t, PcmDeleter> m_pPcm;
  const int m_channels;
  const int m_rate;
};

}  // namespace

std::unique_ptr<CAudioOutput> OpenAlsaOutput(int channels, int samplesPerSecond) {
  const char* pAlsa = std::getenv("QUORBEL_ALSA");
  if (pAlsa != nullptr && std::strcmp(pAlsa, "0") == 0) return nullptr;
  static std::once_flag s_handlerSet;
  std::call_once(s_handlerSet, [] { snd_lib_error_set_handler(DropLibraryMessage); });
  snd_pcm_t* pPcm = nullptr;
  int error = snd_pcm_open(&pPcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (error < 0) {
    ReportNoDevice(error);
    return nullptr;
  }
  error = snd_pcm_set_params(pPcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                             unsigned(samplesPerSecond), 1, kLatencyMicroseconds);
  if (error < 0) {
    snd_pcm_close(pPcm);
    ReportNoDevice(error);
    return nullptr;
  }
  return std::make_unique<CAlsaOutput>(pPcm, channels, samplesPerSecond);
}
