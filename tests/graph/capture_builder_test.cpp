// The capture graph builder over synthetic cameras: pin and interface searches, the
// crossbar it puts in front of a capture card, and preview rendering; the crossbar
// filter itself; routing an input while the camera streams.
#include "graph_test_filters.h"
#include "test_cameras.h"

#include <qlmedia/capture_graph_builder.h>
#include <qlmedia/crossbar_filter.h>
#include <qlmedia/graph_errors.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/stream_config.h>
#include <qlmedia/video_converter.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

namespace {

// QueryPinInfo hands back a reference to the pin's filter, which is released at once. A failed
// query yields "?".
std::u16string PinName(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info))) return u"?";
  info.pFilter->Release();
  return info.achName;
}

class BuilderTest : public ::testing::Test {
 protected:
  // Binds camera 0 of the synthetic set, adds it to the graph, then creates a builder, attaches it
  // to m_pGraph and fetches IMediaControl. A failed ASSERT returns only from Use, not from the
  // calling test.
  void Use(const char* pCamera) {
    m_pCameras.reset();  // restores the environment before the next camera sets it
    m_pCameras = std::make_unique<CTestCameras>(pCamera);
    m_pSource = BindCamera(0);
    ASSERT_TRUE(m_pSource);
    ASSERT_EQ(m_pGraph->AddFilter(m_pSource, u"Capture Source"), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&m_pBuilder)),
              S_OK);
    ASSERT_EQ(m_pBuilder->SetFiltergraph(m_pGraph), S_OK);
    ASSERT_EQ(m_pGraph.QueryInterface(IID_IMediaControl, &m_pControl), S_OK);
  }

  std::vector<std::u16string> FilterNames() {
    std::vector<std::u16string> names;
    for (const auto& pFilter : GraphFilters(m_pGraph)) names.push_back(FilterName(pFilter));
    return names;
  }

  std::unique_ptr<CTestCameras> m_pCameras;
  // Each fixture starts with its own graph. NoCrossbarForACameraWithOneInput replaces it before
  // each Use.
  CComPtr<IGraphBuilder> m_pGraph = MakeGraph();
  CComPtr<IMediaControl> m_pControl;
  CComPtr<ICaptureGraphBuilder2> m_pBuilder;
  CComPtr<IBaseFilter> m_pSource;
};

TEST_F(BuilderTest, TakesOneGraph) {
  Use("Cam");
  CComPtr<IGraphBuilder> pHeld;
  ASSERT_EQ(m_pBuilder->GetFiltergraph(&pHeld), S_OK);
  // A builder keeps the first graph it is given: a second SetFiltergraph gives E_UNEXPECTED, and
  // null gives E_POINTER.
  EXPECT_EQ(pHeld.p(), m_pGraph.p());
  EXPECT_EQ(m_pBuilder->SetFiltergraph(MakeGraph()), E_UNEXPECTED);
  EXPECT_EQ(m_pBuilder->SetFiltergraph(nullptr), E_POINTER);

  CComPtr<ICaptureGraphBuilder2> pFresh;
  ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                             reinterpret_cast<void**>(&pFresh)),
            S_OK);
  CComPtr<IGraphBuilder> pNone;
  // A builder with no graph refuses both queries and rendering with E_UNEXPECTED.
  EXPECT_EQ(pFresh->GetFiltergraph(&pNone), E_UNEXPECTED);
  EXPECT_EQ(pFresh->RenderStream(nullptr, nullptr, m_pSource, nullptr, nullptr), E_UNEXPECTED);
}

