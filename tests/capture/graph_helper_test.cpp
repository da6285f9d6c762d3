/*
 * Exercises CGraphHelper, which finds pins by direction, name, category or media type, connects
 * filters directly or through a converter, and disconnects or removes filters in a graph. The
 * fixture puts a six-pin capture-like filter and a four-pin peer in one graph and links two pairs
 * of pins, so lookups meet both connected and unconnected pins. Most tests are tables of cases
 * that name the expected pin. A null name means the helper must return E_FAIL and leave the
 * out-pointer empty. Later tests build their own graphs to check removal rules and refusals.
 */
#include "graph_helper.h"

#include "graph_test_filters.h"

#include <qlcom/builtin_class.h>
#include <qlmedia/crossbar.h>
#include <qlmedia/graph_errors.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/video_converter.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

const CMediaType kRgb = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
const CMediaType kYuy2 = MakeType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
const CMediaType kAudio = MakeType(MEDIATYPE_Audio);
const CMediaType kAnalog = MakeType(MEDIATYPE_AnalogVideo);

std::u16string NameOf(IPin* pPin) {
  PIN_INFO info{};
  if (pPin == nullptr || FAILED(pPin->QueryPinInfo(&info))) return u"<none>";
  info.pFilter->Release();
  return info.achName;
}

// A capture-like filter; its pins in order:
//   0 input  "Video In"         no category   RGB24
//   1 input  "Analog Video In"  analog in     analog video
//   2 output "Capture"          capture       RGB24, audio
//   3 output "Preview"          preview       RGB24
//   4 output "Capture Audio"    capture       audio first, then RGB24
//   5 output "Still"            no category   YUY2
CComPtr<CPinTableFilter> MakeCaptureLike() {
  return CPinTableFilter::Create({
      {PINDIR_INPUT, u"Video In", nullptr, {kRgb}},
      {PINDIR_INPUT, u"Analog Video In", &PIN_CATEGORY_ANALOGVIDEOIN, {kAnalog}},
      {PINDIR_OUTPUT, u"Capture", &PIN_CATEGORY_CAPTURE, {kRgb, kAudio}},
      {PINDIR_OUTPUT, u"Preview", &PIN_CATEGORY_PREVIEW, {kRgb}},
      {PINDIR_OUTPUT, u"Capture Audio", &PIN_CATEGORY_CAPTURE, {kAudio, kRgb}},
      {PINDIR_OUTPUT, u"Still", nullptr, {kYuy2}},
  });
}

// A filter with an input and an output of every type, to connect to.
CComPtr<CPinTableFilter> MakePeer() {
  const CMediaType any = MakeType(GUID_NULL);
  // Pin 3 carries analog video, so it can feed the capture-like filter's analog input.
  return CPinTableFilter::Create({{PINDIR_INPUT, u"In", nullptr, {any}},
                                  {PINDIR_INPUT, u"In 2", nullptr, {any}},
                                  {PINDIR_OUTPUT, u"Out", nullptr, {kRgb}},
                                  {PINDIR_OUTPUT, u"Analog Out", nullptr, {kAnalog}}});
}

class GraphHelperTest : public ::testing::Test {
 protected:
  // After SetUp, pins 1 and 2 of the capture-like filter are connected and pins 0, 3, 4 and 5 are
  // free; the cases below rely on this.
  void SetUp() override {
    ASSERT_TRUE(m_pGraph);
    ASSERT_EQ(m_pGraph->AddFilter(m_pFilter, u"Capture Source"), S_OK);
    ASSERT_EQ(m_pGraph->AddFilter(m_pPeer, u"Peer"), S_OK);
    // Connected: "Capture" to the peer, the peer to "Analog Video In".
    ASSERT_EQ(m_pGraph->ConnectDirect(m_pFilter->Pin(2), m_pPeer->Pin(0), nullptr), S_OK);
    ASSERT_EQ(m_pGraph->ConnectDirect(m_pPeer->Pin(3), m_pFilter->Pin(1), nullptr), S_OK);
  }

