// Frames of synthetic cameras through the filter graph: the scripted scene, converted
// camera formats, pausing, pacing, several pins, and stopping with a slow sink.
#include "graph_test_filters.h"
#include "stub_device.h"
#include "test_cameras.h"
#include "test_pictures.h"

#include <qlmedia/capture_source.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/synthetic_camera.h>
#include <qlmedia/video_types.h>

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

// Picture size used throughout: the streaming cameras ask for formats=32x24 to match, and the
// scene tests render at this size directly.
constexpr LONG kWidth = 32;
constexpr LONG kHeight = 24;

// Parses one camera text with no error list. A count other than one fails the test, but the
// function goes on and returns a default config when nothing was parsed, so callers never index an
// empty vector.
SyntheticCameraConfig ParseOne(const std::string& text) {
  std::vector<SyntheticCameraConfig> cameras = ParseTestCameras(text, nullptr);
  EXPECT_EQ(cameras.size(), 1u) << text;
  return cameras.empty() ? SyntheticCameraConfig() : cameras[0];
}

// The scene of frame n as the bottom-up DIB an RGB24 camera delivers.
std::vector<BYTE> ExpectedDib(const SyntheticCameraConfig& camera, int64_t frame, const SceneSettings& settings = {}) {
  // Packed top-down BGR, three bytes per pixel with no row padding: 32 * 24 * 3 = 2304 bytes.
  std::vector<BYTE> bgr(size_t(kWidth * kHeight * 3));
  RenderScene(camera, settings, kWidth, kHeight, frame, bgr.data());
  // DibRowBytes gives the stride. Only kWidth * 3 bytes per row are copied, so any stride bytes
  // after them stay zero.
  std::vector<BYTE> dib(size_t(DibRowBytes(kWidth) * kHeight));
  for (LONG row = 0; row < kHeight; ++row) {
    // Flips the rows because the DIB stores its bottom row first: scene row 0 lands in DIB row 23,
    // and scene row 23 in DIB row 0.
    std::copy_n(&bgr[size_t(row * kWidth * 3)], kWidth * 3, &dib[size_t(DibRowBytes(kWidth) * (kHeight - 1 - row))]);
  }
  return dib;
}

// Each test starts from a fresh graph made by MakeGraph. Build fills it with one camera and its
// sinks, and Sink reaches those sinks afterwards.
class CaptureStream : public ::testing::Test {
 protected:
  // Puts the camera's filter and the sinks into a new graph and connects the source's
  // output pins to the sinks in pin order.
  void Build(const char* pCamera, std::vector<CComPtr<CRecordingSink>> sinks) {
    // Kept as a separate step because assigning the new object directly would construct it before
    // the old one is destroyed.
    m_pCameras.reset();  // restores the environment before the next camera sets it
    m_pCameras = std::make_unique<CTestCameras>(pCamera);
    // Binds the first camera in the list just set, which is the only one here.
    m_pSource = BindCamera(0);
    ASSERT_TRUE(m_pSource);
    m_sinks = std::move(sinks);
    ASSERT_EQ(m_pGraph->AddFilter(m_pSource, u"Capture Source"), S_OK);
    CComPtr<IEnumPins> pEnum;
    // One enumerator serves the whole loop, so sink i is connected to the i-th pin. A camera with
    // fewer pins than sinks makes Next fail the assertion.
    ASSERT_EQ(m_pSource->EnumPins(&pEnum), S_OK);
    for (auto& pSink : m_sinks) {
      ASSERT_TRUE(SUCCEEDED(m_pGraph->AddFilter(pSink, u"Sink")));
      IPin* pPin = nullptr;
      ASSERT_EQ(pEnum->Next(1, &pPin, nullptr), S_OK);
      // The CComPtr takes its own reference, so the reference Next handed over is released at
      // once, leaving pOut as the only owner.
      CComPtr<IPin> pOut(pPin);
      pPin->Release();
      // Connect may insert filters between the pin and the sink; the format test below counts a
      // third filter for non-RGB cameras.
      ASSERT_EQ(m_pGraph->Connect(pOut, pSink->Input()), S_OK);
    }
    ASSERT_EQ(m_pGraph.QueryInterface(IID_IMediaControl, &m_pControl), S_OK);
  }