TEST_F(BuilderTest, FindPinByDirectionCategoryTypeAndState) {
  // The card's outputs are, in order, VP, Preview and Capture. Preview is then connected to the
  // sink so that the unconnected searches skip it.
  Use("Card:pins=videoport+preview+capture,inputs=composite+svideo");
  CComPtr<CRecordingSink> pSink(CRecordingSink::Create());
  ASSERT_EQ(m_pGraph->AddFilter(pSink, u"Sink"), S_OK);
  CComPtr<IPin> pPreview;
  ASSERT_EQ(m_pBuilder->FindPin(m_pSource, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0, &pPreview), S_OK);
  ASSERT_EQ(m_pGraph->Connect(pPreview, pSink->Input()), S_OK);
  struct Case {
    const char* name;
    PIN_DIRECTION dir;
    const GUID* pCategory;
    const GUID* pType;
    BOOL fUnconnected;
    int num;
    const char16_t* pExpected;  // NULL: E_FAIL
  };
  // num counts from 0 among the pins that pass every filter. For example, unconnected outputs are
  // VP and Capture, so index 1 is Capture, while among all outputs index 2 is Capture.
  const Case cases[] = {
      {"first output", PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, u"VP"},
      {"third output", PINDIR_OUTPUT, nullptr, nullptr, FALSE, 2, u"Capture"},
      {"no fourth output", PINDIR_OUTPUT, nullptr, nullptr, FALSE, 3, nullptr},
      {"capture category", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, u"Capture"},
      {"connected preview", PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0, u"Preview"},
      {"unconnected preview", PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, TRUE, 0, nullptr},
      {"second unconnected output", PINDIR_OUTPUT, nullptr, nullptr, TRUE, 1, u"Capture"},
      {"video type", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0, u"Capture"},
      {"interleaved type", PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, FALSE, 0, nullptr},
      {"input category", PINDIR_INPUT, &PIN_CATEGORY_ANALOGVIDEOIN, nullptr, FALSE, 0, u"Analog Video In"},
      {"category on the wrong side", PINDIR_INPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, nullptr},
  };
  // A null expected name means E_FAIL with no pin returned.
  for (const Case& c : cases) {
    CComPtr<IPin> pPin;
    const HRESULT hr = m_pBuilder->FindPin(m_pSource, c.dir, c.pCategory, c.pType, c.fUnconnected, c.num, &pPin);
    if (c.pExpected == nullptr) {
      EXPECT_EQ(hr, E_FAIL) << c.name;
      EXPECT_FALSE(pPin) << c.name;
    } else {
      ASSERT_EQ(hr, S_OK) << c.name;
      EXPECT_EQ(PinName(pPin), c.pExpected) << c.name;
    }
  }
  // A pin given as the source is checked as it is.
  CComPtr<IPin> pSame;
  // A pin passed as the source is matched itself, against the category: preview passes and capture
  // does not.
  EXPECT_EQ(m_pBuilder->FindPin(pPreview, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0, &pSame), S_OK);
  EXPECT_EQ(pSame.p(), pPreview.p());
  CComPtr<IPin> pNot;
  EXPECT_EQ(m_pBuilder->FindPin(pPreview, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, &pNot), E_FAIL);
  // A null source gives E_POINTER.
  EXPECT_EQ(m_pBuilder->FindPin(nullptr, PINDIR_OUTPUT, nullptr, nullptr, FALSE, 0, &pNot), E_POINTER);
}

TEST_F(BuilderTest, FindInterfaceOnTheCapturePin) {
  Use("Cam");
  // "Cam" has a single output, the capture pin. Its IAMStreamConfig is the pointer FindInterface
  // must return.
  const CComPtr<IPin> pCapture = PinOf(m_pSource, PINDIR_OUTPUT);
  CComPtr<IAMStreamConfig> pExpected;
  ASSERT_EQ(pCapture.QueryInterface(IID_IAMStreamConfig, &pExpected), S_OK);
  struct Case {
    const char* name;
    const GUID* pCategory;
    const GUID* pType;
    const IID* pIid;
    HRESULT result;
    void* pWanted;
  };
  // A category with no matching pin gives E_FAIL, while a pin without the interface gives
  // E_NOINTERFACE. With no category, the interface comes from a pin or from the filter itself.
  const Case cases[] = {
      {"stream config of the capture pin", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &IID_IAMStreamConfig, S_OK,
       pExpected.p()},
      {"any type", &PIN_CATEGORY_CAPTURE, nullptr, &IID_IAMStreamConfig, S_OK, pExpected.p()},
      {"no interleaved pin", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, &IID_IAMStreamConfig, E_FAIL, nullptr},
      {"no compression", &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &IID_IAMVideoCompression, E_NOINTERFACE, nullptr},
      {"no preview pin", &PIN_CATEGORY_PREVIEW, nullptr, &IID_IAMStreamConfig, E_FAIL, nullptr},
      {"without a category: a pin's", nullptr, nullptr, &IID_IAMStreamConfig, S_OK, pExpected.p()},
      {"without a category: the filter's", nullptr, nullptr, &IID_IBaseFilter, S_OK, m_pSource.p()},
      {"nobody's", nullptr, nullptr, &IID_IAMVideoCompression, E_NOINTERFACE, nullptr},
  };
  for (const Case& c : cases) {
    void* pInterface = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_pBuilder->FindInterface(c.pCategory, c.pType, m_pSource, *c.pIid, &pInterface), c.result) << c.name;
    EXPECT_EQ(pInterface, c.pWanted) << c.name;
    if (pInterface != nullptr) static_cast<IUnknown*>(pInterface)->Release();
  }
}

