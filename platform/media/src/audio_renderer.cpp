// The audio renderer: plays 16-bit PCM on the upstream streaming thread, and tells the
// graph once the stream has ended and been heard.
#include <qlmedia/audio_playback.h>

#include "audio_output.h"

#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/media_events.h>
#include <qlmedia/wave_format.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace {

// CRendererPin is the filter's only input pin. It hands samples, end of stream and flushes to the
// renderer only after the base pin's own handling.
class CAudioRenderer;

class CRendererPin final : public CBaseInputPin {
 public:
  CRendererPin(CAudioRenderer* pRenderer, std::recursive_mutex* pLock);

  // Only 16-bit PCM audio is taken, and only when nBlockAlign is two bytes per channel (stereo
  // needs 4). Render divides the data length by nBlockAlign to count frames, so this match
  // matters.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    const WAVEFORMATEX* pwfx = WaveFormatOf(*pmt);
    const bool bFits = IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) && IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_PCM) &&
                       pwfx != nullptr && pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16 &&
                       pwfx->nChannels >= 1 && pwfx->nSamplesPerSec > 0 && pwfx->nBlockAlign == 2 * pwfx->nChannels;
    return bFits ? S_OK : S_FALSE;
  }
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CAudioRenderer* const m_pRenderer;
};

class CAudioRenderer final : public CBaseFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CAudioRenderer(pUnkOuter), riid, ppv);
  }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

  HRESULT Pause() override;
  // Returns once the sound being played, if any, has been given up.
  HRESULT Stop() override;

  HRESULT Render(IMediaSample* pSample);
  HRESULT PlayOut();
  void SetFlushing(bool bFlushing);

 private:
  explicit CAudioRenderer(LPUNKNOWN pUnkOuter)
      : CBaseFilter(pUnkOuter, CLSID_AudioRenderer), m_input(this, &m_csFilter) {}
  ~CAudioRenderer() override { Stop(); }

  // Sleeps until the time; false at once when told to stop or flush.
  bool WaitUntil(AudioClock::time_point time);

  CRendererPin m_input;
  std::mutex m_csReceive;  // held while sound is played
  std::unique_ptr<CAudioOutput> m_pOutput;
  std::mutex m_waitLock;  // with m_wake: interrupts the waits of Play and Drain
  std::condition_variable m_wake;
  bool m_bStopping = false;
  bool m_bFlushing = false;
};

CRendererPin::CRendererPin(CAudioRenderer* pRenderer, std::recursive_mutex* pLock)
    : CBaseInputPin(pRenderer, pLock, nullptr, u"Audio Input pin (rendered)"), m_pRenderer(pRenderer) {}

HRESULT CRendererPin::Receive(IMediaSample* pSample) {
  const HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  // Anything but exactly S_OK from the base pin, success codes included, is passed back without
  // playing. Render blocks this streaming thread while the sound plays.
  return m_pRenderer->Render(pSample);
}

HRESULT CRendererPin::EndOfStream() {
  const HRESULT hr = CBaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  // PlayOut blocks until the output has drained and only then reports the end to the graph.
  return m_pRenderer->PlayOut();
}

HRESULT CRendererPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  // The flag is raised after the base pin's flush begins, which wakes any wait in Play or Drain.
  // The base result is ignored.
  m_pRenderer->SetFlushing(true);
  return S_OK;
}

HRESULT CRendererPin::EndFlush() {
  // The flag is cleared first, which also resets the output, so samples after the flush start a
  // new stretch.
  m_pRenderer->SetFlushing(false);
  return CBaseInputPin::EndFlush();
}

// The output is opened only on leaving Stopped with a connected input. If ALSA cannot open the
// format, the silent output keeps samples paced anyway. m_bStopping is cleared only once the new
// output is in place.
HRESULT CAudioRenderer::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  if (IsStopped() && m_input.IsConnected()) {
    const WAVEFORMATEX* pwfx = WaveFormatOf(m_input.CurrentMediaType());
    std::lock_guard<std::mutex> receive(m_csReceive);
    m_pOutput = OpenAlsaOutput(pwfx->nChannels, int(pwfx->nSamplesPerSec));
    if (!m_pOutput) m_pOutput = MakeSilentOutput(int(pwfx->nSamplesPerSec));
    std::lock_guard<std::mutex> wait(m_waitLock);
    m_bStopping = false;
  }
  return CBaseFilter::Pause();
}

// Order matters. The stop flag is raised and waiters woken first, so a Play blocked inside Render
// returns and lets go of m_csReceive. Only then can the output be freed under that lock without
// racing Render.
HRESULT CAudioRenderer::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  {
    std::lock_guard<std::mutex> wait(m_waitLock);
    m_bStopping = true;
  }
  m_wake.notify_all();
  const HRESULT hr = CBaseFilter::Stop();
  std::lock_guard<std::mutex> receive(m_csReceive);
  m_pOutput.reset();
  return hr;
}

void CAudioRenderer::SetFlushing(bool bFlushing) {
  {
    std::lock_guard<std::mutex> wait(m_waitLock);
    m_bFlushing = bFlushing;
  }
  m_wake.notify_all();
  if (bFlushing) return;
  // The flush has ended: what was queued for the old position goes.
  std::lock_guard<std::mutex> receive(m_csReceive);
  if (m_pOutput) m_pOutput->Reset();
}

// wait_until with a predicate returns the predicate's value. It is true when stop or flush ended
// the wait, so the negation is true only when the time was reached undisturbed.
bool CAudioRenderer::WaitUntil(AudioClock::time_point time) {
  std::unique_lock<std::mutex> wait(m_waitLock);
  return !m_wake.wait_until(wait, time, [this] { return m_bStopping || m_bFlushing; });
}

HRESULT CAudioRenderer::Render(IMediaSample* pSample) {
  std::lock_guard<std::mutex> receive(m_csReceive);
  // A stop that came after the pin's own check has waited for this lock: honour it.
  if (IsStopped() || !m_pOutput) return VFW_E_WRONG_STATE;
  BYTE* pData = nullptr;
  pSample->GetPointer(&pData);
  // For example, 4096 bytes of 16-bit stereo (block align 4) give 1024 frames; a trailing partial
  // frame is not played.
  const LONG frames = pSample->GetActualDataLength() / LONG(WaveFormatOf(m_input.CurrentMediaType())->nBlockAlign);
  // Play's result is not checked: an interrupted or failed play still returns S_OK.
  m_pOutput->Play(reinterpret_cast<const int16_t*>(pData), frames,
                  [this](AudioClock::time_point time) { return WaitUntil(time); });
  return S_OK;
}

HRESULT CAudioRenderer::PlayOut() {
  std::lock_guard<std::mutex> receive(m_csReceive);
  if (IsStopped() || !m_pOutput) return VFW_E_WRONG_STATE;
  // A drain cut short by stop or flush returns S_OK without EC_COMPLETE, so the graph hears of
  // completion only for sound actually heard.
  if (!m_pOutput->Drain([this](AudioClock::time_point time) { return WaitUntil(time); })) return S_OK;
  IMediaEventSink* pSink = nullptr;
  IFilterGraph* pGraph = GetFilterGraph();
  if (pGraph != nullptr && SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink)))) {
    pSink->Notify(EC_COMPLETE, 0, 0);
    pSink->Release();
  }
  return S_OK;
}

// Registers the renderer's factory under CLSID_AudioRenderer.
const CBuiltinClass g_audioRendererClass(CLSID_AudioRenderer, &CAudioRenderer::CreateInstance);

}  // namespace
