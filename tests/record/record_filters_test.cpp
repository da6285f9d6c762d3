// The record graph's filters on their own: the AVI multiplexer and file writer (clips
// with video and audio read back with libavformat), the MJPEG compressor for each
// camera format, the MJPEG decompressor, and the smart tee.
#include "clip_reader.h"
#include "record_support.h"

#include <graph_test_filters.h>
#include <test_filters.h>
#include <test_pictures.h>

#include <qlmedia/avi_mux.h>
#include <qlmedia/file_sink.h>
#include <qlmedia/media_events.h>
#include <qlmedia/smart_tee.h>
#include <qlmedia/trans_in_place.h>
#include <qlmedia/video_compressor.h>
#include <qlmedia/video_types.h>
#include <qlmedia/wave_format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

// REFERENCE_TIME is in 100 ns units, so 333333 is about 33.3 ms a frame.
constexpr REFERENCE_TIME kFrameInterval = 333333;  // 30 frames a second

// A failed creation is reported as a non-fatal test failure and the pointer comes back empty.
template <class T>
CComPtr<T> Create(REFCLSID clsid, REFIID riid) {
  CComPtr<T> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, reinterpret_cast<void**>(&object)), S_OK);
  return object;
}

// The filter's pins with their names, in pin order.
std::vector<std::pair<std::u16string, CComPtr<IPin>>> NamedPins(IBaseFilter* pFilter) {
  std::vector<std::pair<std::u16string, CComPtr<IPin>>> pins;
  CComPtr<IEnumPins> pEnum;
  pFilter->EnumPins(&pEnum);
  CComPtr<IPin> pPin;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    PIN_INFO info{};
    pPin->QueryPinInfo(&info);
    // QueryPinInfo hands back a counted reference to the owning filter, released at once since
    // only the name is wanted.
    if (info.pFilter != nullptr) info.pFilter->Release();
    pins.emplace_back(info.achName, pPin);
  }
  return pins;
}

CComPtr<IPin> NamedPin(IBaseFilter* pFilter, const std::u16string& name) {
  for (const auto& pin : NamedPins(pFilter)) {
    // The first pin with that name wins; with none the result is null.
    if (pin.first == name) return pin.second;
  }
  return nullptr;
}

std::vector<std::u16string> PinNames(IBaseFilter* pFilter) {
  std::vector<std::u16string> names;
  for (const auto& pin : NamedPins(pFilter)) names.push_back(pin.first);
  return names;
}

HRESULT NameFile(IBaseFilter* pWriter, const std::string& path) {
  CComPtr<IFileSinkFilter> pSink;
  HRESULT hr = pWriter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&pSink));
  if (FAILED(hr)) return hr;
  // Each byte of the path becomes one char16_t, so only ASCII paths reach the writer unchanged.
  return pSink->SetFileName(std::u16string(path.begin(), path.end()).c_str(), nullptr);
}

// A graph of test sources feeding a multiplexer that writes one file.
class MuxGraph {
 public:
  // The mux and writer are added and the file is named before any source exists; the writer is
  // connected later by ConnectWriter.
  explicit MuxGraph(const std::string& path)
      : m_graph(MakeGraph()),
        m_pMux(Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter)),
        m_pWriter(Create<IBaseFilter>(CLSID_FileWriter, IID_IBaseFilter)) {
    EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(m_pMux, u"Avi Mux")));
    EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(m_pWriter, u"File Writer")));
    EXPECT_EQ(NameFile(m_pWriter, path), S_OK);
  }
  ~MuxGraph() {
    // The graph is stopped before its filters are removed, which also finishes the file for tests
    // that leave without calling Stop.
    Control()->Stop();
    for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(m_graph)) m_graph->RemoveFilter(pFilter);
  }

  // Adds a source of the type and connects it, through pMiddle when given, to the
  // multiplexer's next free input.
  CTestSource* AddSource(const CMediaType& type, LONG cbBuffer, IBaseFilter* pMiddle = nullptr) {
    CTestSource* pSource = CTestSource::Create({type}, cbBuffer);
    EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(pSource, nullptr)));
    CComPtr<IPin> pOut = pSource->Output();
    if (pMiddle != nullptr) {
      EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(pMiddle, nullptr)));
      // pMiddle sits between the source and the mux, and its output then stands in for the
      // source's.
      EXPECT_EQ(m_graph->ConnectDirect(pOut, PinOf(pMiddle, PINDIR_INPUT), nullptr), S_OK);
      pOut = PinOf(pMiddle, PINDIR_OUTPUT);
    }
    // The free input is looked up only now because the mux adds a new input after each connection.
    EXPECT_EQ(m_graph->ConnectDirect(pOut, FreeInput(), nullptr), S_OK);
    return pSource;
  }
  HRESULT ConnectWriter() {
    return m_graph->ConnectDirect(NamedPin(m_pMux, u"AVI Out"), PinOf(m_pWriter, PINDIR_INPUT), nullptr);
  }
  CComPtr<IPin> FreeInput() {
    for (const auto& pin : NamedPins(m_pMux)) {
      PIN_DIRECTION dir;
      pin.second->QueryDirection(&dir);
      // The first input pin without a peer is taken; null when every input is connected.
      if (dir == PINDIR_INPUT && !Peer(pin.second)) return pin.second;
    }
    return nullptr;
  }
  CComPtr<IMediaControl> Control() {
    CComPtr<IMediaControl> pControl;
    m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
    return pControl;
  }
  IBaseFilter* Mux() const { return m_pMux; }

 private:
  // Declared in the order the constructor's initialiser list builds them.
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IBaseFilter> m_pMux;
  CComPtr<IBaseFilter> m_pWriter;
};