  CComPtr<IGraphBuilder> m_pGraph = MakeGraph();
  CGraphHelper m_helper{m_pGraph};
  CComPtr<CPinTableFilter> m_pFilter = MakeCaptureLike();
  CComPtr<CPinTableFilter> m_pPeer = MakePeer();
};

TEST_F(GraphHelperTest, GetPinByDirectionNameAndState) {
  struct Case {
    const char* name;
    PIN_DIRECTION dir;
    const WCHAR* pName;
    BOOL bExact;
    int nState;
    const char16_t* pExpected;  // NULL: E_FAIL
  };
  // Without bExact the name matches as a case-sensitive part; with it, as the whole name in any
  // case. The state filter applies together with the name, so an unconnected "Capture" skips the
  // connected Capture pin and finds Capture Audio.
  const Case cases[] = {
      {"first output", PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_ANY, u"Capture"},
      {"first input", PINDIR_INPUT, nullptr, FALSE, PINSTATE_ANY, u"Video In"},
      {"first connected input", PINDIR_INPUT, nullptr, FALSE, PINSTATE_CONNECTED, u"Analog Video In"},
      {"first unconnected output", PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_UNCONNECTED, u"Preview"},
      {"part of a name", PINDIR_OUTPUT, u"Audio", FALSE, PINSTATE_ANY, u"Capture Audio"},
      {"part of a name is case-sensitive", PINDIR_OUTPUT, u"audio", FALSE, PINSTATE_ANY, nullptr},
      {"part of a name, unconnected", PINDIR_OUTPUT, u"Capture", FALSE, PINSTATE_UNCONNECTED, u"Capture Audio"},
      {"whole name in any case", PINDIR_OUTPUT, u"cAPTURE", TRUE, PINSTATE_ANY, u"Capture"},
      {"whole name, no longer one", PINDIR_OUTPUT, u"Capture", TRUE, PINSTATE_UNCONNECTED, nullptr},
      {"whole name of the other direction", PINDIR_INPUT, u"Preview", TRUE, PINSTATE_ANY, nullptr},
      {"no name like it", PINDIR_OUTPUT, u"Still Image", FALSE, PINSTATE_ANY, nullptr},
  };
  for (const Case& c : cases) {
    CComPtr<IPin> pPin;
    const HRESULT hr = m_helper.GetPin(m_pFilter, &pPin, c.dir, c.pName, c.bExact, c.nState);
    // A null expected name means E_FAIL and an empty out-pointer.
    EXPECT_EQ(hr, c.pExpected != nullptr ? S_OK : E_FAIL) << c.name;
    EXPECT_EQ(NameOf(pPin), c.pExpected != nullptr ? c.pExpected : u"<none>") << c.name;
  }
  // A filter whose pins are all unconnected has no connected pin, and any pin of the
  // direction is the first one.
  CComPtr<CPinTableFilter> pLoose = MakeCaptureLike();
  CComPtr<IPin> pPin;
  EXPECT_EQ(m_helper.GetPin(pLoose, &pPin, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_CONNECTED), E_FAIL);
  EXPECT_EQ(m_helper.GetPin(pLoose, &pPin, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_ANY), S_OK);
  // Pin 2 is the first output, since pins 0 and 1 are inputs.
  EXPECT_EQ(pPin.p(), pLoose->Pin(2));
}