TEST_F(BuilderTest, PutsTheCrossbarInFrontOfACaptureCardOnce) {
  // The tuner and composite inputs each carry an audio partner, tuner and line, while svideo
  // carries none.
  Use("Card:inputs=tuner/tuner+composite/line+svideo");
  CComPtr<IAMStreamConfig> pConfig;
  ASSERT_EQ(m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_pSource, IID_IAMStreamConfig,
                                      reinterpret_cast<void**>(&pConfig)),
            S_OK);
  CComPtr<IPin> pAnalogIn;
  ASSERT_EQ(m_pBuilder->FindPin(m_pSource, PINDIR_INPUT, &PIN_CATEGORY_ANALOGVIDEOIN, nullptr, FALSE, 0, &pAnalogIn),
            S_OK);
  // Searching the card for its stream config and analog input added one "Analog Crossbar" to the
  // graph.
  EXPECT_EQ(FilterNames(), (std::vector<std::u16string>{u"Capture Source", u"Analog Crossbar"}));

  const CComPtr<IPin> pPeer = Peer(pAnalogIn);
  ASSERT_TRUE(pPeer);
  PIN_INFO info{};
  ASSERT_EQ(pPeer->QueryPinInfo(&info), S_OK);
  CComPtr<IBaseFilter> pCrossbarFilter(info.pFilter);
  info.pFilter->Release();
  // The crossbar's "Output 0" feeds the card's analog video input.
  EXPECT_EQ(std::u16string(info.achName), u"Output 0");
  CComPtr<IAMCrossbar> pCrossbar;
  ASSERT_EQ(pCrossbarFilter.QueryInterface(IID_IAMCrossbar, &pCrossbar), S_OK);

  LONG outputs = 0;
  LONG inputs = 0;
  ASSERT_EQ(pCrossbar->get_PinCounts(&outputs, &inputs), S_OK);
  // There are two outputs (video and audio decoder) and five inputs: three video inputs followed
  // by two audio inputs.
  EXPECT_EQ(outputs, 2);
  EXPECT_EQ(inputs, 5);
  struct PinInfo {
    BOOL bInput;
    LONG index;
    LONG related;
    LONG type;
  };
  // related pairs each video input with its audio partner in both directions, so tuner 0 pairs
  // with 3 and composite 1 with 4. Svideo has none (-1), and output 0 pairs with output 1.
  const PinInfo pins[] = {
      {TRUE, 0, 3, PhysConn_Video_Tuner},         {TRUE, 1, 4, PhysConn_Video_Composite},
      {TRUE, 2, -1, PhysConn_Video_SVideo},       {TRUE, 3, 0, PhysConn_Audio_Tuner},
      {TRUE, 4, 1, PhysConn_Audio_Line},          {FALSE, 0, 1, PhysConn_Video_VideoDecoder},
      {FALSE, 1, 0, PhysConn_Audio_AudioDecoder},
  };
  for (const PinInfo& pin : pins) {
    LONG related = -2;
    LONG type = 0;
    ASSERT_EQ(pCrossbar->get_CrossbarPinInfo(pin.bInput, pin.index, &related, &type), S_OK);
    EXPECT_EQ(related, pin.related) << pin.bInput << pin.index;
    EXPECT_EQ(type, pin.type) << pin.bInput << pin.index;
  }
  LONG routed = -2;
  // To start with, the video output carries input 0 (tuner) and the audio output carries its
  // partner, input 3.
  EXPECT_EQ(pCrossbar->get_IsRoutedTo(0, &routed), S_OK);
  EXPECT_EQ(routed, 0);
  EXPECT_EQ(pCrossbar->get_IsRoutedTo(1, &routed), S_OK);
  EXPECT_EQ(routed, 3);

  // Asking again adds nothing.
  CComPtr<IPin> pAgain;
  // The crossbar is already in place, so a second search adds no third filter.
  ASSERT_EQ(m_pBuilder->FindPin(m_pSource, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, &pAgain), S_OK);
  EXPECT_EQ(FilterNames().size(), 2u);
}