TEST(AviMuxTest, VideoAndAudioOnTwoInputsMakeOnePlayableClip) {
  ScratchFolder folder;
  const std::string path = folder / "clip.avi";
  constexpr LONG kSize = 32;
  MuxGraph graph(path);
  // Before any source connects the mux shows its output and a single input.
  EXPECT_EQ(PinNames(graph.Mux()), (std::vector<std::u16string>{u"AVI Out", u"Input 01"}));
  const CMediaType video = MakeVideoType(MEDIASUBTYPE_RGB24, kSize, kSize, kFrameInterval);
  // One buffer holds one bottom-up RGB24 frame: row bytes times 32 rows.
  CTestSource* pVideo = graph.AddSource(video, DibRowBytes(kSize) * kSize);
  EXPECT_EQ(PinNames(graph.Mux()), (std::vector<std::u16string>{u"AVI Out", u"Input 01", u"Input 02"}))
      << "a connected input makes a new one";
  // Stereo 16-bit PCM at 8000 Hz: a 4000-byte buffer is 1000 samples per channel, an eighth of a
  // second.
  CTestSource* pAudio = graph.AddSource(MakePcmType(2, 8000, 16), 4000);
  ASSERT_EQ(graph.ConnectWriter(), S_OK);
  ASSERT_EQ(graph.Control()->Run(), S_OK);

  const std::vector<BYTE> picture = QuadrantFrame(MEDIASUBTYPE_RGB24, kSize, kSize);
  const std::vector<BYTE> sound(4000, 0x11);  // 1000 stereo samples of 16 bits
  // Video and audio buffers alternate, twelve of each.
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(pVideo->Push(picture.data(), LONG(picture.size())), S_OK);
    ASSERT_EQ(pAudio->Push(sound.data(), LONG(sound.size())), S_OK);
  }
  ASSERT_EQ(graph.Control()->Stop(), S_OK);

  std::vector<std::vector<uint8_t>> frames;
  const ClipInfo clip = ReadClip(path, &frames);
  ASSERT_TRUE(clip.bOpened);
  ASSERT_EQ(clip.streams.size(), 2u);
  EXPECT_EQ(clip.streams[0].codec, "rawvideo");
  EXPECT_EQ(clip.streams[0].width, kSize);
  EXPECT_EQ(clip.streams[0].height, kSize);
  // An interval of 333333 must read back as exactly 30 frames a second.
  EXPECT_DOUBLE_EQ(clip.streams[0].frameRate, 30.0);
  EXPECT_EQ(clip.streams[0].decoded, 12);
  EXPECT_EQ(clip.streams[0].headerFrames, 12);
  EXPECT_EQ(clip.streams[1].codec, "pcm_s16le");
  // Twelve buffers of 1000 samples per channel give 12000.
  EXPECT_EQ(clip.streams[1].audioSamples, 12000);
  // The rows come out the right way up: red at the top left, white at the bottom right.
  ASSERT_EQ(frames.size(), 12u);
  // Points 2 and 29 of 32 lie well inside their 16-pixel quadrants, away from the edges where
  // colours meet.
  for (const LONG x : {LONG(2), kSize - 3}) {
    for (const LONG y : {LONG(2), kSize - 3}) {
      const Bgr expected = QuadrantColour(x, y, kSize, kSize);
      // Pixel x,y of a top-down BGR frame 32 wide starts at byte (y * 32 + x) * 3.
      const uint8_t* pixel = frames[5].data() + (size_t(y) * kSize + size_t(x)) * 3;
      // Raw video is stored without loss, so the colour must match exactly.
      EXPECT_EQ(ColourDistance(Bgr{pixel[0], pixel[1], pixel[2]}, expected), 0) << x << "," << y;
    }
  }
}