TEST_F(GraphHelperTest, FindPinByCategory) {
  struct Case {
    const char* name;
    const GUID* pCategory;
    BOOL bUnconnectedOnly;
    const char16_t* pExpected;
  };
  // Capture is connected, so an unconnected capture search moves on to Capture Audio. The analog
  // input is connected and no other pin shares its category.
  const Case cases[] = {
      {"capture", &PIN_CATEGORY_CAPTURE, FALSE, u"Capture"},
      {"unconnected capture", &PIN_CATEGORY_CAPTURE, TRUE, u"Capture Audio"},
      {"preview", &PIN_CATEGORY_PREVIEW, FALSE, u"Preview"},
      {"analog video in, connected", &PIN_CATEGORY_ANALOGVIDEOIN, FALSE, u"Analog Video In"},
      {"analog video in, unconnected only", &PIN_CATEGORY_ANALOGVIDEOIN, TRUE, nullptr},
      {"video port", &PIN_CATEGORY_VIDEOPORT, FALSE, nullptr},
  };
  for (const Case& c : cases) {
    CComPtr<IPin> pPin;
    EXPECT_EQ(m_helper.FindPinByCategory(m_pFilter, &pPin, *c.pCategory, c.bUnconnectedOnly),
              c.pExpected != nullptr ? S_OK : E_FAIL)
        << c.name;
    EXPECT_EQ(NameOf(pPin), c.pExpected != nullptr ? c.pExpected : u"<none>") << c.name;
  }
  // Pins without IKsPropertySet have no category at all.
  CComPtr<IPin> pPin;
  // The peer's pins were created with no category.
  EXPECT_EQ(m_helper.FindPinByCategory(m_pPeer, &pPin, PIN_CATEGORY_CAPTURE, FALSE), E_FAIL);
}

TEST_F(GraphHelperTest, FindPinByCategoryAndTypeLooksAtTheFirstTypeOnly) {
  struct Case {
    const char* name;
    const GUID* pCategory;
    const GUID* pType;
    BOOL bUnconnectedOnly;
    const char16_t* pExpected;
  };
  // Only each pin's first listed type is compared. Capture lists RGB24 then audio, so an audio
  // search finds Capture Audio instead. With Capture connected, no free capture pin starts with
  // video.
  const Case cases[] = {
      {"capture video", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, u"Capture"},
      {"capture audio: the first pin's second type does not count", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, FALSE,
       u"Capture Audio"},
      {"unconnected capture video: the audio pin's second type does not count", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
       TRUE, nullptr},
      {"preview audio", &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Audio, FALSE, nullptr},
  };
  for (const Case& c : cases) {
    CComPtr<IPin> pPin;
    EXPECT_EQ(m_helper.FindPinByCategoryAndType(m_pFilter, &pPin, *c.pCategory, *c.pType, c.bUnconnectedOnly),
              c.pExpected != nullptr ? S_OK : E_FAIL)
        << c.name;
    EXPECT_EQ(NameOf(pPin), c.pExpected != nullptr ? c.pExpected : u"<none>") << c.name;
  }
  // A pin of the category that offers no types, or cannot list them, ends the search
  // before a later pin that would fit.
  for (bool bEnumFails : {false, true}) {
    // The fifth field makes the pin's type listing fail; in the other case the pin simply lists no
    // types.
    CComPtr<CPinTableFilter> pFilter = CPinTableFilter::Create({
        {PINDIR_OUTPUT, u"Mute", &PIN_CATEGORY_CAPTURE, {}, bEnumFails},
        {PINDIR_OUTPUT, u"Capture", &PIN_CATEGORY_CAPTURE, {kRgb}},
    });
    CComPtr<IPin> pPin;
    EXPECT_EQ(m_helper.FindPinByCategoryAndType(pFilter, &pPin, PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, FALSE), E_FAIL)
        << bEnumFails;
    EXPECT_FALSE(pPin);
  }
}

