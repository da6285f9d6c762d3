// The V4L2 backend over a scripted driver: device listing, formats, inputs and controls
// as the capture source filter offers them, streaming, the driver's faults, and the
// camera as the capture graph manager meets it (format choice, input routing while
// streaming, the property page over the preview).
#include "capture_graph_fixture.h"
#include "fake_v4l2_driver.h"
#include "graph_support.h"
#include "graph_test_filters.h"

#include <frame_driver.h>
#include <test_pictures.h>

#include <qlafx/common_controls.h>
#include <qlmedia/stream_config.h>
#include <qlmedia/video_controls.h>
#include <qlmedia/video_types.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The friendly name the default script's capture node lists under, as the listing test checks.
constexpr char kCamera[] = "Fake USB Camera";

class V4l2CameraTest : public CaptureGraphFixture {
 protected:
  void TearDown() override {
    // The base TearDown runs first so the graph and its filters let go of the device before open
    // nodes and mappings are counted.
    CaptureGraphFixture::TearDown();
    if (m_pDriver) {
      EXPECT_EQ(m_pDriver->OpenNodes(), 0) << "every node is closed again";
      EXPECT_EQ(m_pDriver->Mappings(), 0) << "every buffer is unmapped again";
    }
  }

  // Puts the driver in place; the cameras listed from now on are its.
  void Install(FakeV4l2Script script = {}) {
    // The old scoped install is dropped before the driver it points at is replaced, so it never
    // outlives that driver; the member order below keeps the same rule when the fixture goes.
    m_pScoped.reset();
    m_pDriver = std::make_unique<CFakeV4l2Driver>(std::move(script));
    m_pScoped = std::make_unique<CScopedV4l2Driver>(m_pDriver.get());
  }

  // Expects exactly one listed camera and binds its moniker to a filter; with any other count it
  // returns null.
  CComPtr<IBaseFilter> Source() {
    const std::vector<CComPtr<IMoniker>> monikers = VideoInputMonikers();
    EXPECT_EQ(monikers.size(), 1u);
    CComPtr<IBaseFilter> pSource;
    if (monikers.size() == 1) {
      monikers[0]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pSource));
    }
    return pSource;
  }

  // The source's capture pin set to the format and connected to a sink, in a graph.
  struct Chain {
    CComPtr<IGraphBuilder> pGraph;
    CComPtr<IBaseFilter> pSource;
    CComPtr<CRecordingSink> pSink;
    CComPtr<IMediaControl> pControl;
  };
  Chain Connect(const GUID& subtype, LONG width, LONG height) {
    Chain chain{::MakeGraph(), Source(), CComPtr<CRecordingSink>(CRecordingSink::Create({subtype})), nullptr};
    EXPECT_TRUE(chain.pSource);
    if (!chain.pSource) return chain;
    EXPECT_EQ(chain.pGraph->AddFilter(chain.pSource, u"Capture Source"), S_OK);
    EXPECT_EQ(chain.pGraph->AddFilter(chain.pSink, u"Sink"), S_OK);
    CComPtr<IAMStreamConfig> pConfig;
    // The format is set on the capture pin before the graph connects it, so the connection uses
    // that subtype and size.
    EXPECT_EQ(PinOf(chain.pSource, PINDIR_OUTPUT).QueryInterface(IID_IAMStreamConfig, &pConfig), S_OK);
    // 333333 units of 100 ns is one frame every 1/30 s.
    CMediaType mt = MakeVideoType(subtype, width, height, 333333);
    EXPECT_EQ(pConfig->SetFormat(&mt), S_OK);
    EXPECT_EQ(chain.pGraph->Connect(PinOf(chain.pSource, PINDIR_OUTPUT), chain.pSink->Input()), S_OK);
    chain.pGraph.QueryInterface(IID_IMediaControl, &chain.pControl);
    return chain;
  }

  std::unique_ptr<CFakeV4l2Driver> m_pDriver;
  std::unique_ptr<CScopedV4l2Driver> m_pScoped;
  CScopedEnv m_v4l2{"QUORBEL_V4L2", "1"};
  CScopedEnv m_noTestCameras{"QUORBEL_TEST_CAMERAS", nullptr};
};