TEST_F(BuilderTest, NoCrossbarForACameraWithOneInput) {
  // Cameras with no inputs clause or with a single input get neither a crossbar nor
  // ICaptureUpstream.
  for (const char* pCamera : {"Webcam", "Camera:inputs=usb/usb"}) {
    m_pGraph = MakeGraph();
    Use(pCamera);
    CComPtr<IPin> pPin;
    ASSERT_EQ(m_pBuilder->FindPin(m_pSource, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0, &pPin), S_OK);
    EXPECT_EQ(FilterNames(), (std::vector<std::u16string>{u"Capture Source"})) << pCamera;
    CComPtr<ICaptureUpstream> pUpstream;
    EXPECT_EQ(m_pSource.QueryInterface(IID_ICaptureUpstream, &pUpstream), E_NOINTERFACE) << pCamera;
    // These release the last camera's interfaces before the next round's Use fills the same
    // members again.
    m_pControl.Release();
    m_pBuilder.Release();
    m_pSource.Release();
  }
}

TEST_F(BuilderTest, RenderStreamThroughAnIntermediateFilter) {
  // This camera has capture and preview pins, one 32x24 MJPG format and a fast pace.
  Use("Cam:pins=capture+preview,formats=32x24/MJPG,pace=fast");
  CComPtr<IBaseFilter> pConverter;
  ASSERT_EQ(CoCreateInstance(CLSID_VideoConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&pConverter)),
            S_OK);
  CComPtr<CRecordingSink> pSink(CRecordingSink::Create({MEDIASUBTYPE_RGB24}));
  ASSERT_EQ(m_pGraph->AddFilter(pConverter, u"Decoder"), S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(pSink, u"Renderer"), S_OK);

  // There is no videoport pin, so rendering that category fails.
  EXPECT_EQ(m_pBuilder->RenderStream(&PIN_CATEGORY_VIDEOPORT, nullptr, m_pSource, pConverter, pSink), E_FAIL);
  EXPECT_EQ(m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_pSource, pConverter, pSink), S_OK);
  CComPtr<IPin> pPreview;
  ASSERT_EQ(m_pBuilder->FindPin(m_pSource, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0, &pPreview), S_OK);
  EXPECT_EQ(Peer(pPreview).p(), PinOf(pConverter, PINDIR_INPUT).p());
  EXPECT_EQ(Peer(pSink->Input()).p(), PinOf(pConverter, PINDIR_OUTPUT).p());
  EXPECT_EQ(FilterNames().size(), 3u);
  // The preview is taken: nothing is left to render.
  EXPECT_EQ(m_pBuilder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, m_pSource, nullptr, pSink), E_FAIL);

  ASSERT_EQ(m_pControl->Run(), S_OK);
  EXPECT_TRUE(pSink->WaitForFrames(2));
  ASSERT_EQ(m_pControl->Stop(), S_OK);
  // Frames reach the sink decoded, sized as DibRowBytes(32) rows times 24.
  EXPECT_EQ(pSink->LastFrame().size(), size_t(DibRowBytes(32) * 24));
}

TEST_F(BuilderTest, RenderStreamWithoutASinkMustEndAtTheIntermediate) {
  Use("Cam:formats=32x24/YUYV");
  CComPtr<IBaseFilter> pConverter;
  ASSERT_EQ(CoCreateInstance(CLSID_VideoConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&pConverter)),
            S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(pConverter, u"Decoder"), S_OK);
  EXPECT_EQ(m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, m_pSource, pConverter, nullptr),
            VFW_E_CANNOT_RENDER);
  EXPECT_TRUE(Peer(PinOf(pConverter, PINDIR_INPUT)));
}