TEST_F(GraphHelperTest, GetPinByMediaType) {
  struct Case {
    const char* name;
    PIN_DIRECTION dir;
    const GUID* pMajor;
    const GUID* pSub;
    BOOL bUnconnectedOnly;
    const char16_t* pExpected;
  };
  // Unlike the category-and-type search, every listed type counts here, and GUID_NULL matches any
  // major type or subtype. Audio is only Capture's second type, yet it is found there first. Only
  // Still offers YUY2.
  const Case cases[] = {
      {"any output type", PINDIR_OUTPUT, &GUID_NULL, &GUID_NULL, FALSE, u"Capture"},
      {"audio among the types", PINDIR_OUTPUT, &MEDIATYPE_Audio, &GUID_NULL, FALSE, u"Capture"},
      {"unconnected audio", PINDIR_OUTPUT, &MEDIATYPE_Audio, &GUID_NULL, TRUE, u"Capture Audio"},
      {"YUY2 by subtype", PINDIR_OUTPUT, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, FALSE, u"Still"},
      {"YUY2 of any major type", PINDIR_OUTPUT, &GUID_NULL, &MEDIASUBTYPE_YUY2, FALSE, u"Still"},
      {"no such output", PINDIR_OUTPUT, &MEDIATYPE_Interleaved, &GUID_NULL, FALSE, nullptr},
      {"input that accepts RGB24", PINDIR_INPUT, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, FALSE, u"Video In"},
      {"input that accepts analog video", PINDIR_INPUT, &MEDIATYPE_AnalogVideo, &GUID_NULL, FALSE, u"Analog Video In"},
      {"unconnected input for analog video", PINDIR_INPUT, &MEDIATYPE_AnalogVideo, &GUID_NULL, TRUE, nullptr},
      {"no input takes audio", PINDIR_INPUT, &MEDIATYPE_Audio, &GUID_NULL, FALSE, nullptr},
  };
  for (const Case& c : cases) {
    CComPtr<IPin> pPin;
    EXPECT_EQ(m_helper.GetPinByMediaType(m_pFilter, &pPin, c.dir, *c.pMajor, *c.pSub, c.bUnconnectedOnly),
              c.pExpected != nullptr ? S_OK : E_FAIL)
        << c.name;
    EXPECT_EQ(NameOf(pPin), c.pExpected != nullptr ? c.pExpected : u"<none>") << c.name;
  }
}

TEST_F(GraphHelperTest, RefusesMissingArguments) {
  CGraphHelper noGraph(nullptr);
  CComPtr<IPin> pPin;
  IBaseFilter* pFilter = m_pFilter;
  IBaseFilter* pNone = nullptr;
  const AM_MEDIA_TYPE& rgb = kRgb;
  struct Case {
    const char* name;
    HRESULT result;
  };
  // Every call runs while the array is built, before any check. Each call lacks a graph, a filter,
  // an out-pointer or a type.
  const Case cases[] = {
      {"add: no graph", noGraph.AddFilterByCLSID(CLSID_VideoConverter, &pNone, u"X")},
      {"add: no out-pointer", m_helper.AddFilterByCLSID(CLSID_VideoConverter, nullptr, u"X")},
      {"get pin: no graph", noGraph.GetPin(m_pFilter, &pPin, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_ANY)},
      {"get pin: no filter", m_helper.GetPin(nullptr, &pPin, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_ANY)},
      {"get pin: no out-pointer", m_helper.GetPin(m_pFilter, nullptr, PINDIR_OUTPUT, nullptr, FALSE, PINSTATE_ANY)},
      {"category: no filter", m_helper.FindPinByCategory(nullptr, &pPin, PIN_CATEGORY_CAPTURE, FALSE)},
      {"category: no graph", noGraph.FindPinByCategory(m_pFilter, &pPin, PIN_CATEGORY_CAPTURE, FALSE)},
      {"category and type: no out-pointer",
       m_helper.FindPinByCategoryAndType(m_pFilter, nullptr, PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, FALSE)},
      {"media type: no filter", m_helper.GetPinByMediaType(nullptr, &pPin, PINDIR_OUTPUT, GUID_NULL, GUID_NULL, FALSE)},
      {"connect: no downstream type", m_helper.ConnectFilters(m_pFilter, &rgb, m_pPeer, nullptr, TRUE)},
      {"connect: no upstream filter", m_helper.ConnectFilters(nullptr, &rgb, m_pPeer, &rgb, TRUE)},
      {"connect: no graph", noGraph.ConnectFilters(m_pFilter, &rgb, m_pPeer, &rgb, TRUE)},
      {"disconnect: no pin", m_helper.DisconnectPin(nullptr)},
      {"disconnect all: no filter", m_helper.DisconnectAllPins(nullptr)},
      {"remove: no pointer", m_helper.RemoveFilter(nullptr)},
      {"remove: no filter", m_helper.RemoveFilter(&pNone)},
      {"remove: no graph", noGraph.RemoveFilter(&pFilter)},
      {"remove all: no graph", noGraph.RemoveAllExcept()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, E_INVALIDARG) << c.name;
  // The failed lookups left pPin empty, RemoveFilter without a graph left pFilter unchanged, and
  // the refused additions added no filter.
  EXPECT_FALSE(pPin);
  EXPECT_EQ(pFilter, static_cast<IBaseFilter*>(m_pFilter.p()));
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 2u);
}

