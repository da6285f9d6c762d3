// The audio file source: FFmpeg reads and decodes the file's audio on the filter's own
// streaming thread and hands it on as 16-bit PCM.
#include <qlmedia/audio_playback.h>

#include "ffmpeg_objects.h"
#include "pcm_conversion.h"

#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/graph_errors.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/media_events.h>
#include <qlmedia/output_pin.h>
#include <qlmedia/wave_format.h>
#include <qlwin/codepage.h>
#include <qlwin/path.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// Each sample buffer holds up to this many frames of all channels; DecideBufferSize turns it into
// bytes, e.g. 16-bit stereo with nBlockAlign 4 gives 16384-byte buffers.
constexpr LONG kBuffers = 3;
constexpr LONG kFramesPerBuffer = 4096;
// Load turns down streams with more channels than this.
constexpr int kMaxChannels = 8;
// Media time runs in 100 ns units, so one second is 10,000,000 of them.
constexpr double kUnitsPerSecond = 1e7;

class CAudioFileSource;

// Offers exactly one type: the PCM type that Load put in the filter's m_type, read through the
// pointer, so a later Load is seen without telling the pin.
class CSourcePin final : public CBaseOutputPin {
 public:
  CSourcePin(CBaseFilter* pFilter, std::recursive_mutex* pLock, const CMediaType* pType)
      : CBaseOutputPin(pFilter, pLock, nullptr, u"Output"), m_pType(pType) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    // Only an exact match with the loaded type connects; before any successful Load, m_type is not
    // valid and nothing is accepted.
    return m_pType->IsValid() && *pmt == *m_pType ? S_OK : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition != 0 || !m_pType->IsValid()) return VFW_S_NO_MORE_ITEMS;
    *pmt = *m_pType;
    return S_OK;
  }
  // Raises the downstream request to at least three buffers of 4096 frames each; a larger request
  // from the other pin is kept.
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override {
    pRequest->cBuffers = std::max(pRequest->cBuffers, kBuffers);
    pRequest->cbBuffer = std::max(pRequest->cbBuffer, kFramesPerBuffer * LONG(WaveFormatOf(*m_pType)->nBlockAlign));
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(pRequest, &actual);
  }

 private:
  const CMediaType* const m_pType;  // the filter's, fixed by Load before any connection
};

class CAudioFileSource final : public CBaseFilter, public IFileSourceFilter, public IMediaPosition {
 public:
  // The object is created with nothrow, and QueryNew receives whatever pointer the allocation
  // gives.
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CAudioFileSource(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IFileSourceFilter)) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (IsEqualGUID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_output : nullptr; }

  HRESULT Load(LPCWSTR pszFileName, const AM_MEDIA_TYPE*) override;
  HRESULT put_CurrentPosition(REFTIME llTime) override;

  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT Stop() override;

 private:
  explicit CAudioFileSource(LPUNKNOWN pUnkOuter)
      : CBaseFilter(pUnkOuter, CLSID_AudioFileSource), m_output(this, &m_csFilter, &m_type) {}
  // Stop joins the streaming thread, so it cannot outlive the decoder, packet and frame it uses.
  ~CAudioFileSource() override { Stop(); }

  // The streaming thread.
  void Stream();
  // Waits until the graph runs or a new position is asked for; false once stopping.
  bool WaitForWork(bool bAtEnd, double* pSeekTo, bool* pbSeek);
  void Seek(double seconds);
  // Reads and decodes the next packet and delivers what it gives; false at the end of the file.
  bool DecodeNext();
  HRESULT DeliverFrame(const AVFrame* pFrame);
  void Report(long code, HRESULT hr);

  CSourcePin m_output;
  CMediaType m_type;
  InputPtr m_pInput;
  CodecContextPtr m_pDecoder;
  PacketPtr m_pPacket;
  FramePtr m_pFrame;
  int m_stream = -1;

  // Started by Pause on leaving the stopped state when the pin is connected, and joined by Stop.
  std::thread m_thread;  // between Pause and Stop
  std::mutex m_runLock;  // with m_runChanged: wakes the thread to run, seek or stop
  std::condition_variable m_runChanged;
  bool m_bStopping = false;
  bool m_bSeek = false;
  double m_seekTo = 0;

  // Streaming thread only.
  int64_t m_samplesOut = 0;    // the stream time of the next sample, in samples
  // Decides at the end of the file between an end-of-stream and an error report.
  bool m_bSoundSince = false;  // sound was delivered since the last position was set
  std::vector<int16_t> m_pcm;
};

