// The manager's format table and format choice over a capture pin with scripted
// capabilities, the requested sizes, and the bounded wait for a stopping graph.
#include "capture_graph_fixture.h"

#include <qlmedia/graph_errors.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/video_types.h>

#include <cstring>

namespace {

// The filler for every byte of a scripted block, so a test can tell which bytes the manager
// changed.
constexpr BYTE kFill = 0xAB;
// Block length and bitmap-header offset of the scripted VideoInfo2 capabilities.
constexpr size_t kVideoInfo2Size = 120;
constexpr size_t kVideoInfo2Header = 80;

// One scripted capability: how the query answers, and the type it gives.
struct Capability {
  // A failing value is returned by GetStreamCaps without a media type.
  HRESULT hr;
  GUID configFormat;  // the VIDEO_STREAM_CONFIG_CAPS format GUID
  GUID formattype;
  GUID subtype;
  ULONG cbFormat;
  size_t headerOffset;  // where the bitmap header lies in the block
  LONG width;
  LONG height;
};

// The block is exactly one VIDEOINFOHEADER, with the bitmap header at its usual offset, 48.
Capability VideoInfo(LONG width, LONG height, const GUID& subtype = MEDIASUBTYPE_RGB24) {
  return {S_OK,
          FORMAT_VideoInfo,
          FORMAT_VideoInfo,
          subtype,
          sizeof(VIDEOINFOHEADER),
          offsetof(VIDEOINFOHEADER, bmiHeader),
          width,
          height};
}

// A capture pin that answers only for its stream configuration, and records what the
// manager asks of it.
class CScriptedCapturePin : public IPin, public IAMStreamConfig {
 public:
  explicit CScriptedCapturePin(std::vector<Capability> capabilities) : m_capabilities(std::move(capabilities)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPin)) {
      *ppv = static_cast<IPin*>(this);
    } else if (IsEqualGUID(riid, IID_IAMStreamConfig)) {
      *ppv = static_cast<IAMStreamConfig*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // AddRef and Release only count and never delete, since the pin lives on the stack.
  ULONG AddRef() override { return ULONG(++m_references); }
  ULONG Release() override { return ULONG(--m_references); }

  HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return S_FALSE; }
  HRESULT ConnectedTo(IPin** ppPin) override {
    *ppPin = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
  HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
  HRESULT QueryDirection(PIN_DIRECTION* pDir) override {
    *pDir = PINDIR_OUTPUT;
    return S_OK;
  }
  HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
  HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override {
    // Keeps a copy of every format the manager sets, in order.
    m_formatsSet.emplace_back(*pmt);
    return S_OK;
  }
  HRESULT GetFormat(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
  HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) override {
    *piCount = int(m_capabilities.size());
    *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
  }
  HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override {
    // Records every index asked for, including those out of range, so a test can see which
    // capabilities were read.
    m_queried.push_back(iIndex);
    *ppmt = nullptr;
    if (iIndex < 0 || size_t(iIndex) >= m_capabilities.size()) return S_FALSE;
    const Capability& c = m_capabilities[size_t(iIndex)];
    if (FAILED(c.hr)) return c.hr;
    CMediaType mt(MEDIATYPE_Video);
    mt.SetSubtype(&c.subtype);
    mt.SetFormatType(&c.formattype);
    BYTE* pBlock = mt.AllocFormatBuffer(c.cbFormat);
    std::memset(pBlock, kFill, c.cbFormat);
    // The bitmap header (40 bytes) is written only when it fits whole: a 50-byte block with the
    // header at 48 gets none, and every byte stays kFill.
    if (c.headerOffset + sizeof(BITMAPINFOHEADER) <= c.cbFormat) {
      BITMAPINFOHEADER header{};
      header.biSize = sizeof header;
      header.biWidth = c.width;
      header.biHeight = c.height;
      std::memcpy(pBlock + c.headerOffset, &header, sizeof header);
    }
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.guid = c.configFormat;
    // Only the format GUID of the configuration caps is set; everything else is zero.
    std::memcpy(pSCC, &caps, sizeof caps);
    *ppmt = CreateMediaType(&mt);
    return S_OK;
  }

  // Public so the tests can read and clear what the manager asked.
  std::vector<int> m_queried;
  std::vector<CMediaType> m_formatsSet;

 private:
  std::vector<Capability> m_capabilities;
  int m_references = 0;
};

class FormatTableTest : public CaptureGraphFixture {
 protected:
  void SetUp() override {
    CaptureGraphFixture::SetUp();
    MakeGraph("");
  }
  HRESULT ConnectWith(int entry, IPin* pCapturePin) {
    // Passes only the entry and the pin; the other arguments are null.
    return m_graph->ConnectWithFormat(entry, pCapturePin, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(FormatTableTest, TableHoldsTheUsableCapabilitiesWithTheirSizeByFormatType) {
  Capability unknownType = VideoInfo(320, 240);
  unknownType.formattype = FORMAT_None;
  Capability shortBlock = VideoInfo(320, 240);
  shortBlock.cbFormat = 50;
  Capability noFormat = VideoInfo(176, 144);
  noFormat.configFormat = GUID_NULL;
  const Capability videoInfo2{
      S_OK, FORMAT_VideoInfo2, FORMAT_VideoInfo2, MEDIASUBTYPE_YUY2, kVideoInfo2Size, kVideoInfo2Header, 352, 288};
  Capability mpeg2 = videoInfo2;
  mpeg2.formattype = FORMAT_MPEG2Video;
  mpeg2.cbFormat = kVideoInfo2Size + 16;
  Capability mpeg1 = VideoInfo(704, 576, MEDIASUBTYPE_MJPG);
  mpeg1.formattype = FORMAT_MPEGVideo;
  const Capability failing{E_FAIL, FORMAT_VideoInfo, FORMAT_VideoInfo, MEDIASUBTYPE_RGB24, 88, 48, 640, 480};

  CScriptedCapturePin pin({failing, noFormat, VideoInfo(320, 240), videoInfo2, unknownType, shortBlock, mpeg2, mpeg1});
  ASSERT_EQ(m_graph->EnumStreamCaps(&pin), S_OK);
  // Capability 0 fails its query and capability 1 has GUID_NULL as its config format, so neither
  // has an entry. Capabilities 4 (unknown format type) and 5 (a block too short for its header)
  // stay in the table with no size. Each entry keeps the index of its capability.
  const struct {
    GUID subtype;
    LONG width;
    LONG height;
    int capability;
  } want[] = {
      {MEDIASUBTYPE_RGB24, 320, 240, 2}, {MEDIASUBTYPE_YUY2, 352, 288, 3}, {MEDIASUBTYPE_RGB24, 0, 0, 4},
      {MEDIASUBTYPE_RGB24, 0, 0, 5},     {MEDIASUBTYPE_YUY2, 352, 288, 6}, {MEDIASUBTYPE_MJPG, 704, 576, 7},
  };
  ASSERT_EQ(m_graph->FormatCount(), int(std::size(want)));
  for (int i = 0; i < m_graph->FormatCount(); ++i) {
    const CAPTURE_FORMAT& entry = m_graph->Format(i);
    EXPECT_TRUE(IsEqualGUID(entry.subtype, want[i].subtype)) << i;
    EXPECT_EQ(entry.width, want[i].width) << i;
    EXPECT_EQ(entry.height, want[i].height) << i;
    EXPECT_EQ(entry.nCapability, want[i].capability) << i;
  }
}

TEST_F(FormatTableTest, TableTakesTheFirst256Capabilities) {
  std::vector<Capability> many;
  // Widths 16 to 315, so the width of each entry shows which capability it came from.
  for (LONG i = 0; i < 300; ++i) many.push_back(VideoInfo(16 + i, 16));
  CScriptedCapturePin pin(many);
  ASSERT_EQ(m_graph->EnumStreamCaps(&pin), S_OK);
  ASSERT_EQ(m_graph->FormatCount(), MAX_CAPTURE_FORMATS);
  EXPECT_EQ(m_graph->Format(255).width, 16 + 255);
  EXPECT_EQ(m_graph->Format(255).nCapability, 255);
  // Index 255 as the last query shows that enumeration stopped at the table's end.
  EXPECT_EQ(pin.m_queried.back(), 255) << "capabilities past the table are not read";
}

TEST_F(FormatTableTest, ConnectingAsksForTheEntrysOwnCapabilityAndWritesItsSizeInsideTheBlock) {
  Capability shortBlock = VideoInfo(320, 240);
  shortBlock.cbFormat = 50;
  const Capability videoInfo2{
      S_OK, FORMAT_VideoInfo2, FORMAT_VideoInfo2, MEDIASUBTYPE_YUY2, kVideoInfo2Size, kVideoInfo2Header, 352, 288};
  Capability failing = VideoInfo(176, 144);
  failing.hr = E_FAIL;
  // The failing capability 0 has no entry, so entry i comes from capability i + 1.
  CScriptedCapturePin pin({failing, VideoInfo(640, 480), videoInfo2, shortBlock});
  ASSERT_EQ(m_graph->EnumStreamCaps(&pin), S_OK);
  ASSERT_EQ(m_graph->FormatCount(), 3);

  const struct {
    int entry;
    int capability;
    size_t headerOffset;  // 0: no header inside the block
  } cases[] = {{0, 1, offsetof(VIDEOINFOHEADER, bmiHeader)}, {1, 2, kVideoInfo2Header}, {2, 3, 0}};
  for (const auto& c : cases) {
    pin.m_queried.clear();
    pin.m_formatsSet.clear();
    // The connection fails, but the format is set on the pin first, exactly once.
    EXPECT_TRUE(FAILED(ConnectWith(c.entry, &pin))) << "the scripted pin is in no graph";
    EXPECT_EQ(pin.m_queried, std::vector<int>{c.capability}) << c.entry;
    ASSERT_EQ(pin.m_formatsSet.size(), 1u) << c.entry;
    const CMediaType& set = pin.m_formatsSet[0];
    const CAPTURE_FORMAT& entry = m_graph->Format(c.entry);
    EXPECT_TRUE(IsEqualGUID(*set.Type(), MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(*set.Subtype(), entry.subtype));
    // Every byte but the bitmap header's is as the capability gave it.
    for (size_t at = 0; at < set.FormatLength(); ++at) {
      const bool inHeader =
          c.headerOffset != 0 && at >= c.headerOffset && at < c.headerOffset + sizeof(BITMAPINFOHEADER);
      if (!inHeader) {
        ASSERT_EQ(set.Format()[at], kFill) << "entry " << c.entry << " byte " << at;
      }
    }
    if (c.headerOffset != 0) {
      BITMAPINFOHEADER header;
      std::memcpy(&header, set.Format() + c.headerOffset, sizeof header);
      EXPECT_EQ(header.biWidth, entry.width);
      EXPECT_EQ(header.biHeight, entry.height);
    }
  }
}

TEST_F(FormatTableTest, RequestedSizeFollowsTheWidth) {
  EXPECT_EQ(m_graph->GetCaptureWidth(), 640);
  EXPECT_EQ(m_graph->GetCaptureHeight(), 480);
  const struct {
    int width;
    int wantWidth;
    int wantHeight;
  } cases[] = {{176, 176, 144}, {320, 320, 240}, {352, 352, 288}, {704, 704, 576},
               {640, 640, 480}, {500, 640, 480}, {0, 640, 480},   {-176, 640, 480}};
  for (const auto& c : cases) {
    m_graph->SetCaptureSize(c.width);
    EXPECT_EQ(m_graph->GetCaptureWidth(), c.wantWidth) << c.width;
    EXPECT_EQ(m_graph->GetCaptureHeight(), c.wantHeight) << c.width;
  }
}

// A media control whose graph never reports that it has stopped.
class CStuckControl : public IMediaControl {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ULONG(++references); }
  ULONG Release() override { return ULONG(--references); }
  HRESULT Run() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Stop() override {
    ++stops;
    return S_OK;
  }
  // Every poll answers that the graph is still changing state, so the stop never completes.
  HRESULT GetState(LONG, OAFilterState* pfs) override {
    ++polls;
    *pfs = State_Running;
    return VFW_S_STATE_INTERMEDIATE;
  }

  int references = 0;
  int stops = 0;
  int polls = 0;
};

TEST_F(FormatTableTest, TeardownGivesUpOnAGraphThatDoesNotStopAndSaysSo) {
  CStuckControl control;
  m_graph->HoldMediaControl(&control);
  // Teardown stops once, polls more than once but a bounded number of times, reports failure and
  // releases the control.
  EXPECT_TRUE(FAILED(m_graph->TearDownGraph(FALSE)));
  EXPECT_EQ(control.stops, 1);
  EXPECT_GT(control.polls, 1);
  EXPECT_LE(control.polls, 20) << "the wait is bounded";
  EXPECT_EQ(control.references, 0) << "the control was let go";
}

}  // namespace