// A clip stopped before its first sample, as an alarm that ends at once leaves it, would
// be a file with nothing to play: none stays. One sample makes one.
TEST(AviMuxTest, AClipThatNoSampleReachedLeavesNoFile) {
  constexpr LONG kSize = 32;
  const CMediaType video = MakeVideoType(MEDIASUBTYPE_RGB24, kSize, kSize, kFrameInterval);
  const std::vector<BYTE> picture = QuadrantFrame(MEDIASUBTYPE_RGB24, kSize, kSize);
  // The second 0 follows a run that made a file, showing the empty case still leaves nothing.
  for (const int frames : {0, 1, 0}) {
    ScratchFolder folder;
    const std::string path = folder / "clip.avi";
    {
      MuxGraph graph(path);
      CTestSource* pVideo = graph.AddSource(video, DibRowBytes(kSize) * kSize);
      ASSERT_EQ(graph.ConnectWriter(), S_OK);
      ASSERT_EQ(graph.Control()->Run(), S_OK);
      EXPECT_TRUE(std::filesystem::exists(path)) << "the file is made as the graph runs";
      for (int i = 0; i < frames; ++i) ASSERT_EQ(pVideo->Push(picture.data(), LONG(picture.size())), S_OK);
      ASSERT_EQ(graph.Control()->Stop(), S_OK);
    }
    // A file must remain exactly when at least one frame was pushed.
    ASSERT_EQ(std::filesystem::exists(path), frames > 0) << frames << " frames";
    if (frames == 0) continue;
    const ClipInfo clip = ReadClip(path);
    ASSERT_TRUE(clip.bOpened);
    // One pushed frame must decode as one and be counted as one in the header.
    EXPECT_EQ(clip.streams[0].decoded, frames);
    EXPECT_EQ(clip.streams[0].headerFrames, frames);
  }
}

TEST(AviMuxTest, InputsTakeVideoWithARateAndPcmAudioOnly) {
  CComPtr<IBaseFilter> pMux = Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter);
  // The first input exists before any connection, so types can be checked on it alone.
  CComPtr<IPin> pIn = NamedPin(pMux, u"Input 01");
  ASSERT_TRUE(pIn);
  const struct {
    const char* name;
    CMediaType type;
    bool accepted;
  } cases[] = {
      {"RGB24", MakeVideoType(MEDIASUBTYPE_RGB24, 64, 48, kFrameInterval), true},
      {"YUY2", MakeVideoType(MEDIASUBTYPE_YUY2, 64, 48, kFrameInterval), true},
      {"MJPG", MakeVideoType(MEDIASUBTYPE_MJPG, 64, 48, kFrameInterval), true},
      {"RGB24 top-down", MakeVideoType(MEDIASUBTYPE_RGB24, 64, 48, kFrameInterval, true), false},
      {"no frame rate", MakeVideoType(MEDIASUBTYPE_RGB24, 64, 48, 0), false},
      {"PCM 16", MakePcmType(1, 44100, 16), true},
      {"PCM 8", MakePcmType(2, 8000, 8), true},
      {"PCM 24", MakePcmType(2, 8000, 24), false},
      {"stream", CMediaType(MEDIATYPE_Stream), false},
  };
  for (const auto& c : cases) {
    // A refused type must give S_FALSE, not an error code.
    EXPECT_EQ(pIn->QueryAccept(&c.type), c.accepted ? S_OK : S_FALSE) << c.name;
  }
}