// Opens the file and its best audio stream and fixes the output type. m_type, m_pInput, m_pDecoder
// and m_stream are replaced only after every check has passed.
HRESULT CAudioFileSource::Load(LPCWSTR pszFileName, const AM_MEDIA_TYPE*) {
  if (pszFileName == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // The type cannot change under a connected pin or a running thread.
  if (!IsStopped() || m_output.IsConnected()) return VFW_E_WRONG_STATE;
  char name[PATH_MAX];
  // A name whose UTF-8 form does not fit PATH_MAX bytes fails here as E_INVALIDARG.
  if (WideCharToMultiByte(CP_UTF8, 0, pszFileName, -1, name, sizeof name, nullptr, nullptr) == 0) return E_INVALIDARG;
  const std::string path = ResolvePath(name);
  AVFormatContext* pRaw = nullptr;
  // The name is a local file: FFmpeg would fetch a URL, or read what a protocol such as
  // concat points to, and the files a playlist names go through the same list.
  AVDictionary* pOptions = nullptr;
  av_dict_set(&pOptions, "protocol_whitelist", "file", 0);
  const int opened = avformat_open_input(&pRaw, path.c_str(), nullptr, &pOptions);
  av_dict_free(&pOptions);
  if (opened < 0) return VFW_E_NOT_FOUND;
  InputPtr pInput(pRaw);
  if (avformat_find_stream_info(pInput.get(), nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
  const AVCodec* pCodec = nullptr;
  const int stream = av_find_best_stream(pInput.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &pCodec, 0);
  if (stream < 0 || pCodec == nullptr) return VFW_E_UNSUPPORTED_STREAM;
  CodecContextPtr pDecoder(avcodec_alloc_context3(pCodec));
  if (!pDecoder || avcodec_parameters_to_context(pDecoder.get(), pInput->streams[stream]->codecpar) < 0 ||
      avcodec_open2(pDecoder.get(), pCodec, nullptr) < 0) {
    return VFW_E_UNSUPPORTED_STREAM;
  }
  const int channels = pDecoder->ch_layout.nb_channels;
  // Accepts 1 to 8 channels, a positive rate and a sample format the PCM conversion handles.
  if (channels < 1 || channels > kMaxChannels || pDecoder->sample_rate <= 0 ||
      !CanConvertToPcm16(pDecoder->sample_fmt)) {
    return VFW_E_UNSUPPORTED_STREAM;
  }
  m_pPacket.reset(av_packet_alloc());
  m_pFrame.reset(av_frame_alloc());
  if (!m_pPacket || !m_pFrame) return E_OUTOFMEMORY;
  // Whatever the file holds, the output is 16-bit PCM at the decoder's rate and channel count.
  m_type = MakePcmType(WORD(channels), DWORD(pDecoder->sample_rate), 16);
  m_pInput = std::move(pInput);
  m_pDecoder = std::move(pDecoder);
  m_stream = stream;
  return S_OK;
}

// Records the target in seconds; the streaming thread seeks when it next wakes. A second call
// before then replaces the first, and a call made while stopped waits for the next start.
HRESULT CAudioFileSource::put_CurrentPosition(REFTIME llTime) {
  if (llTime < 0) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> run(m_runLock);
    m_bSeek = true;
    m_seekTo = llTime;
  }
  m_runChanged.notify_all();
  return S_OK;
}

HRESULT CAudioFileSource::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  // Only the step out of the stopped state starts a thread; from running, this is just the base
  // state change.
  if (m_State != State_Stopped) return CBaseFilter::Pause();
  const HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || !m_output.IsConnected()) return hr;
  {
    std::lock_guard<std::mutex> run(m_runLock);
    // Cleared before the thread starts, or WaitForWork would see the previous Stop's flag and end
    // the new thread at once.
    m_bStopping = false;
  }
  m_thread = std::thread(&CAudioFileSource::Stream, this);
  return S_OK;
}

HRESULT CAudioFileSource::Run(REFERENCE_TIME tStart) {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  const HRESULT hr = CBaseFilter::Run(tStart);
  { std::lock_guard<std::mutex> run(m_runLock); }
  m_runChanged.notify_all();
  return hr;
}

HRESULT CAudioFileSource::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  {
    std::lock_guard<std::mutex> run(m_runLock);
    m_bStopping = true;
  }
  m_runChanged.notify_all();
  // Decommitting the allocator wakes a thread that waits for a buffer.
  const HRESULT hr = CBaseFilter::Stop();
  if (m_thread.joinable()) m_thread.join();
  return hr;
}

bool CAudioFileSource::WaitForWork(bool bAtEnd, double* pSeekTo, bool* pbSeek) {
  std::unique_lock<std::mutex> run(m_runLock);
  // While paused, the thread sleeps; at the end of the file only a seek or a stop wakes it, so it
  // does not spin on a file with nothing left.
  m_runChanged.wait(run, [&] { return m_bStopping || m_bSeek || (!bAtEnd && m_State == State_Running); });
  if (m_bStopping) return false;
  *pbSeek = m_bSeek;
  *pSeekTo = m_seekTo;
  // The seek request is consumed here, under the lock, together with reading its target.
  m_bSeek = false;
  return true;
}

void CAudioFileSource::Stream() {
  bool bAtEnd = false;
  for (;;) {
    double seekTo = 0;
    bool bSeek = false;
    if (!WaitForWork(bAtEnd, &seekTo, &bSeek)) return;
    if (bSeek) {
      Seek(seekTo);
      bAtEnd = false;
    }
    if (bAtEnd || DecodeNext()) continue;
    bAtEnd = true;
    // A file that yields no sound from this position would otherwise end at once every time it is
    // rewound.
    if (!m_bSoundSince) {
      // Nothing could be heard from this position on: no end to report, so nothing
      // that rewinds at the end can spin on it.
      Report(EC_ERRORABORT, VFW_E_UNSUPPORTED_STREAM);
    } else {
      m_output.DeliverEndOfStream();
    }
  }
}