// A filter class whose instances refuse to join a graph.
class CLonerFilter : public CBaseFilter {
 public:
  static constexpr CLSID kClsid = {0x7e57c0de, 0x6a0f, 0x4b11, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
  static HRESULT Create(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CLonerFilter(pUnkOuter), riid, ppv);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  // Refusing to join makes AddFilterByCLSID fail after it has created the object, so the helper's
  // clean-up is exercised.
  HRESULT JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_ACCESSDENIED; }

 private:
  explicit CLonerFilter(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, kClsid) {}
};
// Registers Create under kClsid so the helper can create the class by its identifier.
const CBuiltinClass g_lonerClass(CLonerFilter::kClsid, &CLonerFilter::Create);

TEST_F(GraphHelperTest, AddFilterByClassIdentifier) {
  IBaseFilter* pAdded = nullptr;
  // The helper hands back a referenced filter already named and placed in the graph; that
  // reference is released below.
  ASSERT_EQ(m_helper.AddFilterByCLSID(CLSID_VideoConverter, &pAdded, u"Converter"), S_OK);
  ASSERT_NE(pAdded, nullptr);
  EXPECT_EQ(FilterName(pAdded), u"Converter");
  EXPECT_EQ(GraphFilters(m_pGraph).back().p(), pAdded);
  pAdded->Release();

  // No class is registered under this identifier.
  const CLSID unknown = {0x7e57c0de, 0x6a0f, 0x4b11, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
  // A non-null starting value shows that a failure clears the out-pointer.
  pAdded = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(m_helper.AddFilterByCLSID(unknown, &pAdded, u"Nothing"), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(pAdded, nullptr);
  pAdded = reinterpret_cast<IBaseFilter*>(1);
  EXPECT_EQ(m_helper.AddFilterByCLSID(CLonerFilter::kClsid, &pAdded, u"Loner"), E_ACCESSDENIED);
  EXPECT_EQ(pAdded, nullptr);
  // Only the converter was added; the loner was not left in the graph.
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 3u);
}

TEST_F(GraphHelperTest, ConnectFiltersDirectlyOrThroughAConverter) {
  // The camera offers only 32x24 YUY2 and the sink takes only RGB24, so they cannot connect
  // directly.
  CComPtr<CPinTableFilter> pCamera = CPinTableFilter::Create(
      {{PINDIR_OUTPUT, u"Capture", &PIN_CATEGORY_CAPTURE, {MakeVideoType(MEDIASUBTYPE_YUY2, 32, 24, 333333)}}});
  CComPtr<CRecordingSink> pSink(CRecordingSink::Create({MEDIASUBTYPE_RGB24}));
  ASSERT_EQ(m_pGraph->AddFilter(pCamera, u"Camera"), S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(pSink, u"Sink"), S_OK);
  const AM_MEDIA_TYPE& yuy2 = kYuy2;
  const AM_MEDIA_TYPE& rgb = kRgb;
  const AM_MEDIA_TYPE& audio = kAudio;
  // Pins are picked by the given types: no camera output offers audio and no sink input takes it.
  EXPECT_EQ(m_helper.ConnectFilters(pCamera, &audio, pSink, &rgb, FALSE), E_FAIL);
  EXPECT_EQ(m_helper.ConnectFilters(pCamera, &yuy2, pSink, &audio, FALSE), E_FAIL);
  // With the last argument TRUE no converter is inserted, so the mismatch fails and the graph
  // still holds four filters.
  EXPECT_EQ(m_helper.ConnectFilters(pCamera, &yuy2, pSink, &rgb, TRUE), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 4u);
  // With FALSE the helper adds a Video Converter between the two.
  EXPECT_EQ(m_helper.ConnectFilters(pCamera, &yuy2, pSink, &rgb, FALSE), S_OK);
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 5u);
  EXPECT_EQ(FilterName(GraphFilters(m_pGraph).back()), u"Video Converter");
  // Both ends are taken now.
  EXPECT_EQ(m_helper.ConnectFilters(pCamera, &yuy2, pSink, &rgb, FALSE), E_FAIL);
}

