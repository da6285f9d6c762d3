#include <qlmedia/avi_mux.h>

#include <qlcom/builtin_class.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/file_sink.h>
#include <qlmedia/input_pin.h>
#include <qlmedia/media_events.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/video_types.h>
#include <qlmedia/wave_format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
constexpr double kUnitsPerSecond = 1e7;
// Frame rates are kept as fractions with terms up to this (29.97 is 30000/1001).
constexpr int kRateTermLimit = 100000;
// How far one stream may run ahead of another before packets are written anyway.
constexpr int64_t kInterleaveMicroseconds = 1000000;
// The room the end of the file needs beyond the chunks: per chunk its entry in the
// index (16 bytes) and in the extended indexes of a file past 1 GiB (8 bytes), and for
// the rest (list headers, each extended part's headers, padding) a fixed amount.
constexpr int64_t kIndexBytesPerChunk = 24;
constexpr int64_t kTrailerBytes = 4096;

struct VideoCodecOf {
  const GUID* pSubtype;
  AVCodecID codec;
  char tag[5];  // empty: BI_RGB
  AVPixelFormat format;
};

const VideoCodecOf kVideoCodecs[] = {
    {&MEDIASUBTYPE_RGB24, AV_CODEC_ID_RAWVIDEO, "", AV_PIX_FMT_BGR24},
    {&MEDIASUBTYPE_YUY2, AV_CODEC_ID_RAWVIDEO, "YUY2", AV_PIX_FMT_YUYV422},
    {&MEDIASUBTYPE_NV12, AV_CODEC_ID_RAWVIDEO, "NV12", AV_PIX_FMT_NV12},
    {&MEDIASUBTYPE_I420, AV_CODEC_ID_RAWVIDEO, "I420", AV_PIX_FMT_YUV420P},
    {&MEDIASUBTYPE_MJPG, AV_CODEC_ID_MJPEG, "MJPG", AV_PIX_FMT_NONE},
};

const VideoCodecOf* FindVideoCodec(const GUID& subtype) {
  for (const VideoCodecOf& codec : kVideoCodecs) {
    if (IsEqualGUID(*codec.pSubtype, subtype)) return &codec;
  }
  return nullptr;
}

bool IsVideoTypeWeTake(const CMediaType& mt) {
  const VIDEOINFOHEADER* pvih = VideoInfoOf(mt);
  if (pvih == nullptr || FindVideoCodec(mt.subtype) == nullptr) return false;
  // AVI keeps RGB rows bottom-up only.
  if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24) && pvih->bmiHeader.biBitCount != 24) return false;
  return pvih->bmiHeader.biWidth > 0 && pvih->bmiHeader.biHeight > 0 && pvih->AvgTimePerFrame > 0;
}

bool IsAudioTypeWeTake(const CMediaType& mt) {
  const WAVEFORMATEX* pwfx = WaveFormatOf(mt);
  return pwfx != nullptr && IsEqualGUID(mt.subtype, MEDIASUBTYPE_PCM) && pwfx->wFormatTag == WAVE_FORMAT_PCM &&
         (pwfx->wBitsPerSample == 8 || pwfx->wBitsPerSample == 16) && pwfx->nChannels >= 1 && pwfx->nChannels <= 8 &&
         pwfx->nSamplesPerSec > 0 && pwfx->nBlockAlign == pwfx->nChannels * pwfx->wBitsPerSample / 8;
}

struct FormatContextDeleter {
  void operator()(AVFormatContext* p) const { avformat_free_context(p); }
};
struct IoContextDeleter {
  void operator()(AVIOContext* p) const {
    av_freep(&p->buffer);
    avio_context_free(&p);
  }
};

class CAviMux;