// A file writer over a file system with room for capacity bytes in all: the room is
// taken by the bytes written past what the file already holds and by the room kept
// ahead, as a file system takes blocks. A write that runs out of room writes what fits
// and fails with ENOSPC, as write(2) does. With bFailRewrite, a write at the file's
// start after the first one fails with EIO: a disk that fails as the header is rewritten.
class CSmallDisk final : public CBaseFilter {
 public:
  // Without a reference: the graph that it joins holds it.
  static CSmallDisk* Create(const std::string& path, LONGLONG capacity, bool bFailRewrite) {
    // The raw pointer is handed to the graph by AddFilter and lives while the graph holds it.
    return new CSmallDisk(path, capacity, bFailRewrite);
  }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }
  IPin* Input() { return &m_input; }
  // The size the file was finished at; -1 while unfinished.
  LONGLONG FinishedSize() const { return m_finished; }

 private:
  // Forwards byte-stream writes, reservations and finishing from the connected mux to the owning
  // CSmallDisk.
  class CInputPin final : public CBasePin, public IByteStreamSink {
   public:
    CInputPin(CSmallDisk* pDisk, std::recursive_mutex* pLock)
        : CBasePin(pDisk, pLock, nullptr, u"in", PINDIR_INPUT), m_pDisk(pDisk) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
      if (IsEqualGUID(riid, IID_IByteStreamSink)) return GetInterface(static_cast<IByteStreamSink*>(this), ppv);
      return CBasePin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override {
      // Only MEDIATYPE_Stream is accepted, whatever its subtype.
      return IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) ? S_OK : S_FALSE;
    }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }
    HRESULT WriteAt(LONGLONG position, const BYTE* pData, LONG cb) override {
      return m_pDisk->WriteAt(position, pData, cb);
    }
    HRESULT Reserve(LONGLONG cbEnd) override { return m_pDisk->Reserve(cbEnd); }
    HRESULT Finish(LONGLONG cbSize) override { return m_pDisk->Finish(cbSize); }
    // Discard is refused with E_NOTIMPL, so the file is never thrown away through this pin.
    HRESULT Discard() override { return E_NOTIMPL; }

   private:
    CSmallDisk* const m_pDisk;
  };

  // The file is opened truncated, so each run starts from an empty file.
  CSmallDisk(const std::string& path, LONGLONG capacity, bool bFailRewrite)
      : CBaseFilter(nullptr, GUID_NULL),
        m_input(this, &m_csFilter),
        m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        m_capacity(capacity),
        m_bFailRewrite(bFailRewrite) {}
  ~CSmallDisk() override {
    if (m_fd >= 0) close(m_fd);
  }

  HRESULT WriteAt(LONGLONG position, const BYTE* pData, LONG cb) {
    // The counter moves only when bFailRewrite is set; the first write always passes and any later
    // one starting below byte 64 fails with EIO.
    if (m_bFailRewrite && m_nWrites++ > 0 && position < 64) return HRESULT_FROM_ERRNO(EIO);
    // With capacity 1000 and 900 taken, a write of 100 at 950 ends at 1050: 1000 fits, the first
    // 50 bytes are written, all room is taken and ENOSPC is returned.
    const LONGLONG end = position + cb;
    // Writes that end within the room already taken, such as header rewrites, take no further
    // room.
    if (end > m_taken) {
      const LONGLONG fits = std::min(end, m_capacity);
      m_taken = std::max(m_taken, fits);
      if (fits < end) {
        if (fits > position) {
          EXPECT_EQ(pwrite(m_fd, pData, size_t(fits - position), position), fits - position);
        }
        return HRESULT_FROM_ERRNO(ENOSPC);
      }
    }
    // A write that fits is passed to pwrite whole; a short write reports the errno left by pwrite.
    return pwrite(m_fd, pData, size_t(cb), position) == cb ? S_OK : HRESULT_FROM_ERRNO(errno);
  }
  HRESULT Reserve(LONGLONG cbEnd) {
    // A reservation past capacity fails without changing what is taken; one that fits makes later
    // writes up to cbEnd free of further room.
    if (cbEnd > m_capacity) return HRESULT_FROM_ERRNO(ENOSPC);
    m_taken = std::max(m_taken, cbEnd);
    return S_OK;
  }
  HRESULT Finish(LONGLONG cbSize) {
    // The size is recorded even when truncation fails.
    m_finished = cbSize;
    return ftruncate(m_fd, cbSize) == 0 ? S_OK : E_FAIL;
  }

  CInputPin m_input;
  const int m_fd;
  const LONGLONG m_capacity;
  const bool m_bFailRewrite;
  LONGLONG m_taken = 0;
  int m_nWrites = 0;
  LONGLONG m_finished = -1;
};

struct CutClip {
  LONGLONG finishedSize = -1;
  bool bReported = false;  // the graph was told that writing failed
  HRESULT hr = S_OK;
  // The second parameter of EC_FILE_WRITE_FAILED, in milliseconds; -1 when nothing was kept.
  LONG_PTR msKept = 0;
};