TEST_F(GraphHelperTest, DisconnectPinBreaksBothSides) {
  CComPtr<IPin> pPreview(m_pFilter->Pin(3));
  // The Preview pin has no connection to break.
  EXPECT_EQ(m_helper.DisconnectPin(pPreview), E_FAIL);
  EXPECT_EQ(m_helper.DisconnectPin(m_pFilter->Pin(2)), S_OK);
  EXPECT_FALSE(Peer(m_pFilter->Pin(2)));
  EXPECT_FALSE(Peer(m_pPeer->Pin(0)));
  // While the graph runs, the graph refuses.
  CComPtr<IMediaControl> pControl;
  ASSERT_EQ(m_pGraph.QueryInterface(IID_IMediaControl, &pControl), S_OK);
  ASSERT_EQ(pControl->Run(), S_OK);
  // Pin 1 is connected, but the running graph refuses, and the link stays.
  EXPECT_EQ(m_helper.DisconnectPin(m_pFilter->Pin(1)), E_FAIL);
  EXPECT_TRUE(Peer(m_pFilter->Pin(1)));
  ASSERT_EQ(pControl->Stop(), S_OK);
}

TEST_F(GraphHelperTest, DisconnectAllPinsLeavesNoConnection) {
  // A second link gives the filter three connected pins to break.
  ASSERT_EQ(m_pGraph->ConnectDirect(m_pFilter->Pin(3), m_pPeer->Pin(1), nullptr), S_OK);
  EXPECT_EQ(m_helper.DisconnectAllPins(m_pFilter), S_OK);
  for (int i = 0; i < m_pFilter->GetPinCount(); ++i) EXPECT_FALSE(Peer(m_pFilter->Pin(i))) << i;
  for (int i = 0; i < m_pPeer->GetPinCount(); ++i) EXPECT_FALSE(Peer(m_pPeer->Pin(i))) << i;
  // A filter with nothing connected still returns S_OK.
  EXPECT_EQ(m_helper.DisconnectAllPins(m_pFilter), S_OK);
}

TEST_F(GraphHelperTest, RemoveFilterReleasesAndClearsThePointer) {
  IBaseFilter* pPeer = m_pPeer;
  // RemoveFilter releases the reference it is handed, so one is taken here; m_pPeer keeps the
  // filter alive.
  pPeer->AddRef();
  ASSERT_EQ(m_helper.RemoveFilter(&pPeer), S_OK);
  EXPECT_EQ(pPeer, nullptr);
  // Removing the peer broke both of its links to the capture-like filter.
  EXPECT_EQ(GraphFilters(m_pGraph).size(), 1u);
  EXPECT_FALSE(Peer(m_pFilter->Pin(1)));
  EXPECT_FALSE(Peer(m_pFilter->Pin(2)));
  // A filter that is not in the graph stays with the caller.
  IBaseFilter* pOutside = m_pPeer;
  // A filter outside the graph gets VFW_E_NOT_FOUND, and the caller's pointer is neither released
  // nor cleared.
  EXPECT_EQ(m_helper.RemoveFilter(&pOutside), VFW_E_NOT_FOUND);
  EXPECT_EQ(pOutside, static_cast<IBaseFilter*>(m_pPeer.p()));
}