class CMuxInputPin final : public CBaseInputPin {
 public:
  CMuxInputPin(CAviMux* pMux, std::recursive_mutex* pLock, int index, LPCWSTR pName);

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    if (IsEqualGUID(*pmt->Type(), MEDIATYPE_Video)) return IsVideoTypeWeTake(*pmt) ? S_OK : S_FALSE;
    if (IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio)) return IsAudioTypeWeTake(*pmt) ? S_OK : S_FALSE;
    return S_FALSE;
  }
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;

  int Index() const { return m_index; }

 private:
  CAviMux* const m_pMux;
  const int m_index;
};

// The output: a link to the file writer's byte stream; no samples pass it.
class CMuxOutputPin final : public CBasePin {
 public:
  CMuxOutputPin(CBaseFilter* pMux, std::recursive_mutex* pLock)
      : CBasePin(pMux, pLock, nullptr, u"AVI Out", PINDIR_OUTPUT) {}

  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) && IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_Avi) ? S_OK
                                                                                                         : S_FALSE;
  }
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = CMediaType(MEDIATYPE_Stream);
    pmt->SetSubtype(&MEDIASUBTYPE_Avi);
    pmt->SetFormatType(&FORMAT_None);
    return S_OK;
  }
  HRESULT CheckConnect(IPin* pPin) override {
    const HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    m_pSink.Release();
    return pPin->QueryInterface(IID_IByteStreamSink, reinterpret_cast<void**>(&m_pSink));
  }
  HRESULT BreakConnect() override {
    m_pSink.Release();
    return CBasePin::BreakConnect();
  }
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

  IByteStreamSink* Sink() const { return m_pSink; }

 private:
  CComPtr<IByteStreamSink> m_pSink;
};

class CAviMux final : public CBaseFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CAviMux(pUnkOuter), riid, ppv);
  }

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  // Writes the index and the final sizes and finishes the file.
  HRESULT Stop() override;

  // Under the filter lock: a new input once every input is connected.
  void AddInputWhenFull();
  HRESULT Write(const CMuxInputPin* pPin, IMediaSample* pSample);

 private:
  // Per connected input while the file is written.
  struct Track {
    const CMuxInputPin* pPin;
    AVStream* pStream;
    bool bVideo;
    AVRational frameRate;  // video
    int blockAlign;        // audio
    int64_t nextPts;
  };

  explicit CAviMux(LPUNKNOWN pUnkOuter);
  ~CAviMux() override;

  HRESULT StartFile();
  bool AddTrack(const CMuxInputPin* pPin);
  // Under m_csMux: writes the index and the final sizes and closes the file; the
  // milliseconds it keeps, or -1 when it could not be finished.
  int64_t FinishFile();
  // Under m_csMux: a write failed (hr), so the clip ends with what it holds whole, and
  // the graph is told.
  void CutFile(HRESULT hr);
  void ReportCut(HRESULT hr, int64_t msKept);
  // Under m_csMux: lets go of the file's context, finished or not.
  void ReleaseFile();
  void EndFile();

  static int WritePacket(void* pOpaque, uint8_t* pData, int cb);
  static int64_t Seek(void* pOpaque, int64_t offset, int whence);

  CMuxOutputPin m_output;
  std::vector<std::unique_ptr<CMuxInputPin>> m_inputs;

  // Guards the file and everything below: inputs may arrive on several threads.
  std::mutex m_csMux;
  std::unique_ptr<AVFormatContext, FormatContextDeleter> m_pContext;
  std::unique_ptr<AVIOContext, IoContextDeleter> m_pIo;
  std::vector<Track> m_tracks;
  IByteStreamSink* m_pSink = nullptr;  // the output's, while the file is written
  int64_t m_position = 0;
  int64_t m_size = 0;
  // The bytes of the header and of the chunks handed to libavformat, and their count:
  // the room held ahead covers them and their index.
  int64_t m_cbHanded = 0;
  int64_t m_nChunks = 0;
  HRESULT m_hrWrite = S_OK;  // the first write that failed: nothing more can be written
};