TEST_F(BuilderTest, RoutingAnInputWhileStreamingChangesThePicture) {
  // noise=0 with a red background makes input 0 plain red. The test expects input 1 to show green
  // and input 2 blue.
  Use("Card:inputs=composite+svideo+tuner,formats=32x24,pace=fast,noise=0,background=FF0000");
  CComPtr<CRecordingSink> pSink(CRecordingSink::Create());
  ASSERT_EQ(m_pGraph->AddFilter(pSink, u"Sink"), S_OK);
  ASSERT_EQ(m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, m_pSource, nullptr, pSink), S_OK);
  CComPtr<IAMCrossbar> pCrossbar;
  // Filter index 2 is the crossbar added by RenderStream, after Capture Source and Sink.
  ASSERT_EQ(m_pBuilder->FindInterface(nullptr, nullptr, GraphFilters(m_pGraph)[2], IID_IAMCrossbar,
                                      reinterpret_cast<void**>(&pCrossbar)),
            S_OK);
  // The top-left pixel (the last row of the bottom-up picture) shows the background.
  auto corner = [&]() {
    const std::vector<BYTE> frame = pSink->LastFrame();
    // The pixel is stored blue, green, red, and it is returned as red, green, blue.
    const BYTE* p = &frame[size_t(DibRowBytes(32) * 23)];
    return std::array<BYTE, 3>{p[2], p[1], p[0]};
  };
  auto waitForCorner = [&](std::array<BYTE, 3> rgb) {
    // Polls up to 500 times at 10 ms, about five seconds in all, for a frame with the wanted
    // corner.
    for (int i = 0; i < 500; ++i) {
      if (pSink->FrameCount() > 0 && corner() == rgb) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  ASSERT_EQ(m_pControl->Run(), S_OK);
  EXPECT_TRUE(waitForCorner({0xFF, 0, 0}));
  // Routing while the graph runs must switch the picture without a stop.
  ASSERT_EQ(pCrossbar->Route(0, 1), S_OK);
  EXPECT_TRUE(waitForCorner({0, 0xFF, 0}));
  ASSERT_EQ(pCrossbar->Route(0, 2), S_OK);
  EXPECT_TRUE(waitForCorner({0, 0, 0xFF}));
  LONG routed = -1;
  EXPECT_EQ(pCrossbar->get_IsRoutedTo(0, &routed), S_OK);
  EXPECT_EQ(routed, 2);
  ASSERT_EQ(m_pControl->Stop(), S_OK);
}

TEST(CrossbarFilter, RoutesWithinAKindAndAsTheHookAllows) {
  std::vector<std::pair<LONG, LONG>> hookCalls;
  HRESULT hookResult = S_OK;
  CComPtr<IAMCrossbar> pCrossbar;
  // Builds three inputs and two outputs, with output 0 starting on input 0 and output 1 unrouted.
  // The hook records each Route it sees and returns hookResult.
  ASSERT_EQ(CreateCrossbarFilter(
                {{PhysConn_Video_Tuner, 2}, {PhysConn_Video_SVideo, -1, false}, {PhysConn_Audio_Tuner, 0}},
                {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, {0, -1},
                [&](LONG out, LONG in) {
                  hookCalls.emplace_back(out, in);
                  return hookResult;
                },
                IID_IAMCrossbar, reinterpret_cast<void**>(&pCrossbar)),
            S_OK);
  struct CanRouteCase {
    LONG out, in;
    HRESULT result;
  };
  // Video output 0 accepts only input 0, and audio output 1 accepts only input 2. Other pairs give
  // S_FALSE, including svideo to output 0, and out-of-range indexes give E_INVALIDARG.
  const CanRouteCase canRoute[] = {
      {0, 0, S_OK},         {0, 1, S_FALSE},      {0, 2, S_FALSE},       {1, 2, S_OK},          {1, 0, S_FALSE},
      {2, 0, E_INVALIDARG}, {0, 3, E_INVALIDARG}, {-1, 0, E_INVALIDARG}, {0, -1, E_INVALIDARG},
  };
  for (const CanRouteCase& c : canRoute) EXPECT_EQ(pCrossbar->CanRoute(c.out, c.in), c.result) << c.out << c.in;

  EXPECT_EQ(pCrossbar->Route(1, 2), S_OK);
  // A pairing CanRoute refuses is rejected before the hook, as the recorded calls show.
  // Disconnecting with -1 reaches the hook, and its E_ACCESSDENIED is returned.
  EXPECT_EQ(pCrossbar->Route(0, 1), E_INVALIDARG);
  hookResult = E_ACCESSDENIED;
  EXPECT_EQ(pCrossbar->Route(1, -1), E_ACCESSDENIED);
  EXPECT_EQ(hookCalls, (std::vector<std::pair<LONG, LONG>>{{1, 2}, {1, -1}}));
  LONG routed = -2;
  EXPECT_EQ(pCrossbar->get_IsRoutedTo(1, &routed), S_OK);
  // The refused disconnect leaves output 1 on input 2.
  EXPECT_EQ(routed, 2);
  EXPECT_EQ(pCrossbar->get_IsRoutedTo(0, &routed), S_OK);
  EXPECT_EQ(routed, 0);
  // An output index past the last one, or a null out pointer, is refused.
  EXPECT_EQ(pCrossbar->get_IsRoutedTo(2, &routed), E_INVALIDARG);
  LONG related = 0;
  LONG type = 0;
  EXPECT_EQ(pCrossbar->get_CrossbarPinInfo(FALSE, 2, &related, &type), E_INVALIDARG);
  EXPECT_EQ(pCrossbar->get_CrossbarPinInfo(TRUE, 0, nullptr, &type), E_POINTER);
}

}  // namespace
