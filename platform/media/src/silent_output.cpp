// The silent output: no device, only the clock. Each Play returns when its sound would
// have ended, so a stream takes as long as it lasts.
#include "audio_output.h"

namespace {

class CSilentOutput final : public CAudioOutput {
 public:
  explicit CSilentOutput(int samplesPerSecond) : m_rate(samplesPerSecond) {}

  bool Play(const int16_t*, LONG frames, const Waiter& wait) override {
    if (m_played == 0) m_start = AudioClock::now();
    m_played += frames;
    const auto end = m_start + std::chrono::duration_cast<AudioClock::duration>(
                                   std::chrono::duration<double>(double(m_played) / m_rate));
    return wait(end);
  }
  bool Drain(const Waiter&) override { return true; }
  void Reset() override { m_played = 0; }

 private:
  const int m_rate;
  AudioClock::time_point m_start;
  int64_t m_played = 0;
};

}  // namespace

std::unique_ptr<CAudioOutput> MakeSilentOutput(int samplesPerSecond) {
  return std::make_unique<CSilentOutput>(samplesPerSecond);
}