  // at() throws for an index past the sinks given to Build.
  CRecordingSink& Sink(size_t i = 0) { return *m_sinks.at(i); }

  std::unique_ptr<CTestCameras> m_pCameras;
  CComPtr<IGraphBuilder> m_pGraph = MakeGraph();
  CComPtr<IMediaControl> m_pControl;
  CComPtr<IBaseFilter> m_pSource;
  std::vector<CComPtr<CRecordingSink>> m_sinks;
};

// pace=fast makes frames without waiting, yet start times still follow the frame interval: frame i
// starts at i * 333333 (100 ns units), so frame 3 starts at 999999.
TEST_F(CaptureStream, FramesAreTheScriptedSceneWithStreamTimes) {
  const char* const pCamera = "Scene:formats=32x24,pace=fast,noise=5,seed=9,speed=5,size=40";
  Build(pCamera, {CRecordingSink::Create({MEDIASUBTYPE_RGB24})});
  ASSERT_EQ(m_pControl->Run(), S_OK);
  ASSERT_TRUE(Sink().WaitForFrames(8));
  ASSERT_EQ(m_pControl->Stop(), S_OK);
  // Parsing the same text yields the configuration the camera renders from, so ExpectedDib
  // reproduces each frame, including its seeded noise.
  const SyntheticCameraConfig camera = ParseOne(pCamera);
  const std::vector<REFERENCE_TIME> times = Sink().StartTimes();
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(Sink().Frame(i), ExpectedDib(camera, int64_t(i))) << "frame " << i;
    EXPECT_EQ(times[i], REFERENCE_TIME(i) * 333333) << "frame " << i;
  }
  // The square moves: frames differ, and a new run starts the scene again.
  EXPECT_NE(Sink().Frame(6), Sink().Frame(7));
  // Frames from index before onward come from the second run. The first of them must equal scene
  // frame 0, which shows that Run after Stop restarts the frame count.
  const size_t before = Sink().FrameCount();
  ASSERT_EQ(m_pControl->Run(), S_OK);
  ASSERT_TRUE(Sink().WaitForFrames(before + 1));
  ASSERT_EQ(m_pControl->Stop(), S_OK);
  EXPECT_EQ(Sink().Frame(before), ExpectedDib(camera, 0));
}

// Every camera here sends a non-RGB format, so Connect adds the converter. Pixels are compared
// within a per-format tolerance, which is wider for MJPG because JPEG is lossy.
TEST_F(CaptureStream, CameraFormatsArriveAsRgbThroughTheConverter) {
  struct Case {
    const char* pCamera;
    int tolerance;
  };
  const Case cases[] = {
      {"Yuyv:formats=32x24/YUYV,pace=fast,noise=0,object=FFFFFF", 4},
      {"Nv12:formats=32x24/NV12,pace=fast,noise=0,object=FFFFFF", 4},
      {"I420:formats=32x24/I420,pace=fast,noise=0,object=FFFFFF", 4},
      {"Mjpg:formats=32x24/MJPG,pace=fast,noise=0,object=FFFFFF", 8},
  };
  for (const Case& c : cases) {
    CComPtr<IGraphBuilder> pGraph = MakeGraph();
    // Replacing m_pGraph releases the previous case's graph before Build fills the new one.
    m_pGraph = pGraph;
    Build(c.pCamera, {CRecordingSink::Create({MEDIASUBTYPE_RGB24})});
    // Source, converter and sink.
    ASSERT_EQ(GraphFilters(m_pGraph).size(), 3u) << c.pCamera;
    ASSERT_EQ(m_pControl->Run(), S_OK);
    ASSERT_TRUE(Sink().WaitForFrames(6));
    ASSERT_EQ(m_pControl->Stop(), S_OK);
    // Frame 5: the square of side 6 spans x 14 to 19 and y 9 to 14.
    const std::vector<BYTE> frame = Sink().Frame(5);
    const std::vector<BYTE> expected = ExpectedDib(ParseOne(c.pCamera), 5);
    // Two background points in opposite corners, and one inside the square at (16, 11).
    const LONG points[][2] = {{2, 2}, {16, 11}, {29, 20}};
    for (const auto& point : points) {
      EXPECT_LE(ColourDistance(DibPixel(frame, kWidth, kHeight, point[0], point[1], false),
                               DibPixel(expected, kWidth, kHeight, point[0], point[1], false)),
                c.tolerance)
          << c.pCamera << " at " << point[0] << "," << point[1];
    }
    // Drops the old graph's control, source and sinks, so the next case's Build keeps nothing from
    // the last one.
    m_pControl.Release();
    m_pSource.Release();
    m_sinks.clear();
  }
}

