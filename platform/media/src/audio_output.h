// Where the audio renderer's sound goes: the ALSA device "default", or a silent output
// that takes the sound at the pace it would be heard.
//
// An output is used from one thread at a time. Play and Drain block while the sound
// plays; they wait through Waiter, which returns false once the renderer is told to
// stop or flush, and then give up at once.
#pragma once

#include <qlwin/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

using AudioClock = std::chrono::steady_clock;
using Waiter = std::function<bool(AudioClock::time_point)>;

class CAudioOutput {
 public:
  virtual ~CAudioOutput() = default;
  // Plays frames of interleaved 16-bit samples; false when interrupted or the device failed.
  virtual bool Play(const int16_t* pSamples, LONG frames, const Waiter& wait) = 0;
  // Returns once everything played has been heard; false when interrupted.
  virtual bool Drain(const Waiter& wait) = 0;
  // Drops what is still to be heard; the next Play starts a new stretch.
  virtual void Reset() = 0;
};

// The ALSA "default" playback device; NULL where it cannot be opened for the format.
std::unique_ptr<CAudioOutput> OpenAlsaOutput(int channels, int samplesPerSecond);
std::unique_ptr<CAudioOutput> MakeSilentOutput(int samplesPerSecond);