// Records the frames of width x height onto the small disk, then stops.
CutClip RecordOntoSmallDisk(const std::string& path, LONGLONG capacity, bool bFailRewrite, int nFrames, LONG width,
                            LONG height) {
  CComPtr<IGraphBuilder> graph = MakeGraph();
  CComPtr<IBaseFilter> pMux = Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter);
  CSmallDisk* pDisk = CSmallDisk::Create(path, capacity, bFailRewrite);
  const CMediaType video = MakeVideoType(MEDIASUBTYPE_RGB24, width, height, kFrameInterval);
  CTestSource* pSource = CTestSource::Create({video}, DibRowBytes(width) * height);
  EXPECT_TRUE(SUCCEEDED(graph->AddFilter(pMux, u"Avi Mux")));
  EXPECT_TRUE(SUCCEEDED(graph->AddFilter(pDisk, u"Small Disk")));
  EXPECT_TRUE(SUCCEEDED(graph->AddFilter(pSource, nullptr)));
  EXPECT_EQ(graph->ConnectDirect(pSource->Output(), NamedPin(pMux, u"Input 01"), nullptr), S_OK);
  EXPECT_EQ(graph->ConnectDirect(NamedPin(pMux, u"AVI Out"), pDisk->Input(), nullptr), S_OK);
  CComPtr<IMediaControl> pControl;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  EXPECT_EQ(pControl->Run(), S_OK);
  const std::vector<BYTE> picture = QuadrantFrame(MEDIASUBTYPE_RGB24, width, height);
  // Every push must succeed even after the disk fills, so the source never sees the write failure.
  for (int i = 0; i < nFrames; ++i) EXPECT_EQ(pSource->Push(picture.data(), LONG(picture.size())), S_OK);
  EXPECT_EQ(pControl->Stop(), S_OK);

  CutClip cut;
  cut.finishedSize = pDisk->FinishedSize();
  CComPtr<IMediaEventEx> pEvents;
  graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&pEvents));
  long code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  // A zero timeout drains the queued events without waiting for more.
  while (pEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    if (code != EC_FILE_WRITE_FAILED) continue;
    EXPECT_FALSE(cut.bReported) << "one failure, one report";
    cut.bReported = true;
    cut.hr = HRESULT(param1);
    cut.msKept = param2;
  }
  // Removing the filters lets the graph drop its references to them before it goes.
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(graph)) graph->RemoveFilter(pFilter);
  return cut;
}