// A paused graph must deliver nothing, even with a fast-paced camera; running it afterwards proves
// the camera does produce frames.
TEST_F(CaptureStream, NothingArrivesWhilePaused) {
  Build("Paused:formats=32x24,pace=fast", {CRecordingSink::Create()});
  ASSERT_EQ(m_pControl->Pause(), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Sink().FrameCount(), 0u);
  ASSERT_EQ(m_pControl->Run(), S_OK);
  EXPECT_TRUE(Sink().WaitForFrames(3));
  ASSERT_EQ(m_pControl->Pause(), S_OK);
  const size_t count = Sink().FrameCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(Sink().FrameCount(), count + 1);  // one frame may have been on its way
  ASSERT_EQ(m_pControl->Stop(), S_OK);
}

// fps=100 gives a frame interval of 10,000,000 / 100 = 100000, so the first three frames start at
// 0, 100000 and 200000. Real-time pacing is the default.
TEST_F(CaptureStream, RealTimeFramesCarryTheirFrameTimes) {
  Build("Paced:formats=32x24,fps=100", {CRecordingSink::Create()});
  ASSERT_EQ(m_pControl->Run(), S_OK);
  ASSERT_TRUE(Sink().WaitForFrames(3));
  ASSERT_EQ(m_pControl->Stop(), S_OK);
  const std::vector<REFERENCE_TIME> times = Sink().StartTimes();
  EXPECT_EQ(std::vector<REFERENCE_TIME>(times.begin(), times.begin() + 3),
            (std::vector<REFERENCE_TIME>{0, 100000, 200000}));
}

TEST_F(CaptureStream, PreviewAndCapturePinsCarryTheSameFrames) {
  // Build connects sinks in pin order, so sink 0 records the preview pin and sink 1 the capture
  // pin. The two must match frame for frame.
  Build("Twin:formats=32x24,pace=fast,pins=preview+capture", {CRecordingSink::Create(), CRecordingSink::Create()});
  ASSERT_EQ(m_pControl->Run(), S_OK);
  ASSERT_TRUE(Sink(0).WaitForFrames(4));
  ASSERT_TRUE(Sink(1).WaitForFrames(4));
  ASSERT_EQ(m_pControl->Stop(), S_OK);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Sink(0).Frame(i), Sink(1).Frame(i)) << i;
}

TEST_F(CaptureStream, NoFrameArrivesOnceStopReturns) {
  Build("Busy:formats=32x24,pace=fast", {CRecordingSink::Create()});
  // A 15 ms delay in the sink makes it likely that Stop arrives while a frame is being delivered.
  // InFlight at 0, and no change in the count over 50 ms, show that Stop waits for delivery and
  // nothing follows it. The four rounds reuse one graph, and before carries the count across
  // rounds.
  Sink().SetDelay(std::chrono::milliseconds(15));
  for (int round = 0; round < 4; ++round) {
    const size_t before = Sink().FrameCount();
    ASSERT_EQ(m_pControl->Run(), S_OK);
    ASSERT_TRUE(Sink().WaitForFrames(before + 2));
    ASSERT_EQ(m_pControl->Stop(), S_OK);
    EXPECT_EQ(Sink().InFlight(), 0) << round;
    const size_t after = Sink().FrameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Sink().FrameCount(), after) << round;
  }
}