CMuxInputPin::CMuxInputPin(CAviMux* pMux, std::recursive_mutex* pLock, int index, LPCWSTR pName)
    : CBaseInputPin(pMux, pLock, nullptr, pName), m_pMux(pMux), m_index(index) {}

HRESULT CMuxInputPin::CompleteConnect(IPin* pReceivePin) {
  const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (SUCCEEDED(hr)) m_pMux->AddInputWhenFull();
  return hr;
}

HRESULT CMuxInputPin::Receive(IMediaSample* pSample) {
  const HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  return m_pMux->Write(this, pSample);
}

CAviMux::CAviMux(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, CLSID_AviDest), m_output(this, &m_csFilter) {
  AddInputWhenFull();
}

CAviMux::~CAviMux() { Stop(); }

int CAviMux::GetPinCount() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  return int(m_inputs.size()) + 1;
}

CBasePin* CAviMux::GetPin(int n) {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  if (n == 0) return &m_output;
  if (n < 1 || size_t(n) > m_inputs.size()) return nullptr;
  return m_inputs[size_t(n - 1)].get();
}

void CAviMux::AddInputWhenFull() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  for (const auto& pInput : m_inputs) {
    if (!pInput->IsConnected()) return;
  }
  const int index = int(m_inputs.size()) + 1;
  char name[24];
  std::snprintf(name, sizeof name, "Input %02d", index);
  const std::u16string wide(name, name + std::char_traits<char>::length(name));
  m_inputs.push_back(std::make_unique<CMuxInputPin>(this, &m_csFilter, index, wide.c_str()));
}