TEST_F(V4l2CameraTest, ListsTheCaptureNodeWithItsFormatsInputsAndControls) {
  Install();
  const std::vector<CComPtr<IMoniker>> monikers = VideoInputMonikers();
  ASSERT_EQ(monikers.size(), 1u) << "the metadata node captures no video";
  EXPECT_EQ(FriendlyName(monikers[0]), u"Fake USB Camera");

  CComPtr<IBaseFilter> pSource = Source();
  ASSERT_TRUE(pSource);
  // Binding the filter opens nothing; the node is opened only when streaming starts.
  EXPECT_EQ(m_pDriver->OpenNodes(), 0) << "the device stays closed until it streams";

  // Discrete YUYV sizes, and the capture sizes that fall on the steps of the MJPG range.
  CComPtr<IAMStreamConfig> pConfig;
  ASSERT_EQ(PinOf(pSource, PINDIR_OUTPUT).QueryInterface(IID_IAMStreamConfig, &pConfig), S_OK);
  struct Expected {
    const GUID* pSubtype;
    LONG width;
    LONG height;
  };
  // Compared by index, so this order is also the order the pin reports its capabilities in: YUY2's
  // discrete sizes first, then MJPG's stepped sizes.
  const Expected expected[] = {{&MEDIASUBTYPE_YUY2, 176, 144}, {&MEDIASUBTYPE_YUY2, 320, 240},
                               {&MEDIASUBTYPE_YUY2, 640, 480}, {&MEDIASUBTYPE_MJPG, 320, 240},
                               {&MEDIASUBTYPE_MJPG, 352, 288}, {&MEDIASUBTYPE_MJPG, 640, 480},
                               {&MEDIASUBTYPE_MJPG, 704, 576}};
  int count = 0;
  int size = 0;
  ASSERT_EQ(pConfig->GetNumberOfCapabilities(&count, &size), S_OK);
  ASSERT_EQ(count, int(std::size(expected)));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(pConfig->GetStreamCaps(i, &pmt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    const VIDEOINFOHEADER* pvih = VideoInfoOf(*pmt);
    ASSERT_NE(pvih, nullptr);
    EXPECT_TRUE(IsEqualGUID(pmt->subtype, *expected[i].pSubtype)) << i;
    EXPECT_EQ(pvih->bmiHeader.biWidth, expected[i].width) << i;
    EXPECT_EQ(pvih->bmiHeader.biHeight, expected[i].height) << i;
    EXPECT_EQ(caps.MinFrameInterval, 333333) << i;
    DeleteMediaType(pmt);
  }

  // Two video inputs make a crossbar; the disabled control is not offered.
  CComPtr<ICaptureUpstream> pUpstream;
  EXPECT_EQ(pSource.QueryInterface(IID_ICaptureUpstream, &pUpstream), S_OK);
  CComPtr<IVideoDeviceControls> pControls;
  ASSERT_EQ(pSource.QueryInterface(IID_IVideoDeviceControls, &pControls), S_OK);
  const std::vector<DeviceControl>& controls = pControls->Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0].name, "Brightness");
  EXPECT_EQ(controls[0].kind, DeviceControlKind::Integer);
  EXPECT_EQ(controls[0].minimum, -64);
  EXPECT_EQ(controls[0].maximum, 64);
  EXPECT_EQ(controls[1].kind, DeviceControlKind::Boolean);
  EXPECT_EQ(controls[2].kind, DeviceControlKind::Menu);
  const std::vector<std::pair<LONG, std::string>> items = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
  EXPECT_EQ(controls[2].items, items);

  // Controls reach the driver with the device closed.
  EXPECT_EQ(pControls->SetControl(V4L2_CID_BRIGHTNESS, -20), S_OK);
  EXPECT_EQ(m_pDriver->ControlValue(V4L2_CID_BRIGHTNESS), -20);
  LONG value = 0;
  EXPECT_EQ(pControls->GetControl(V4L2_CID_POWER_LINE_FREQUENCY, &value), S_OK);
  EXPECT_EQ(value, 1);
  // 65 is one above the reported maximum of 64, so the call fails and the driver keeps -20.
  EXPECT_TRUE(FAILED(pControls->SetControl(V4L2_CID_BRIGHTNESS, 65))) << "out of the driver's range";
  EXPECT_EQ(m_pDriver->ControlValue(V4L2_CID_BRIGHTNESS), -20);
}

TEST_F(V4l2CameraTest, AMenuWithoutEndIsReadOnlyAsFarAsItsItemsCanGo) {
  Install(FakeV4l2Script{{}, 0, true});
  CComPtr<IBaseFilter> pSource = Source();
  ASSERT_TRUE(pSource);
  CComPtr<IVideoDeviceControls> pControls;
  ASSERT_EQ(pSource.QueryInterface(IID_IVideoDeviceControls, &pControls), S_OK);
  ASSERT_EQ(pControls->Controls().size(), 4u);
  const DeviceControl& effects = pControls->Controls()[3];
  EXPECT_EQ(effects.kind, DeviceControlKind::Menu);
  const std::vector<std::pair<LONG, std::string>> items = {{0, "None"}, {1, "Sepia"}};
  EXPECT_EQ(effects.items, items);
  // The unending menu is still asked a bounded number of times, at most 3 + 256 = 259 queries.
  EXPECT_LE(m_pDriver->MenuQueries(), 3 + 256);
}