TEST(AviMuxTest, AFileSystemThatFillsEndsTheClipWithItsWholeFramesAndItsIndex) {
  ScratchFolder folder;
  constexpr int kFrames = 30;
  constexpr LONG kWidth = 160;
  constexpr LONG kHeight = 120;
  // A frame chunk is an 8-byte chunk header followed by one frame of DibRowBytes(160) * 120 bytes.
  constexpr LONGLONG kChunk = 8 + DibRowBytes(kWidth) * kHeight;
  // The whole clip's layout, from a disk with room to spare: the header, the chunks, the
  // index of 16 bytes a chunk after its 8-byte list header.
  const CutClip whole = RecordOntoSmallDisk(folder / "whole.avi", LONGLONG(1) << 30, false, kFrames, kWidth, kHeight);
  ASSERT_FALSE(whole.bReported);
  const LONGLONG cbWhole = whole.finishedSize;
  // What is left after 30 chunks and an index of 8 + 16 * 30 = 488 bytes is the header.
  const LONGLONG cbHeader = cbWhole - kFrames * kChunk - (8 + 16 * kFrames);
  ASSERT_GT(cbHeader, 0);
  ASSERT_EQ(ReadClip(folder / "whole.avi").streams.at(0).decoded, kFrames);

  const struct {
    const char* name;
    LONGLONG capacity;
    bool bFailRewrite;
    int leastKept;  // -1: the clip cannot be finished, and is said so
    int mostKept;
  } cases[] = {
      // The room ends half-way through frame 11: at most the room of one frame is held
      // back for the index.
      {"room ends in a frame", cbHeader + 10 * kChunk + kChunk / 2, false, 9, 10},
      {"room ends in the index", cbWhole - 8, false, kFrames - 2, kFrames - 1},
      {"room ends with the index", cbWhole, false, kFrames - 2, kFrames},
      {"room to spare", cbWhole + (1 << 20), false, kFrames, kFrames},
      {"the header rewrite fails", LONGLONG(1) << 30, true, -1, -1},
  };
  for (const auto& c : cases) {
    const std::string path = folder / (std::string(c.name) + ".avi");
    const CutClip cut = RecordOntoSmallDisk(path, c.capacity, c.bFailRewrite, kFrames, kWidth, kHeight);
    if (c.leastKept < 0) {
      EXPECT_TRUE(cut.bReported) << c.name;
      EXPECT_EQ(cut.hr, HRESULT_FROM_ERRNO(EIO)) << c.name;
      EXPECT_EQ(cut.msKept, -1) << c.name << ": a clip without its sizes is never reported as kept";
      continue;
    }
    const ClipInfo clip = ReadClip(path);
    ASSERT_TRUE(clip.bOpened) << c.name;
    ASSERT_EQ(clip.streams.size(), 1u) << c.name;
    const ClipStream& stream = clip.streams[0];
    EXPECT_GE(stream.decoded, c.leastKept) << c.name;
    EXPECT_LE(stream.decoded, c.mostKept) << c.name;
    EXPECT_EQ(stream.headerFrames, stream.decoded) << c.name << ": the header counts the frames kept";
    EXPECT_EQ(stream.packets, stream.decoded) << c.name;
    EXPECT_NEAR(stream.durationSeconds, stream.decoded / 30.0, 0.5 / 30) << c.name;
    // The file ends with its index: kept chunks, the index, nothing more.
    EXPECT_EQ(cut.finishedSize, cbHeader + stream.decoded * (kChunk + 16) + 8) << c.name;
    EXPECT_LE(cut.finishedSize, c.capacity) << c.name;
    EXPECT_EQ(cut.bReported, stream.decoded < kFrames) << c.name;
    if (cut.bReported) {
      EXPECT_EQ(cut.hr, HRESULT_FROM_ERRNO(ENOSPC)) << c.name;
      // 10 frames at 30 a second report 333 ms kept.
      EXPECT_EQ(cut.msKept, std::lround(stream.decoded * 1000 / 30.0)) << c.name;
    }
  }
}

TEST(FileWriterTest, NamesTheFileSystemCannotTakeAreRefused) {
  ScratchFolder folder;
  CComPtr<IBaseFilter> pWriter = Create<IBaseFilter>(CLSID_FileWriter, IID_IBaseFilter);
  const struct {
    std::string path;
    HRESULT expected;
  } cases[] = {
      {folder / "clip.avi", S_OK},
      {folder / std::string(255, 'n'), S_OK},
      {folder / std::string(256, 'n'), E_INVALIDARG},
      {folder.Path(), E_INVALIDARG},  // a folder, no file name
      {folder / "missing/clip.avi", E_INVALIDARG},
      {"", E_INVALIDARG},
      {folder / (std::string(200, 'd') + "/" + std::string(200, 'd') + "/" + std::string(4000, 'x')), E_INVALIDARG},
  };
  for (const auto& c : cases) EXPECT_EQ(NameFile(pWriter, c.path), c.expected) << c.path.size();
}