// A multiplexer that has no file to write or nothing to write into it stays idle.
HRESULT CAviMux::Pause() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  const bool bFed = std::any_of(m_inputs.begin(), m_inputs.end(), [](const auto& pIn) { return pIn->IsConnected(); });
  if (IsStopped() && m_output.IsConnected() && bFed) {
    const HRESULT hr = StartFile();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CAviMux::Stop() {
  std::lock_guard<std::recursive_mutex> lock(m_csFilter);
  const HRESULT hr = CBaseFilter::Stop();
  EndFile();
  return hr;
}

HRESULT CAviMux::StartFile() {
  std::lock_guard<std::mutex> lock(m_csMux);
  m_tracks.clear();
  m_position = m_size = 0;
  m_nChunks = 0;
  m_hrWrite = S_OK;
  m_pSink = m_output.Sink();
  AVFormatContext* pContext = nullptr;
  if (avformat_alloc_output_context2(&pContext, nullptr, "avi", nullptr) < 0) return E_FAIL;
  m_pContext.reset(pContext);
  auto* pBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (pBuffer == nullptr) return E_OUTOFMEMORY;
  m_pIo.reset(avio_alloc_context(pBuffer, kIoBufferBytes, 1, this, nullptr, &CAviMux::WritePacket, &CAviMux::Seek));
  if (!m_pIo) {
    av_free(pBuffer);
    return E_OUTOFMEMORY;
  }
  m_pContext->pb = m_pIo.get();
  m_pContext->max_interleave_delta = kInterleaveMicroseconds;
  for (const auto& pInput : m_inputs) {
    if (pInput->IsConnected() && !AddTrack(pInput.get())) return E_FAIL;
  }
  // Our RGB24 frames have DIB rows, bottom-up, as AVI stores them.
  AVDictionary* pOptions = nullptr;
  av_dict_set(&pOptions, "flipped_raw_rgb", "1", 0);
  const int result = m_tracks.empty() ? -1 : avformat_write_header(m_pContext.get(), &pOptions);
  av_dict_free(&pOptions);
  if (result < 0) {
    m_pContext.reset();
    m_pIo.reset();
    return E_FAIL;
  }
  m_cbHanded = avio_tell(m_pIo.get());
  return S_OK;
}

bool CAviMux::AddTrack(const CMuxInputPin* pPin) {
  AVStream* pStream = avformat_new_stream(m_pContext.get(), nullptr);
  if (pStream == nullptr) return false;
  AVCodecParameters* par = pStream->codecpar;
  const CMediaType& mt = pPin->CurrentMediaType();
  Track track{pPin, pStream, IsEqualGUID(mt.majortype, MEDIATYPE_Video), AVRational{0, 1}, 0, 0};
  if (track.bVideo) {
    const VIDEOINFOHEADER* pvih = VideoInfoOf(mt);
    const VideoCodecOf* pCodec = FindVideoCodec(mt.subtype);
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = pCodec->codec;
    par->codec_tag = pCodec->tag[0] != 0 ? MKTAG(pCodec->tag[0], pCodec->tag[1], pCodec->tag[2], pCodec->tag[3]) : 0;
    par->format = pCodec->format;
    par->width = pvih->bmiHeader.biWidth;
    par->height = pvih->bmiHeader.biHeight;
    par->bits_per_coded_sample = pvih->bmiHeader.biBitCount;
    track.frameRate = av_d2q(kUnitsPerSecond / double(pvih->AvgTimePerFrame), kRateTermLimit);
    pStream->time_base = av_inv_q(track.frameRate);
    pStream->avg_frame_rate = track.frameRate;
  } else {
    const WAVEFORMATEX* pwfx = WaveFormatOf(mt);
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = pwfx->wBitsPerSample == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
    par->sample_rate = int(pwfx->nSamplesPerSec);
    av_channel_layout_default(&par->ch_layout, pwfx->nChannels);
    par->block_align = pwfx->nBlockAlign;
    par->bits_per_coded_sample = pwfx->wBitsPerSample;
    par->bit_rate = int64_t(pwfx->nAvgBytesPerSec) * 8;
    track.blockAlign = pwfx->nBlockAlign;
    pStream->time_base = AVRational{1, par->sample_rate};
  }
  m_tracks.push_back(track);
  return true;
}

HRESULT CAviMux::Write(const CMuxInputPin* pPin, IMediaSample* pSample) {
  std::lock_guard<std::mutex> lock(m_csMux);
  // No file, or one that a failed write has ended: the sample goes nowhere.
  if (!m_pContext) return S_OK;
  Track* pTrack = nullptr;
  for (Track& track : m_tracks) {
    if (track.pPin == pPin) pTrack = &track;
  }
  if (pTrack == nullptr) return S_OK;
  BYTE* pData = nullptr;
  pSample->GetPointer(&pData);
  const LONG cbData = pSample->GetActualDataLength();
  if (cbData <= 0) return S_OK;

  int64_t pts = pTrack->nextPts;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;
  if (pTrack->bVideo && pSample->GetTime(&start, &end) == S_OK) {
    pts = std::llround(double(start) * av_q2d(pTrack->frameRate) / kUnitsPerSecond);
  }
  // Times only go forward in a stream; a frame that would go back is dropped.
  if (pts < pTrack->nextPts) return S_OK;
  // Audio goes in whole blocks only.
  const LONG cbPacket = pTrack->bVideo ? cbData : cbData - cbData % pTrack->blockAlign;
  if (cbPacket <= 0) return S_OK;
  // The room for this chunk and for the index of every chunk is held before libavformat
  // takes the packet: a file system that fills ends the clip between two chunks, and
  // the index still goes in.
  const int64_t cbChunk = 8 + cbPacket + (cbPacket & 1);
  const HRESULT hrRoom = m_pSink->Reserve(m_cbHanded + cbChunk + (m_nChunks + 1) * kIndexBytesPerChunk + kTrailerBytes);
  if (FAILED(hrRoom)) {
    CutFile(hrRoom);
    return S_OK;
  }
  AVPacket* pPacket = av_packet_alloc();
  if (pPacket == nullptr) return E_OUTOFMEMORY;
  pPacket->data = pData;
  pPacket->size = cbPacket;
  pPacket->stream_index = pTrack->pStream->index;
  pPacket->pts = pPacket->dts = pts;
  pPacket->duration = pTrack->bVideo ? 1 : pPacket->size / pTrack->blockAlign;
  pPacket->flags = AV_PKT_FLAG_KEY;
  pTrack->nextPts = pts + pPacket->duration;
  m_cbHanded += cbChunk;
  ++m_nChunks;
  const int result = av_interleaved_write_frame(m_pContext.get(), pPacket);
  av_packet_free(&pPacket);
  if (result < 0) CutFile(FAILED(m_hrWrite) ? m_hrWrite : E_FAIL);
  return S_OK;
}

int64_t CAviMux::FinishFile() {
  int64_t msKept = -1;
  if (SUCCEEDED(m_hrWrite) && av_write_trailer(m_pContext.get()) >= 0) {
    avio_flush(m_pIo.get());
    if (SUCCEEDED(m_hrWrite)) msKept = 0;
  }
  if (m_pSink != nullptr && FAILED(m_pSink->Finish(m_size))) msKept = -1;
  if (msKept == 0) {
    for (const Track& track : m_tracks) {
      msKept = std::max(msKept, av_rescale_q(track.nextPts, track.pStream->time_base, AVRational{1, 1000}));
    }
  }
  ReleaseFile();
  return msKept;
}

void CAviMux::ReleaseFile() {
  m_pContext.reset();
  m_pIo.reset();
  m_tracks.clear();
  m_pSink = nullptr;
}

void CAviMux::CutFile(HRESULT hr) { ReportCut(hr, FinishFile()); }

void CAviMux::ReportCut(HRESULT hr, int64_t msKept) {
  IFilterGraph* pGraph = GetFilterGraph();
  IMediaEventSink* pEvents = nullptr;
  if (pGraph == nullptr || FAILED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pEvents)))) {
    return;
  }
  pEvents->Notify(EC_FILE_WRITE_FAILED, LONG_PTR(hr), LONG_PTR(msKept));
  pEvents->Release();
}