void CAudioFileSource::Seek(double seconds) {
  // Downstream drops samples from the old position before any from the new one arrive.
  m_output.DeliverBeginFlush();
  m_output.DeliverEndFlush();
  const AVStream* pStream = m_pInput->streams[m_stream];
  // The seconds in the stream's time base: with 1/44100, 2.5 s becomes 110250. The backward flag
  // lands on the nearest seek point at or before it.
  const auto target = int64_t(seconds / av_q2d(pStream->time_base));
  av_seek_frame(m_pInput.get(), m_stream, target, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(m_pDecoder.get());
  // Sample times restart at the asked position: 2.5 s at 44100 Hz gives 110250, so the next sample
  // starts at 25,000,000 units.
  m_samplesOut = int64_t(seconds * m_pDecoder->sample_rate);
  m_bSoundSince = false;
}

bool CAudioFileSource::DecodeNext() {
  const int read = av_read_frame(m_pInput.get(), m_pPacket.get());
  if (read < 0) {
    // The end, or a file that cannot be read on: what the decoder holds comes out last.
    if (avcodec_send_packet(m_pDecoder.get(), nullptr) == 0) {
      while (avcodec_receive_frame(m_pDecoder.get(), m_pFrame.get()) == 0) {
        DeliverFrame(m_pFrame.get());
        av_frame_unref(m_pFrame.get());
      }
    }
    // Resets the decoder after draining, so it takes packets again after a later seek.
    avcodec_flush_buffers(m_pDecoder.get());
    return false;
  }
  // Packets of other streams are dropped; a failed delivery stops reading frames from this packet.
  if (m_pPacket->stream_index == m_stream && avcodec_send_packet(m_pDecoder.get(), m_pPacket.get()) == 0) {
    while (avcodec_receive_frame(m_pDecoder.get(), m_pFrame.get()) == 0) {
      const HRESULT hr = DeliverFrame(m_pFrame.get());
      av_frame_unref(m_pFrame.get());
      if (FAILED(hr)) break;
    }
  }
  av_packet_unref(m_pPacket.get());
  return true;
}

HRESULT CAudioFileSource::DeliverFrame(const AVFrame* pFrame) {
  const int channels = pFrame->ch_layout.nb_channels;
  const int rate = m_pDecoder->sample_rate;
  // A frame whose channel count differs from the connected type is skipped and does not count as
  // sound.
  if (channels != WaveFormatOf(m_type)->nChannels || pFrame->nb_samples <= 0) return S_OK;
  m_pcm.resize(size_t(pFrame->nb_samples) * size_t(channels));
  ConvertToPcm16(pFrame, m_pcm.data());
  for (int first = 0; first < pFrame->nb_samples;) {
    IMediaSample* pSample = nullptr;
    // Fails once Stop has decommitted the allocator, and the error ends this frame.
    const HRESULT hr = m_output.GetDeliveryBuffer(&pSample);
    if (FAILED(hr)) return hr;
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // Splits the converted frame over buffers: with 16384-byte buffers and two channels, at most
    // 4096 samples go into each.
    const int count = std::min(pFrame->nb_samples - first, int(pSample->GetSize() / (2 * channels)));
    std::memcpy(pData, m_pcm.data() + size_t(first) * size_t(channels), size_t(count) * size_t(channels) * 2);
    pSample->SetActualDataLength(count * channels * 2);
    // Times come from the running sample count, not added interval by interval, so rounding does
    // not build up: at 44100 Hz, samples 44100 to 45252 give start 10,000,000 and end 10,261,224.
    REFERENCE_TIME start = REFERENCE_TIME(double(m_samplesOut) * kUnitsPerSecond / rate);
    REFERENCE_TIME end = REFERENCE_TIME(double(m_samplesOut + count) * kUnitsPerSecond / rate);
    pSample->SetTime(&start, &end);
    const HRESULT hrDeliver = m_output.Deliver(pSample);
    pSample->Release();
    if (FAILED(hrDeliver)) return hrDeliver;
    m_samplesOut += count;
    m_bSoundSince = true;
    first += count;
  }
  return S_OK;
}

// Posts the event to the graph's event sink; outside a graph, or without a sink, nothing is
// reported.
void CAudioFileSource::Report(long code, HRESULT hr) {
  IFilterGraph* pGraph = GetFilterGraph();
  IMediaEventSink* pSink = nullptr;
  if (pGraph == nullptr || FAILED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink))))
    return;
  pSink->Notify(code, LONG_PTR(hr), 0);
  pSink->Release();
}

// Registers the factory that creates this source for CLSID_AudioFileSource.
const CBuiltinClass g_audioFileSourceClass(CLSID_AudioFileSource, &CAudioFileSource::CreateInstance);

}  // namespace