TEST(MjpegCompressorTest, EachCameraFormatBecomesAJpegClipOfTheSamePicture) {
  constexpr LONG kSize = 32;
  const struct {
    const char* name;
    GUID subtype;
    bool bTopDown;
  } cases[] = {
      {"RGB24", MEDIASUBTYPE_RGB24, false}, {"RGB24 top-down", MEDIASUBTYPE_RGB24, true},
      {"YUY2", MEDIASUBTYPE_YUY2, false},   {"NV12", MEDIASUBTYPE_NV12, false},
      {"I420", MEDIASUBTYPE_I420, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "clip.avi";
    {
      MuxGraph graph(path);
      CComPtr<IBaseFilter> pCompressor = Create<IBaseFilter>(CLSID_IndeoVideoCompressor, IID_IBaseFilter);
      const CMediaType type = MakeVideoType(c.subtype, kSize, kSize, kFrameInterval, c.bTopDown);
      // The compressor sits between source and mux, and the source buffer fits one frame of the
      // subtype.
      CTestSource* pSource = graph.AddSource(type, VideoFrameBytes(c.subtype, kSize, kSize), pCompressor);
      ASSERT_EQ(graph.ConnectWriter(), S_OK);
      ASSERT_EQ(graph.Control()->Run(), S_OK);
      std::vector<BYTE> frame = QuadrantFrame(c.subtype, kSize, kSize);
      if (c.bTopDown) {
        // The bottom-up picture's rows in the other order.
        std::vector<BYTE> flipped(frame.size());
        // Only RGB24 runs top-down here, so rows are DibRowBytes(32) long.
        const size_t stride = size_t(DibRowBytes(kSize));
        for (size_t row = 0; row < size_t(kSize); ++row) {
          std::copy_n(frame.begin() + ptrdiff_t(row * stride), stride,
                      flipped.begin() + ptrdiff_t((kSize - 1 - row) * stride));
        }
        frame = flipped;
      }
      // No Stop here: leaving the scope runs MuxGraph's destructor, which stops the graph and
      // finishes the file before it is read.
      for (int i = 0; i < 3; ++i) ASSERT_EQ(pSource->Push(frame.data(), LONG(frame.size())), S_OK);
    }
    std::vector<std::vector<uint8_t>> frames;
    const ClipInfo clip = ReadClip(path, &frames);
    ASSERT_EQ(clip.streams.size(), 1u);
    EXPECT_EQ(clip.streams[0].codec, "mjpeg");
    ASSERT_EQ(frames.size(), 3u);
    // Points 4 and 27 keep clear of the quadrant edges, and 24 allows for JPEG's loss.
    for (const LONG x : {LONG(4), kSize - 5}) {
      for (const LONG y : {LONG(4), kSize - 5}) {
        const uint8_t* pixel = frames[2].data() + (size_t(y) * kSize + size_t(x)) * 3;
        EXPECT_LE(ColourDistance(Bgr{pixel[0], pixel[1], pixel[2]}, QuadrantColour(x, y, kSize, kSize)), 24)
            << x << "," << y;
      }
    }
  }
}

TEST(MjpegDecompressorTest, JpegFramesBecomeBottomUpPicturesAndDamagedOnesAreDropped) {
  constexpr LONG kSize = 32;
  CComPtr<IGraphBuilder> graph = MakeGraph();
  CTestSource* pSource = CTestSource::Create({MakeVideoType(MEDIASUBTYPE_MJPG, kSize, kSize, kFrameInterval)},
                                             VideoFrameBytes(MEDIASUBTYPE_MJPG, kSize, kSize));
  FilterRef<CTestSource> source(pSource);
  CComPtr<IBaseFilter> pDecoder = Create<IBaseFilter>(CLSID_MjpegDecompressor, IID_IBaseFilter);
  CRecordingSink* pSink = CRecordingSink::Create({MEDIASUBTYPE_RGB24});
  FilterRef<CRecordingSink> sink(pSink);
  ASSERT_TRUE(SUCCEEDED(graph->AddFilter(pSource, nullptr)));
  ASSERT_TRUE(SUCCEEDED(graph->AddFilter(pDecoder, u"MJPEG Decompressor")));
  ASSERT_TRUE(SUCCEEDED(graph->AddFilter(pSink, nullptr)));
  ASSERT_EQ(graph->ConnectDirect(pSource->Output(), PinOf(pDecoder, PINDIR_INPUT), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinOf(pDecoder, PINDIR_OUTPUT), pSink->Input(), nullptr), S_OK);
  CComPtr<IMediaControl> control;
  ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  ASSERT_EQ(control->Run(), S_OK);

  const std::vector<BYTE> jpeg = QuadrantFrame(MEDIASUBTYPE_MJPG, kSize, kSize);
  // The first third of a valid JPEG, cut off mid-stream.
  const std::vector<BYTE> damaged(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() / 3));
  ASSERT_EQ(pSource->Push(jpeg.data(), LONG(jpeg.size())), S_OK);
  ASSERT_EQ(pSource->Push(damaged.data(), LONG(damaged.size())), S_OK);
  // A JPEG without Huffman tables must still decode, so only the cut frame is lost.
  const std::vector<BYTE> stripped = StripHuffmanTables(jpeg);
  ASSERT_EQ(pSource->Push(stripped.data(), LONG(stripped.size())), S_OK);
  ASSERT_EQ(control->Stop(), S_OK);

  // Three frames are pushed; only the whole and the stripped one may come out.
  ASSERT_EQ(pSink->FrameCount(), 2u) << "the damaged frame is dropped";
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<BYTE> picture = pSink->Frame(i);
    ASSERT_EQ(picture.size(), size_t(DibRowBytes(kSize) * kSize));
    for (const LONG x : {LONG(3), kSize - 4}) {
      for (const LONG y : {LONG(3), kSize - 4}) {
        // The last argument reads the picture as bottom-up rows, and 8 is the allowed decoding
        // loss.
        EXPECT_LE(ColourDistance(DibPixel(picture, kSize, kSize, x, y, false), QuadrantColour(x, y, kSize, kSize)), 8);
      }
    }
  }
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(graph)) graph->RemoveFilter(pFilter);
}