// A camera held by another program cannot start: the graph does not pause.
TEST_F(CaptureStream, ADeviceThatCannotStartFailsThePause) {
  // The stub device is made with E_ACCESSDENIED, and Run is expected to return that same code.
  CComPtr<IBaseFilter> pSource;
  ASSERT_EQ(CreateCaptureSource(std::make_shared<CStubDevice>(E_ACCESSDENIED), IID_IBaseFilter,
                                reinterpret_cast<void**>(&pSource)),
            S_OK);
  CComPtr<CRecordingSink> pSink(CRecordingSink::Create());
  ASSERT_EQ(m_pGraph->AddFilter(pSource, u"Capture Source"), S_OK);
  ASSERT_EQ(m_pGraph->AddFilter(pSink, u"Sink"), S_OK);
  ASSERT_EQ(m_pGraph->Connect(PinOf(pSource, PINDIR_OUTPUT), pSink->Input()), S_OK);
  ASSERT_EQ(m_pGraph.QueryInterface(IID_IMediaControl, &m_pControl), S_OK);
  EXPECT_EQ(m_pControl->Run(), E_ACCESSDENIED);
  // Both start values are not stopped, so the checks fail if GetState does not write them.
  OAFilterState state = -1;
  EXPECT_EQ(m_pControl->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  FILTER_STATE filterState = State_Running;
  EXPECT_EQ(pSink->GetState(0, &filterState), S_OK);
  EXPECT_EQ(filterState, State_Stopped);
}

TEST(SyntheticScene, ControlsAndInputsChangeThePicture) {
  // size=50 makes the square half the 24-row height, a side of 12. background=102030 reads as red
  // 0x10, green 0x20, blue 0x30.
  const SyntheticCameraConfig camera = ParseOne("Scene:noise=0,background=102030,size=50,speed=4");
  std::vector<BYTE> plain(size_t(kWidth * kHeight * 3));
  std::vector<BYTE> other(plain.size());
  RenderScene(camera, {}, kWidth, kHeight, 3, plain.data());
  auto pixel = [&](const std::vector<BYTE>& bgr, LONG x, LONG y) {
    const BYTE* p = &bgr[size_t((y * kWidth + x) * 3)];
    return std::array<int, 3>{p[2], p[1], p[0]};  // red, green, blue
  };
  EXPECT_EQ(pixel(plain, 0, 0), (std::array<int, 3>{0x10, 0x20, 0x30}));
  // Frame 3: the square of side 12 has moved 12 pixels in from the left; rows 6 to 17.
  EXPECT_EQ(pixel(plain, 0, 6), (std::array<int, 3>{0xE0, 0xE0, 0xE0}));
  // Column 12 is just past the square's 12 columns (0 to 11), so it shows the background.
  EXPECT_EQ(pixel(plain, 12, 6), (std::array<int, 3>{0x10, 0x20, 0x30}));

  struct Case {
    const char* name;
    SceneSettings settings;
    LONG x, y;
    std::array<int, 3> rgb;
  };
  // Each SceneSettings holds input, brightness and mirror. Inputs rotate the colour channels, and
  // three inputs make a full cycle. Brightness 40 (0x28) lifts 0x10 to 0x38. Brightness 64 (0x40)
  // takes the object's 0xE0 past 0xFF, so it clamps. Brightness -64 takes 0x10 below zero, so it
  // clamps to 0. Mirroring moves the square to columns 20 to 31.
  const Case cases[] = {
      {"input 1 rotates the background once", {1, 0, false}, 31, 0, {0x30, 0x10, 0x20}},
      {"input 2 rotates it twice", {2, 0, false}, 31, 0, {0x20, 0x30, 0x10}},
      {"input 3 is input 0 again", {3, 0, false}, 31, 0, {0x10, 0x20, 0x30}},
      {"brightness adds to every channel", {0, 40, false}, 31, 0, {0x38, 0x48, 0x58}},
      {"brightness clamps", {0, 64, false}, 0, 6, {0xFF, 0xFF, 0xFF}},
      {"darkness clamps", {0, -64, false}, 0, 0, {0, 0, 0}},
      {"mirror moves the square to the right edge", {0, 0, true}, 31, 6, {0xE0, 0xE0, 0xE0}},
  };
  for (const Case& c : cases) {
    RenderScene(camera, c.settings, kWidth, kHeight, 3, other.data());
    EXPECT_EQ(pixel(other, c.x, c.y), c.rgb) << c.name;
  }
}

// Noise depends on the seed and the frame alone: the same pair renders identically, and changing
// either one changes the picture.
TEST(SyntheticScene, NoiseComesFromTheSeedAndTheFrame) {
  const SyntheticCameraConfig a = ParseOne("A:noise=20,seed=1");
  const SyntheticCameraConfig b = ParseOne("B:noise=20,seed=2");
  auto render = [](const SyntheticCameraConfig& camera, int64_t frame) {
    std::vector<BYTE> bgr(size_t(kWidth * kHeight * 3));
    RenderScene(camera, {}, kWidth, kHeight, frame, bgr.data());
    return bgr;
  };
  EXPECT_EQ(render(a, 4), render(a, 4));
  EXPECT_NE(render(a, 4), render(b, 4));
  EXPECT_NE(render(a, 4), render(a, 5));
  const std::vector<BYTE> noisy = render(a, 4);
  int lowest = 255;
  int highest = 0;
  for (size_t i = 0; i < 32 * 3; ++i) {  // the first row: background only
    lowest = std::min<int>(lowest, noisy[i]);
    highest = std::max<int>(highest, noisy[i]);
  }
  // The bounds allow bytes from 0x40 - 20 to 0x80 + 20. Noise of at most 20 either way spans at
  // most 40 around one base value, so a spread above 0x40 needs channels with different base
  // values.
  EXPECT_GE(lowest, 0x40 - 20);
  EXPECT_LE(highest, 0x80 + 20);
  EXPECT_GT(highest - lowest, 0x40);
}

// Cases run in order on one camera, so each case's before is whatever the earlier accepted cases
// left. A rejected value must leave the control unchanged. Brightness accepts -64 to 64, the
// boolean takes 1 but not 2, and the list takes index 2 but not 3.
TEST(SyntheticCamera, ControlsKeepTheirRanges) {
  const std::shared_ptr<CCaptureDevice> pCamera = CreateSyntheticCamera(ParseOne("Cam"));
  const std::vector<DeviceControl>& controls = pCamera->Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0].name, "Brightness");
  EXPECT_EQ(controls[1].kind, DeviceControlKind::Boolean);
  EXPECT_EQ(controls[2].items.size(), 3u);
  struct Case {
    size_t control;
    LONG value;
    HRESULT result;
  };
  const Case cases[] = {{0, 64, S_OK},        {0, 65, E_INVALIDARG}, {0, -64, S_OK},      {1, 1, S_OK},
                        {1, 2, E_INVALIDARG}, {2, 2, S_OK},          {2, 3, E_INVALIDARG}};
  for (const Case& c : cases) {
    const DWORD id = controls[c.control].id;
    LONG before = 0;
    ASSERT_EQ(pCamera->GetControl(id, &before), S_OK);
    EXPECT_EQ(pCamera->SetControl(id, c.value), c.result) << controls[c.control].name << " " << c.value;
    LONG after = 0;
    ASSERT_EQ(pCamera->GetControl(id, &after), S_OK);
    EXPECT_EQ(after, c.result == S_OK ? c.value : before);
  }
  LONG value = 0;
  // An id that matches no control is rejected.
  EXPECT_EQ(pCamera->GetControl(0x12345, &value), E_INVALIDARG);
}

}  // namespace
