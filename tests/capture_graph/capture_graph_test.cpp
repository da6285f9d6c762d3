// The live graph with synthetic cameras: building and streaming at each capture size,
// rebuilding, binding by name, detection through the manager, the picture with its
// overlays, the video port, crossbar inputs and the messages.
#include "capture_graph_fixture.h"
#include "clip_reader.h"
#include "record_support.h"
#include "test_frames.h"

#include <graph_helper.h>

#include <qlcom/com.h>
#include <qlmedia/pin_category.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

// The first camera in most of the lists below, so it is also the one bound when a requested name
// matches no listed camera.
constexpr char kDesk[] = "Desk Camera";
// Written into a zone's colour field as a LONG and then compared as a COLORREF against pixels of
// the renderer's image and of the preview window.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// The entry the detector is expected to start with: zero in every field except area mode and 50,
// so a zeroed or filled-in zone never compares equal to it.
MOTION_ZONE DefaultZone() { return MOTION_ZONE{0, 0, 0, 0, 0, 0, MOTION_MODE_AREA, 50}; }

// Wraps the array so the zone table can be returned and copied by value, which a bare array cannot
// be.
struct ZoneTable {
  MOTION_ZONE zones[MOTION_ZONE_COUNT];
};

ZoneTable DefaultZones() {
  ZoneTable table;
  for (MOTION_ZONE& zone : table.zones) zone = DefaultZone();
  return table;
}

// The detector's own view of its zones and interval.
ZoneTable ZonesOf(IBaseFilter* pDetector, int* pInterval) {
  // Zeroed first: if the interface is missing, the table comes back all zero and never matches
  // DefaultZones(), and the caller's interval stays as it was.
  ZoneTable table{};
  CComPtr<IMotionControl> control;
  // EXPECT rather than ASSERT, since fatal assertions may only be used in functions returning
  // void.
  EXPECT_EQ(pDetector->QueryInterface(IID_IMotionControl, reinterpret_cast<void**>(&control)), S_OK);
  if (control) {
    // GetParam fills the whole array, so the buffer must hold MOTION_ZONE_COUNT entries.
    control->GetParam(MOTION_PARAM_ZONES, table.zones);
    control->GetParam(MOTION_PARAM_INTERVAL, pInterval);
  }
  return table;
}

// Compares all MOTION_ZONE_COUNT entries byte for byte.
bool SameZones(const ZoneTable& a, const ZoneTable& b) { return std::memcmp(a.zones, b.zones, sizeof a.zones) == 0; }

// Filter order follows the order they were added, which changes when a converter joins, so name
// lists are compared sorted and duplicates still count.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class LiveGraphTest : public CaptureGraphFixture {
 protected:
  // The pixel of the renderer's current image, or CLR_INVALID when there is none.
  COLORREF ImagePixel(LONG x, LONG y) {
    BYTE* pDib = nullptr;
    // GetCurrentImage hands back a packed DIB that the caller must release with CoTaskMemFree,
    // done once the pixel has been read.
    if (FAILED(m_graph->Windowless()->GetCurrentImage(&pDib))) return CLR_INVALID;
    const COLORREF colour = DibPixel(pDib, x, y);
    CoTaskMemFree(pDib);
    return colour;
  }
  bool ImageShows(LONG x, LONG y, COLORREF colour) {
    // Polled, because a new colour reaches the renderer's image only after later frames have been
    // drawn.
    return PumpUntil([&] { return ImagePixel(x, y) == colour; });
  }
};