void CAviMux::EndFile() {
  std::lock_guard<std::mutex> lock(m_csMux);
  if (!m_pContext) return;
  // A clip that no sample reached holds nothing to play: it leaves no file.
  if (m_nChunks == 0 && SUCCEEDED(m_hrWrite)) {
    if (m_pSink != nullptr) m_pSink->Discard();
    ReleaseFile();
    return;
  }
  // A file that a stop cannot finish is told of too: it may not play.
  if (FinishFile() < 0) ReportCut(FAILED(m_hrWrite) ? m_hrWrite : E_FAIL, -1);
}

int CAviMux::WritePacket(void* pOpaque, uint8_t* pData, int cb) {
  auto* pMux = static_cast<CAviMux*>(pOpaque);
  if (FAILED(pMux->m_hrWrite)) return AVERROR(EIO);
  const HRESULT hr = pMux->m_pSink == nullptr ? E_FAIL : pMux->m_pSink->WriteAt(pMux->m_position, pData, cb);
  if (FAILED(hr)) {
    pMux->m_hrWrite = hr;
    return AVERROR(EIO);
  }
  pMux->m_position += cb;
  pMux->m_size = std::max(pMux->m_size, pMux->m_position);
  return cb;
}

int64_t CAviMux::Seek(void* pOpaque, int64_t offset, int whence) {
  auto* pMux = static_cast<CAviMux*>(pOpaque);
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: pMux->m_position = offset; break;
    case SEEK_CUR: pMux->m_position += offset; break;
    case SEEK_END: pMux->m_position = pMux->m_size + offset; break;
    case AVSEEK_SIZE: return pMux->m_size;
    default: return AVERROR(EINVAL);
  }
  return pMux->m_position;
}

const CBuiltinClass g_aviMuxClass(CLSID_AviDest, &CAviMux::CreateInstance);

}  // namespace