// An in-place filter that paints every sample it passes black.
class CPainter final : public CTransInPlaceFilter {
 public:
  static CPainter* Create() {
    HRESULT hr = S_OK;
    // The status set by the base constructor is not checked.
    return new CPainter(&hr);
  }
  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  HRESULT Transform(IMediaSample* pSample) override {
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // Only the bytes the sample holds are blackened, not its whole buffer.
    std::fill_n(pData, pSample->GetActualDataLength(), BYTE(0));
    return S_OK;
  }

 private:
  explicit CPainter(HRESULT* phr) : CTransInPlaceFilter(nullptr, GUID_NULL, phr, true) {}
};

TEST(SmartTeeTest, BothOutputsGetEveryFrameAndAPainterOnOneLeavesTheOtherAlone) {
  CComPtr<IGraphBuilder> graph = MakeGraph();
  const CMediaType type = MakeVideoType(MEDIASUBTYPE_RGB24, 8, 8, kFrameInterval);
  CTestSource* pSource = CTestSource::Create({type}, DibRowBytes(8) * 8);
  FilterRef<CTestSource> source(pSource);
  CComPtr<IBaseFilter> pTee = Create<IBaseFilter>(CLSID_SmartTee, IID_IBaseFilter);
  EXPECT_EQ(PinNames(pTee), (std::vector<std::u16string>{u"Input", u"Capture", u"Preview"}));
  CPainter* pPainter = CPainter::Create();
  FilterRef<CPainter> painter(pPainter);
  CRecordingSink* pCaptured = CRecordingSink::Create();
  FilterRef<CRecordingSink> captured(pCaptured);
  CRecordingSink* pPreviewed = CRecordingSink::Create();
  FilterRef<CRecordingSink> previewed(pPreviewed);
  for (IBaseFilter* pFilter : std::initializer_list<IBaseFilter*>{pSource, pTee, pPainter, pCaptured, pPreviewed}) {
    ASSERT_TRUE(SUCCEEDED(graph->AddFilter(pFilter, nullptr)));
  }
  // The outputs take their type from the input, so they connect after it.
  EXPECT_NE(graph->ConnectDirect(NamedPin(pTee, u"Capture"), pPreviewed->Input(), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(pSource->Output(), NamedPin(pTee, u"Input"), nullptr), S_OK);
  // The painter is on the branch served first.
  ASSERT_EQ(graph->ConnectDirect(NamedPin(pTee, u"Capture"), PinOf(pPainter, PINDIR_INPUT), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(PinOf(pPainter, PINDIR_OUTPUT), pCaptured->Input(), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(NamedPin(pTee, u"Preview"), pPreviewed->Input(), nullptr), S_OK);
  CComPtr<IMediaControl> control;
  ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  ASSERT_EQ(control->Run(), S_OK);

  std::vector<BYTE> frame(size_t(DibRowBytes(8) * 8));
  // Frame n is filled with byte n, so frame i on the preview branch must read i + 1.
  for (BYTE n = 1; n <= 5; ++n) {
    std::fill(frame.begin(), frame.end(), n);
    ASSERT_EQ(pSource->Push(frame.data(), LONG(frame.size())), S_OK);
  }
  // The capture branch has a thread of its own: its frames may still be on their way.
  EXPECT_TRUE(pCaptured->WaitForFrames(5));
  ASSERT_EQ(control->Stop(), S_OK);
  ASSERT_EQ(pCaptured->FrameCount(), 5u);
  ASSERT_EQ(pPreviewed->FrameCount(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // Every captured frame went through the painter and must be all zeros.
    EXPECT_EQ(pCaptured->Frame(i), std::vector<BYTE>(frame.size(), BYTE(0)));
    EXPECT_EQ(pPreviewed->Frame(i), std::vector<BYTE>(frame.size(), BYTE(i + 1)));
  }
  // Filters are removed so the graph drops its references before the FilterRef holders release
  // theirs.
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(graph)) graph->RemoveFilter(pFilter);
}

}  // namespace