TEST_F(LiveGraphTest, BuildsAndStreamsAtEachCaptureSizeOrFallsBackTo640x480) {
  MakeGraph("Desk Camera;Small Camera:formats=176x144+640x480/YUY2");
  // `requested` goes to SetCaptureSize, while width and height are what the graph must actually
  // connect; for example, Small Camera offers only 176x144 and 640x480, so a request for 352 ends
  // at 640x480.
  const struct {
    const char* camera;
    int requested;
    LONG width;
    LONG height;
  } cases[] = {
      {kDesk, 176, 176, 144},
      {kDesk, 320, 320, 240},
      {kDesk, 352, 352, 288},
      {kDesk, 640, 640, 480},
      {kDesk, 704, 704, 576},
      // 352 is not offered: the fallback, through a converter.
      {"Small Camera", 352, 640, 480},
      {"Small Camera", 176, 176, 144},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.camera) + " at " + std::to_string(c.requested));
    ASSERT_EQ(Start(c.camera, c.requested), S_OK);
    EXPECT_EQ(m_graph->GetCaptureWidth(), c.width);
    EXPECT_EQ(m_graph->GetCaptureHeight(), c.height);

    // The grabber's type and every frame it hands on are of the connected size.
    const VIDEOINFOHEADER* pvih = VideoInfoOf(g_mtGrabber);
    ASSERT_NE(pvih, nullptr);
    EXPECT_EQ(pvih->bmiHeader.biWidth, c.width);
    // A negative biHeight marks a top-down DIB, so only the magnitude is compared.
    EXPECT_EQ(std::abs(pvih->bmiHeader.biHeight), c.height);
    EXPECT_TRUE(WaitForFrames(3, DibRowBytes(c.width) * c.height));

    LONG width = 0;
    LONG height = 0;
    // The renderer's own native size confirms that the picture reached it at the connected size
    // and not at a size converted on the way.
    ASSERT_EQ(m_graph->Windowless()->GetNativeVideoSize(&width, &height, nullptr, nullptr), S_OK);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  // Not even the fallback raises a message box.
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(LiveGraphTest, RebuildsTenTimesInARowWithANewDetectorEachTime) {
  MakeGraph("Desk Camera;Door Camera:formats=320x240/YUY2+640x480/YUY2+176x144/NV12");
  const struct {
    const char* camera;
    int size;
    bool converted;
  } steps[] = {
      {kDesk, 640, false},        {kDesk, 176, false},        {"Door Camera", 320, true}, {"Door Camera", 176, true},
      {kDesk, 352, false},        {"Door Camera", 640, true}, {kDesk, 320, false},        {kDesk, 704, false},
      {"Door Camera", 352, true}, {kDesk, 640, false},
  };
  int step = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(step) + ": " + s.camera + " at " + std::to_string(s.size));
    ASSERT_EQ(Start(s.camera, s.size), S_OK);

    // A detector of its own, with the filter's defaults, whatever was sent before.
    int interval = -1;
    EXPECT_TRUE(SameZones(ZonesOf(m_graph->Detector(), &interval), DefaultZones()));
    EXPECT_EQ(interval, 1);

    ZoneTable zones = DefaultZones();
    zones.zones[step % MOTION_ZONE_COUNT] =
        MOTION_ZONE{1, 2, 3, 40, 50, LONG(RGB(1, 2, BYTE(step))), MOTION_MODE_AREA, 20 + step};
    ASSERT_EQ(m_graph->SetDetectZones(zones.zones), S_OK);
    // The interval step + 2 is never 1, so a reused detector could not pass the default-interval
    // check by chance.
    ASSERT_EQ(m_graph->SetDetectInterval(step + 2), S_OK);
    EXPECT_TRUE(SameZones(ZonesOf(m_graph->Detector(), &interval), zones));
    EXPECT_EQ(interval, step + 2);

    std::vector<std::string> expected = {"Capture Source", "Tessaro Motion Detector", "SampleGrab",
                                         "Video Mixing Renderer"};
    if (s.converted) expected.push_back("Video Converter");
    EXPECT_EQ(Sorted(FilterNames()), Sorted(expected)) << "nothing of the last graph stays behind";
    // The frame length comes from the connected size, so fallback steps are checked at the size
    // actually streamed.
    EXPECT_TRUE(WaitForFrames(3, DibRowBytes(m_graph->GetCaptureWidth()) * m_graph->GetCaptureHeight()));
    ++step;
  }
}