TEST(GraphHelper, RemoveAllExceptKeepsTheThreeFiltersByExactName) {
  struct Case {
    const char* name;
    std::vector<std::u16string> names;
    std::vector<std::u16string> kept;
  };
  // Only the three names of the first case survive, and only when spelled exactly. Case changes,
  // suffixes and a trailing space all lead to removal. Survivors keep their graph order.
  const Case cases[] = {
      {"only the kept ones",
       {u"Tessaro Motion Detector", u"SampleGrab", u"Video Mixing Renderer"},
       {u"Tessaro Motion Detector", u"SampleGrab", u"Video Mixing Renderer"}},
      {"others go",
       {u"Capture Source", u"SampleGrab", u"Video Converter", u"Video Mixing Renderer", u"Analog Crossbar"},
       {u"SampleGrab", u"Video Mixing Renderer"}},
      {"case and suffixes matter",
       {u"SampleGrab 0001", u"video mixing renderer", u"Tessaro Motion Detector ", u"SampleGrab"},
       {u"SampleGrab"}},
      {"an empty graph", {}, {}},
  };
  for (const Case& c : cases) {
    CComPtr<IGraphBuilder> pGraph = MakeGraph();
    std::vector<CComPtr<CPinTableFilter>> filters;
    for (const std::u16string& name : c.names) {
      filters.push_back(MakePeer());
      ASSERT_EQ(pGraph->AddFilter(filters.back(), name.c_str()), S_OK) << c.name;
    }
    // Connections between a kept and a removed filter go with the removed one.
    if (filters.size() >= 2) {
      // Links filter 0's output to filter 1's first input.
      ASSERT_EQ(pGraph->ConnectDirect(filters[0]->Pin(2), filters[1]->Pin(0), nullptr), S_OK);
    }
    CGraphHelper helper(pGraph);
    EXPECT_EQ(helper.RemoveAllExcept(), S_OK) << c.name;
    std::vector<std::u16string> kept;
    for (const auto& pFilter : GraphFilters(pGraph)) kept.push_back(FilterName(pFilter));
    EXPECT_EQ(kept, c.kept) << c.name;
    // In every case that removes anything, filter 0 is among the removed, so its link must be
    // gone.
    if (filters.size() >= 2 && c.kept.size() < c.names.size()) {
      EXPECT_FALSE(Peer(filters[0]->Pin(2))) << c.name;
    }
  }
}

TEST(GraphHelper, RemoveAllExceptReportsTheLastFailedRemoval) {
  CComPtr<IGraphBuilder> pGraph = MakeGraph();
  CComPtr<CPinTableFilter> pFilter = MakePeer();
  ASSERT_EQ(pGraph->AddFilter(pFilter, u"Capture Source"), S_OK);
  CComPtr<IMediaControl> pControl;
  ASSERT_EQ(pGraph.QueryInterface(IID_IMediaControl, &pControl), S_OK);
  ASSERT_EQ(pControl->Run(), S_OK);
  CGraphHelper helper(pGraph);
  // The running graph refuses the removal; its error is the result, and the filter stays.
  EXPECT_EQ(helper.RemoveAllExcept(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(GraphFilters(pGraph).size(), 1u);
  ASSERT_EQ(pControl->Stop(), S_OK);
  // Once stopped, removal succeeds and the graph ends empty, since "Capture Source" is not a kept
  // name.
  EXPECT_EQ(helper.RemoveAllExcept(), S_OK);
  EXPECT_TRUE(GraphFilters(pGraph).empty());
}

}  // namespace