TEST_F(V4l2CameraTest, StreamsPackedRowsOfTheRoutedInput) {
  Install();
  Chain chain = Connect(MEDIASUBTYPE_YUY2, 320, 240);
  ASSERT_TRUE(chain.pControl);
  ASSERT_EQ(chain.pControl->Run(), S_OK);
  EXPECT_TRUE(m_pDriver->Streaming());
  ASSERT_TRUE(chain.pSink->WaitForFrames(3));
  ASSERT_EQ(chain.pControl->Stop(), S_OK);
  // Stopping ends the stream and closes the node again.
  EXPECT_FALSE(m_pDriver->Streaming());
  EXPECT_EQ(m_pDriver->OpenNodes(), 0);

  // The driver's padded rows arrive packed: Y of the first input, neutral chroma.
  std::vector<BYTE> expected(320 * 240 * 2);
  // 320 × 240 × 2 = 153600 bytes with no row padding: even bytes are the first input's luma, odd
  // bytes the neutral chroma 0x80.
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = i % 2 == 0 ? kFakeInputLuma[0] : 0x80;
  EXPECT_EQ(chain.pSink->Frame(0), expected);
}

TEST_F(V4l2CameraTest, DropsFramesTheDriverFlagsAsDamaged) {
  const struct {
    const char* name;
    const GUID* pSubtype;
  } cases[] = {{"YUY2", &MEDIASUBTYPE_YUY2}, {"MJPG", &MEDIASUBTYPE_MJPG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The driver flags frames as damaged here; waiting for 6 frames gives several delivered frames
    // to check.
    Install(FakeV4l2Script{{}, 2, false});
    Chain chain = Connect(*c.pSubtype, 320, 240);
    ASSERT_TRUE(chain.pControl);
    ASSERT_EQ(chain.pControl->Run(), S_OK);
    ASSERT_TRUE(chain.pSink->WaitForFrames(6));
    ASSERT_EQ(chain.pControl->Stop(), S_OK);
    // MJPG frames must each match the whole reference picture; YUY2 frames must contain no damaged
    // luma byte.
    const std::vector<BYTE> whole = QuadrantFrame(MEDIASUBTYPE_MJPG, 320, 240);
    for (size_t i = 0; i < chain.pSink->FrameCount(); ++i) {
      const std::vector<BYTE> frame = chain.pSink->Frame(i);
      if (*c.pSubtype == MEDIASUBTYPE_MJPG) {
        EXPECT_EQ(frame, whole) << "frame " << i;
      } else {
        EXPECT_EQ(std::count(frame.begin(), frame.end(), kFakeDamagedLuma), 0) << "frame " << i;
      }
    }
  }
}

TEST_F(V4l2CameraTest, AFormatTheDriverRefusesFailsInsteadOfStreamingAnother) {
  const struct {
    const char* name;
    const GUID* pSubtype;
    std::set<uint32_t> refused;
    bool bStreams;
    uint32_t code;  // the code streamed
  } cases[] = {
      {"MJPG", &MEDIASUBTYPE_MJPG, {}, true, V4L2_PIX_FMT_MJPEG},
      {"MJPG under its other code", &MEDIASUBTYPE_MJPG, {V4L2_PIX_FMT_MJPEG}, true, V4L2_PIX_FMT_JPEG},
      {"MJPG under neither code", &MEDIASUBTYPE_MJPG, {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG}, false, 0},
      {"YUYV refused", &MEDIASUBTYPE_YUY2, {V4L2_PIX_FMT_YUYV}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install(FakeV4l2Script{c.refused, 0, false});
    Chain chain = Connect(*c.pSubtype, 640, 480);
    ASSERT_TRUE(chain.pControl);
    const HRESULT hr = chain.pControl->Run();
    EXPECT_EQ(SUCCEEDED(hr), c.bStreams) << std::hex << hr;
    if (c.bStreams) {
      EXPECT_TRUE(chain.pSink->WaitForFrames(2));
      EXPECT_EQ(m_pDriver->StreamingCode(), c.code);
    } else {
      EXPECT_FALSE(m_pDriver->Streaming());
      EXPECT_EQ(m_pDriver->OpenNodes(), 0) << "a failed start closes the device";
    }
    // Stopped in every case, failed ones too, so the next Install starts with nothing streaming.
    chain.pControl->Stop();
  }
}

TEST_F(V4l2CameraTest, ManagerStreamsEachCaptureSizeInAFormatTheCameraHas) {
  Install();
  m_graph = std::make_unique<CTestCaptureGraph>();
  for (int width : {176, 320, 352}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(Start(kCamera, width), S_OK);
    EXPECT_EQ(m_graph->GetCaptureWidth(), width);
    EXPECT_TRUE(WaitForFrames(3, DibRowBytes(width) * m_graph->GetCaptureHeight()));
    // The camera lists 176 and 320 in YUY2 but 352 only in MJPG, so 352 must stream MJPEG and the
    // other two YUYV.
    EXPECT_EQ(m_pDriver->StreamingCode(), width == 352 ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV);
  }
  // A clean start leaves the manager with no messages for the user.
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(V4l2CameraTest, ManagerGivesUpAFormatTheDriverRefuses) {
  // Both MJPEG codes are refused, and 704 exists only as MJPG, so the manager has no format left
  // to try.
  Install(FakeV4l2Script{{V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG}, 0, false});
  m_graph = std::make_unique<CTestCaptureGraph>();
  EXPECT_TRUE(FAILED(Start(kCamera, 704)));
  EXPECT_FALSE(m_pDriver->Streaming());
}

TEST_F(V4l2CameraTest, ManagerRoutesTheSecondInputWhileStreaming) {
  Install();
  m_graph = std::make_unique<CTestCaptureGraph>();
  ASSERT_EQ(Start(kCamera, 320), S_OK);
  ASSERT_EQ(m_graph->GetVideoInputCount(), 2);
  EXPECT_EQ(m_graph->GetVideoInputName(0), "Video Composite");
  EXPECT_EQ(m_graph->GetVideoInputName(1), "Video SVideo");
  ASSERT_TRUE(WaitForFrames(2, DibRowBytes(320) * 240));
  // The driver refuses to switch while streaming: the stream stops, switches and goes on.
  EXPECT_EQ(m_graph->SelectVideoInput(1), S_OK);
  EXPECT_EQ(m_pDriver->Input(), 1);
  EXPECT_TRUE(m_pDriver->Streaming());
  // Pumps messages until the driver has produced at least three frames from the second input.
  EXPECT_TRUE(PumpUntil([&] { return m_pDriver->FramesOfInput(1) >= 3; }));
  EXPECT_TRUE(WaitForFrames(2, DibRowBytes(320) * 240)) << "the stream goes on after the switch";
}

TEST_F(V4l2CameraTest, PropertyPageChangesTheDriversControls) {
  Install();
  m_graph = std::make_unique<CTestCaptureGraph>();
  ASSERT_EQ(Start(kCamera, 320), S_OK);
  // Control 1 is the boolean flip and control 2 the power-line menu; the click toggles the flip to
  // 1, and item 2 of the menu is the value 2.
  const std::vector<pagetest::Step> steps = {
      [](HWND frame) {
        HWND page = GetDlgItem(frame, 0);
        ASSERT_NE(page, nullptr);
        char label[64] = {};
        GetWindowText(GetDlgItem(page, IDC_VIDEO_CONTROL_LABEL + 1), label, sizeof label);
        EXPECT_STREQ(label, "Horizontal Flip");
        pagetest::Click(GetDlgItem(page, IDC_VIDEO_CONTROL + 1));
        SendMessage(GetDlgItem(page, IDC_VIDEO_CONTROL + 2), CB_SETCURSEL, 2, 0);
        // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE the page reacts to is sent by
        // hand.
        SendMessage(page, WM_COMMAND, MAKEWPARAM(IDC_VIDEO_CONTROL + 2, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(GetDlgItem(page, IDC_VIDEO_CONTROL + 2)));
        // OK applies the changes and closes the frame, which the checks below rely on.
        pagetest::Click(GetDlgItem(frame, IDOK));
      },
  };
  pagetest::RunFrameScript(m_window.hwnd(), steps, [&] {
    m_graph->ShowDeviceProperties();
    return S_OK;
  });
  // Every step ran and the frame did not stay open.
  EXPECT_EQ(pagetest::g_script.nextStep, steps.size());
  EXPECT_FALSE(pagetest::g_script.leftOpen);
  EXPECT_EQ(m_pDriver->ControlValue(V4L2_CID_HFLIP), 1);
  EXPECT_EQ(m_pDriver->ControlValue(V4L2_CID_POWER_LINE_FREQUENCY), 2);
  EXPECT_TRUE(WaitForFrames(2, DibRowBytes(320) * 240)) << "the graph ran on under the frame";
}

}  // namespace