TEST_F(LiveGraphTest, MovingObjectInAZoneRaisesTheAlarmAndAStillSceneDoesNot) {
  MakeGraph("Moving Camera:speed=8;Still Camera:speed=0");
  const struct {
    const char* camera;
    bool alarm;
  } cases[] = {{"Moving Camera", true}, {"Still Camera", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    ASSERT_EQ(Start(c.camera, 320), S_OK);
    ZoneTable zones = DefaultZones();
    // A zone in area mode that covers the whole 320 x 240 picture, so any moving object falls
    // inside it.
    zones.zones[0] = MOTION_ZONE{1, 0, 0, 320, 240, RGB(0, 255, 0), MOTION_MODE_AREA, 50};
    ASSERT_EQ(m_graph->SetDetectZones(zones.zones), S_OK);
    ASSERT_EQ(m_graph->SetDetectInterval(1), S_OK);

    bool raised = false;
    const int start = g_frameLog.count;
    // Stops at the first alarm, or once 30 frames have passed without one.
    PumpUntil([&] {
      const int alarm = m_graph->GetDetectAlarm();
      // Failures come back as negative HRESULTs such as E_FAIL, so this checks that each read
      // succeeded.
      EXPECT_GE(alarm, 0);
      raised = raised || alarm == 1;
      return raised || g_frameLog.count >= start + 30;
    });
    // A still scene only counts as quiet after 30 frames really went through the detector, not
    // because frames stopped.
    EXPECT_GE(g_frameLog.count, start + (c.alarm ? 1 : 30));
    EXPECT_EQ(raised, c.alarm);
  }
}

TEST_F(LiveGraphTest, DetectorOperationsWithoutADetectorFail) {
  MakeGraph(kDesk);
  const ZoneTable zones = DefaultZones();
  EXPECT_EQ(m_graph->GetDetectAlarm(), E_FAIL);
  EXPECT_EQ(m_graph->SetDetectZones(zones.zones), E_FAIL);
  EXPECT_EQ(m_graph->SetDetectInterval(3), E_FAIL);
  ASSERT_EQ(Start(kDesk), S_OK);
  // A fresh detector reports 0, no alarm, rather than a failure.
  EXPECT_EQ(m_graph->GetDetectAlarm(), 0);
  EXPECT_EQ(m_graph->TearDownGraph(FALSE), S_OK);
  EXPECT_EQ(m_graph->GetDetectAlarm(), E_FAIL) << "the teardown let the detector go";
}

TEST_F(LiveGraphTest, PictureCarriesTheZoneOutlinesAndFillsThePreviewWindow) {
  MakeGraph("Still Camera:speed=0,noise=0");
  ASSERT_EQ(Start("Still Camera", 320), S_OK);
  ZoneTable zones = DefaultZones();
  // Zone 1 runs from 40,30 to 200,150; the pixels tested show corners at 40,30 and 199,149, so the
  // right and bottom edges are exclusive, and 120,90 inside stays unpainted because only the
  // outline is drawn.
  zones.zones[1] = MOTION_ZONE{1, 40, 30, 200, 150, LONG(kMagenta), MOTION_MODE_AREA, 50};
  ASSERT_EQ(m_graph->SetDetectZones(zones.zones), S_OK);

  ASSERT_TRUE(ImageShows(40, 30, kMagenta));
  EXPECT_EQ(ImagePixel(199, 149), kMagenta);
  EXPECT_EQ(ImagePixel(120, 30), kMagenta);
  EXPECT_EQ(ImagePixel(199, 90), kMagenta);
  EXPECT_NE(ImagePixel(120, 90), kMagenta);
  EXPECT_NE(ImagePixel(20, 20), kMagenta);

  // Stretched over the whole 640 x 480 preview, then fitted again to a smaller one.
  EXPECT_TRUE(PumpUntil([&] { return m_window.Pixel(80, 60) == kMagenta; }));
  EXPECT_EQ(m_window.Pixel(399, 299), kMagenta);
  // At 320 x 240 the scale is back to one to one, so the same picture coordinates are checked in
  // the window after ResizeVideoWindow.
  ASSERT_TRUE(MoveWindow(m_window.hwnd(), 0, 0, 320, 240, TRUE));
  m_graph->ResizeVideoWindow();
  EXPECT_TRUE(PumpUntil([&] { return m_window.Pixel(40, 30) == kMagenta && m_window.Pixel(199, 149) == kMagenta; }));
}

TEST_F(LiveGraphTest, NoDeviceShowsTheMessageAndFailsTheBuild) {
  MakeGraph("");
  EXPECT_EQ(m_graph->GetDeviceCount(), 0);
  EXPECT_TRUE(FAILED(m_graph->SelectDevice(kDesk, m_window.hwnd())));
  ASSERT_EQ(m_messages.size(), 1u);
  // The text must match exactly, trailing space included.
  EXPECT_EQ(m_messages[0].text, "Cannot Find Any Device! ");
  // The low four bits hold the button set, and MB_OK is zero.
  EXPECT_EQ(m_messages[0].type & 0xF, MB_OK);
  // A failed build leaves no filters in the graph.
  EXPECT_TRUE(FilterNames().empty());
}

TEST_F(LiveGraphTest, BindsTheNamedDeviceTheLastOfTwinsOrElseTheFirstListed) {
  MakeGraph(
      "Desk Camera:background=00FF00,noise=0,size=1;Twin:background=FF0000,noise=0,size=1;"
      "Twin:background=0000FF,noise=0,size=1");
  ASSERT_EQ(m_graph->GetDeviceCount(), 3);
  const char* listed[] = {kDesk, "Twin", "Twin"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_graph->GetDeviceNameAt(i), listed[i]) << i;
  // Indexes outside 0..count-1 give an empty name rather than failing.
  EXPECT_EQ(m_graph->GetDeviceNameAt(-1), "");
  EXPECT_EQ(m_graph->GetDeviceNameAt(3), "");

  const struct {
    const char* requested;
    const char* bound;
    COLORREF background;
  } cases[] = {
      {"Twin", "Twin", RGB(0, 0, 255)},
      {"Nobody", kDesk, RGB(0, 255, 0)},
      {"Twin", "Twin", RGB(0, 0, 255)},
      {"twin", kDesk, RGB(0, 255, 0)},  // names compare exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    ASSERT_EQ(Start(c.requested, 176), S_OK);
    EXPECT_EQ(m_graph->GetDeviceName(), c.bound);
    // 170,5 lies near the top right-hand corner of the 176 x 144 picture.
    EXPECT_TRUE(ImageShows(170, 5, c.background));
  }
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(LiveGraphTest, SelectingWithoutAWindowLeavesTheRunningGraphAlone) {
  MakeGraph(kDesk);
  ASSERT_EQ(Start(kDesk, 176), S_OK);
  const std::vector<std::string> names = FilterNames();
  IBaseFilter* pDetector = m_graph->Detector();
  // Without a window the selection fails before anything is torn down: the same detector, the same
  // filters, and frames still arriving.
  EXPECT_EQ(m_graph->SelectDevice(kDesk, nullptr), E_FAIL);
  EXPECT_EQ(m_graph->Detector(), pDetector);
  EXPECT_EQ(FilterNames(), names);
  EXPECT_TRUE(WaitForFrames(3, DibRowBytes(176) * 144));
}

TEST_F(LiveGraphTest, VideoPortPinAlsoFeedsTheVideoPortManager) {
  MakeGraph("Port Camera:pins=videoport+capture;Preview Camera:pins=preview+capture;Desk Camera");
  const struct {
    const char* camera;
    int pinMode;
  } cases[] = {{"Port Camera", PINMODE_VIDEOPORT}, {"Preview Camera", PINMODE_PREVIEW}, {kDesk, PINMODE_CAPTURE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera);
    ASSERT_EQ(Start(c.camera, 176), S_OK);
    EXPECT_EQ(m_graph->PinMode(), c.pinMode);
    const std::vector<std::string> names = FilterNames();
    // Exactly one manager, and only for a camera whose pin mode is the video port.
    const bool hasManager = std::count(names.begin(), names.end(), "Video Port Manager") == 1;
    EXPECT_EQ(hasManager, c.pinMode == PINMODE_VIDEOPORT);
    if (hasManager) {
      CGraphHelper helper(m_graph->Graph());
      CComPtr<IPin> pPort;
      EXPECT_EQ(helper.FindPinByCategory(m_graph->Capture(), &pPort, PIN_CATEGORY_VIDEOPORT, FALSE), S_OK);
      CComPtr<IPin> pPeer;
      // The pin has a peer, so its stream is actually routed and not just found.
      EXPECT_EQ(pPort->ConnectedTo(&pPeer), S_OK) << "the video-port pin is connected";
    }
    EXPECT_TRUE(WaitForFrames(3, DibRowBytes(176) * 144));
  }
}

// The inputs of a card show the background with its colours turned once per input
// index: red to green, green to blue, blue to red.
constexpr COLORREF kInputColours[] = {RGB(0x40, 0x60, 0x80), RGB(0x80, 0x40, 0x60), RGB(0x60, 0x80, 0x40)};

// Within the tolerance of a compressed clip.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  // Per channel, e.g. 0x80 against 0x8C differs by 12 and passes at tolerance 12.
  return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
         std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
         std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

TEST_F(LiveGraphTest, CrossbarInputsAreOfferedAndTheRoutedOneKeptByEveryBuildOfItsCamera) {
  MakeGraph("Tuner Card:inputs=composite+svideo+tuner,noise=0,size=1;Desk Camera");
  ASSERT_EQ(Start("Tuner Card", 176), S_OK);
  ASSERT_EQ(m_graph->GetVideoInputCount(), 3);
  EXPECT_EQ(m_graph->GetVideoInputName(0), "Video Composite");
  EXPECT_EQ(m_graph->GetVideoInputName(1), "Video SVideo");
  EXPECT_EQ(m_graph->GetVideoInputName(2), "Video Tuner");
  // Index 3 is past the three inputs and gives an empty name.
  EXPECT_EQ(m_graph->GetVideoInputName(3), "");
  EXPECT_TRUE(ImageShows(170, 5, kInputColours[0]));
  EXPECT_EQ(m_graph->SelectVideoInput(1), S_OK);
  EXPECT_TRUE(ImageShows(170, 5, kInputColours[1])) << "the second input's picture";
  EXPECT_TRUE(FAILED(m_graph->SelectVideoInput(3)));

  // A size change, as the Device panel or a viewer's login makes it.
  ASSERT_EQ(Start("Tuner Card", 320), S_OK);
  // 310,5 is the same corner in the 320-wide picture; the routed input survived the rebuild.
  EXPECT_TRUE(ImageShows(310, 5, kInputColours[1])) << "the rebuild went back to another input";

  // A clip, and the live graph built again at its end: its frames, like the preview's, are
  // of the input routed.
  ScratchFolder folder;
  // Given without extension; the clip is read back below from clip + ".avi".
  const std::string clip = folder / "clip";
  ASSERT_EQ(m_graph->StartRecording(clip.c_str()), S_OK);
  ASSERT_EQ(m_graph->RunGraph(), S_OK);
  EXPECT_TRUE(ImageShows(310, 5, kInputColours[1])) << "the record graph's preview";
  // A few frames go into the clip.
  const auto recorded = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // About 300 ms of wall time, pumping messages so the recording graph keeps delivering frames.
  PumpUntil([&] { return std::chrono::steady_clock::now() >= recorded; });
  ASSERT_EQ(Start("Tuner Card", 320), S_OK);
  EXPECT_TRUE(ImageShows(310, 5, kInputColours[1])) << "the live graph after the clip";
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_TRUE(ReadClip(clip + ".avi", &frames).bOpened);
  ASSERT_FALSE(frames.empty());
  for (const auto& frame : frames) {
    // Top-down BGR rows of 320 pixels: the top right-hand corner.
    const uint8_t* pixel = frame.data() + (5 * 320 + 310) * 3;
    EXPECT_TRUE(Near(RGB(pixel[2], pixel[1], pixel[0]), kInputColours[1], 12))
        << "a clip frame of another input: " << int(pixel[2]) << " " << int(pixel[1]) << " " << int(pixel[0]);
  }

  // Another camera, and the card again: the card starts on its first input.
  ASSERT_EQ(Start(kDesk, 176), S_OK);
  // A camera with no crossbar reports no inputs, an empty name and E_FAIL.
  EXPECT_EQ(m_graph->GetVideoInputCount(), 0);
  EXPECT_EQ(m_graph->GetVideoInputName(0), "");
  EXPECT_EQ(m_graph->SelectVideoInput(0), E_FAIL);
  ASSERT_EQ(Start("Tuner Card", 176), S_OK);
  // Once another camera has been bound, the card is back on its first input.
  EXPECT_TRUE(ImageShows(170, 5, kInputColours[0]));
}

// Closes every modal frame that shows over the preview, noting whose it was.
struct FrameSeen {
  int count = 0;
  HWND owner = nullptr;
} g_frameSeen;
// Runs as the timer callback of the preview window, so `preview` is that window's handle; calls
// come whenever the thread dispatches messages, the modal loop of a property frame included.
void CloseFrames(HWND preview, UINT, UINT_PTR, DWORD) {
  HWND active = GetActiveWindow();
  // Ignored while nothing or only the preview itself is active.
  if (active != nullptr && active != preview) {
    ++g_frameSeen.count;
    g_frameSeen.owner = GetWindow(active, GW_OWNER);
    EndDialog(active, IDCANCEL);
  }
}

TEST_F(LiveGraphTest, DevicePropertiesShowTheSourcesPagesOverThePreview) {
  MakeGraph(kDesk);
  g_frameSeen = FrameSeen{};
  // Every 5 ms, so a frame shown by ShowDeviceProperties is closed soon after it opens and the
  // call can return.
  SetTimer(m_window.hwnd(), 1, 5, CloseFrames);
  m_graph->ShowDeviceProperties();
  // With no graph built there is no source whose pages could be shown.
  EXPECT_EQ(g_frameSeen.count, 0) << "no source bound yet";

  ASSERT_EQ(Start(kDesk, 176), S_OK);
  m_graph->ShowDeviceProperties();
  KillTimer(m_window.hwnd(), 1);
  EXPECT_EQ(g_frameSeen.count, 1);
  // The frame was owned by the preview window.
  EXPECT_EQ(g_frameSeen.owner, m_window.hwnd());
  EXPECT_TRUE(WaitForFrames(3, DibRowBytes(176) * 144)) << "the graph ran on under the frame";
}

}  // namespace
