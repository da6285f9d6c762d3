// Clips recorded through the capture graph manager from synthetic cameras, read back
// with libavformat: codec, size, frame count, pictures; the preview and the detector
// while a clip is written; rebuilds; the file name.
#include "clip_reader.h"
#include "record_support.h"

#include <capture_graph_fixture.h>
#include <test_frames.h>

#include <qlcom/com.h>
#include <qlmedia/synthetic_camera.h>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;
// Pictures the preview shows while a clip is recorded; the first may be the last one of
// the graph before, and the capture branch, on a thread of its own, may be up to two
// frames behind the preview when the clip ends.
constexpr int kPreviewFrames = 8;
constexpr int kCaptureLag = 3;

class CRecordGraph : public CTestCaptureGraph {
 public:
  using CCaptureGraph::BuildRecordGraphRaw;
};

class RecordGraphTest : public CaptureGraphFixture {
 protected:
  CRecordGraph* Graph() { return static_cast<CRecordGraph*>(m_graph.get()); }
  void MakeRecordGraph(const char* cameras) {
    m_cameras = std::make_unique<CTestCameras>(cameras);
    m_graph = std::make_unique<CRecordGraph>();
  }
  // The raw graph in place of the monitor graph, as StartRecording would build it
  // when no compressor connects.
  HRESULT StartRawRecording(const std::string& path) {
    Graph()->TearDownGraph(FALSE);
    return Graph()->BuildRecordGraphRaw((path + ".avi").c_str());
  }
  // Pumps the event loop for the time given.
  static void RunFor(std::chrono::milliseconds time) {
    if (time.count() <= 0) return;
    const auto end = Clock::now() + time;
    PumpUntil([&] { return Clock::now() >= end; }, time + std::chrono::milliseconds(100));
  }
  // The renderer's current picture; empty when there is none.
  std::vector<BYTE> CurrentImage() {
    BYTE* pDib = nullptr;
    if (!m_graph->Windowless() || FAILED(m_graph->Windowless()->GetCurrentImage(&pDib))) return {};
    const auto* pHeader = reinterpret_cast<const BITMAPINFOHEADER*>(pDib);
    std::vector<BYTE> image(pDib, pDib + pHeader->biSize + pHeader->biSizeImage);
    CoTaskMemFree(pDib);
    return image;
  }
  // Waits until the preview shows a picture other than the one given. Once seen it
  // counts: a camera restarted by a rebuild shows its pictures again in the same order,
  // so a later picture may equal the one given.
  bool PreviewMovesOn(const std::vector<BYTE>& from) {
    bool bMoved = false;
    return PumpUntil([&] {
      if (!bMoved) {
        const std::vector<BYTE> now = CurrentImage();
        bMoved = !now.empty() && now != from;
      }
      return bMoved;
    });
  }

  ScratchFolder m_folder;
};

MOTION_ZONE Zone(LONG enabled, LONG left, LONG top, LONG right, LONG bottom, COLORREF colour) {
  return MOTION_ZONE{enabled, left, top, right, bottom, LONG(colour), MOTION_MODE_AREA, 50};
}

TEST_F(RecordGraphTest, ClipsOfTwoSizesCompressedAndRawReadBackFrameForFrame) {
  constexpr char kCameras[] = "Desk Camera:noise=12,speed=6";
  MakeRecordGraph(kCameras);
  std::vector<std::string> errors;
  const SyntheticCameraConfig camera = ParseTestCameras(kCameras, &errors).at(0);
  const struct {
    int size;
    bool compressed;
    const char* codec;
  } cases[] = {{352, true, "mjpeg"}, {352, false, "rawvideo"}, {640, true, "mjpeg"}, {640, false, "rawvideo"}};
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.size) + (c.compressed ? "-compressed" : "-raw");
    SCOPED_TRACE(name);
    ASSERT_EQ(Start("Desk Camera", c.size), S_OK);
    const LONG width = m_graph->GetCaptureWidth();
    const LONG height = m_graph->GetCaptureHeight();
    const std::string path = m_folder / name;
    ASSERT_EQ(c.compressed ? m_graph->StartRecording(path.c_str()) : StartRawRecording(path), S_OK);
    const auto start = Clock::now();
    ASSERT_EQ(m_graph->RunGraph(), S_OK);
    // Two seconds, and at least a few frames however slowly this build runs.
    for (int shown = 0; shown < kPreviewFrames; ++shown) ASSERT_TRUE(PreviewMovesOn(CurrentImage()));
    RunFor(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(2) - (Clock::now() - start)));
    ASSERT_EQ(Start("Desk Camera", c.size), S_OK);  // the rebuild ends the clip
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<std::vector<uint8_t>> frames;
    const ClipInfo clip = ReadClip(path + ".avi", &frames);
    ASSERT_TRUE(clip.bOpened);
    ASSERT_EQ(clip.streams.size(), 1u) << "the camera has no audio pin";
    const ClipStream& video = clip.streams[0];
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.width, width);
    EXPECT_EQ(video.height, height);
    EXPECT_DOUBLE_EQ(video.frameRate, 30.0);
    // The index counts every frame; all of them decode; the clip lasts as its frames do.
    EXPECT_GE(video.packets, kPreviewFrames - kCaptureLag);
    EXPECT_LE(video.packets, int(elapsed * 30) + 1);
    EXPECT_EQ(video.decoded, video.packets);
    EXPECT_NEAR(double(video.headerFrames), double(video.packets), 1.0);
    EXPECT_NEAR(video.durationSeconds * 30, double(video.packets), 1.0);

    // Each picture is the camera's frame of its time stamp, rows the right way up and
    // without the preview's overlays; the encoder's loss stays small.
    ASSERT_EQ(frames.size(), size_t(video.decoded));
    std::vector<BYTE> scene(size_t(width) * size_t(height) * 3);
    const int tolerance = c.compressed ? 24 : 0;
    for (size_t i = 0; i < frames.size(); i += 7) {
      RenderScene(camera, SceneSettings{}, width, height, video.pts[i], scene.data());
      int worst = 0;
      double total = 0;
      for (size_t b = 0; b < scene.size(); ++b) {
        const int difference = std::abs(int(frames[i][b]) - int(scene[b]));
        worst = std::max(worst, difference);
        total += difference;
      }
      if (c.compressed) {
        EXPECT_LT(total / double(scene.size()), 6.0) << "frame " << i;
      } else {
        EXPECT_LE(worst, tolerance) << "frame " << i;
      }
    }
  }
}

TEST_F(RecordGraphTest, PreviewAndDetectorGoOnWhileAClipIsWrittenWithoutTheOverlays) {
  MakeRecordGraph("Moving Camera:speed=8,noise=0");
  ASSERT_EQ(Start("Moving Camera", 320), S_OK);
  const std::string path = m_folder / "alarm";
  ASSERT_EQ(m_graph->StartRecording(path.c_str()), S_OK);
  ASSERT_EQ(m_graph->RunGraph(), S_OK);
  MOTION_ZONE zones[MOTION_ZONE_COUNT] = {};
  zones[0] = Zone(1, 0, 0, 320, 240, RGB(255, 0, 255));
  ASSERT_EQ(m_graph->SetDetectZones(zones), S_OK);
  ASSERT_EQ(m_graph->SetDetectInterval(1), S_OK);

  // No grabber in a record graph: the remote stream pauses.
  const int grabbed = g_frameLog.count;
  bool raised = false;
  EXPECT_TRUE(PumpUntil([&] { return (raised = m_graph->GetDetectAlarm() == 1); }));
  const std::vector<BYTE> image = CurrentImage();
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(PreviewMovesOn(image));
  // The zone outline is in the preview.
  EXPECT_EQ(DibPixel(CurrentImage().data(), 0, 0), RGB(255, 0, 255));
  EXPECT_EQ(g_frameLog.count, grabbed);
  EXPECT_EQ(m_graph->GetDetectAlarm(), 1);

  ASSERT_EQ(m_graph->TearDownGraph(FALSE), S_OK);
  std::vector<std::vector<uint8_t>> frames;
  const ClipInfo clip = ReadClip(path + ".avi", &frames);
  ASSERT_TRUE(clip.bOpened);
  ASSERT_FALSE(frames.empty());
  for (const auto& frame : frames) {
    // Top-left pixel, BGR: the camera's background, never the magenta outline.
    EXPECT_GT(int(frame[1]), 0x40) << "outline drawn into the clip";
  }
}

TEST_F(RecordGraphTest, TwentyAlternatingMonitorAndRecordBuildsEachStreamAndRecord) {
  MakeRecordGraph("Desk Camera;Door Camera:formats=320x240/YUY2+640x480/YUY2,pins=capture+preview");
  const char* const cameras[] = {"Desk Camera", "Door Camera"};
  std::vector<std::string> clips;
  for (int step = 0; step < 20; ++step) {
    const char* camera = cameras[(step / 4) % 2];
    SCOPED_TRACE("step " + std::to_string(step) + " on " + camera);
    if (step % 2 == 0) {
      ASSERT_EQ(Start(camera, 320), S_OK);
      EXPECT_TRUE(WaitForFrames(3, DibRowBytes(320) * 240));
      continue;
    }
    clips.push_back(m_folder / ("clip" + std::to_string(step)));
    ASSERT_EQ(m_graph->StartRecording(clips.back().c_str()), S_OK);
    ASSERT_EQ(m_graph->RunGraph(), S_OK);
    const std::vector<BYTE> image = CurrentImage();
    EXPECT_TRUE(PreviewMovesOn(image));
    for (int k = 0; k < 2 + kCaptureLag; ++k) EXPECT_TRUE(PreviewMovesOn(CurrentImage()));
    const std::vector<std::string> names = FilterNames();
    const bool bTee = std::find(names.begin(), names.end(), "Smart Tee") != names.end();
    EXPECT_EQ(bTee, camera == cameras[0]) << "a camera with a preview pin needs no tee";
  }
  ASSERT_EQ(Start("Desk Camera", 320), S_OK);
  for (const std::string& clip : clips) {
    const ClipInfo info = ReadClip(clip + ".avi");
    ASSERT_TRUE(info.bOpened) << clip;
    ASSERT_EQ(info.streams.size(), 1u);
    EXPECT_EQ(info.streams[0].codec, "mjpeg");
    EXPECT_GE(info.streams[0].decoded, 2) << clip;
    EXPECT_EQ(info.streams[0].decoded, info.streams[0].packets);
  }
}

TEST_F(RecordGraphTest, StoppingTheGraphFinishesTheClip) {
  MakeRecordGraph("Desk Camera");
  ASSERT_EQ(Start("Desk Camera", 176), S_OK);
  const std::string path = m_folder / "stopped";
  ASSERT_EQ(m_graph->StartRecording(path.c_str()), S_OK);
  ASSERT_EQ(m_graph->RunGraph(), S_OK);
  for (int k = 0; k < 2 + kCaptureLag; ++k) EXPECT_TRUE(PreviewMovesOn(CurrentImage()));
  CComPtr<IMediaControl> pControl;
  ASSERT_EQ(m_graph->Graph()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)), S_OK);
  ASSERT_EQ(pControl->Stop(), S_OK);

  const ClipInfo clip = ReadClip(path + ".avi");
  ASSERT_TRUE(clip.bOpened);
  ASSERT_EQ(clip.streams.size(), 1u);
  EXPECT_GE(clip.streams[0].packets, 2);
  EXPECT_EQ(clip.streams[0].headerFrames, clip.streams[0].packets) << "the header's frame count was written";
}

TEST_F(RecordGraphTest, FileNameIsThePathWithAviAppendedAndALongNameIsRefused) {
  MakeRecordGraph("Desk Camera");
  ASSERT_EQ(Start("Desk Camera", 176), S_OK);
  // A clip name holds at most MAX_PATH - 1 characters, ".avi" included.
  const size_t room = MAX_PATH - 1 - m_folder.Path().size() - 4;
  const struct {
    std::string path;
    bool accepted;
  } cases[] = {
      {m_folder / "clip.avi", true},
      {m_folder / "20090305142509", true},
      {m_folder / std::string(room, 'n'), true},
      {m_folder / std::string(room + 1, 'n'), false},
      {m_folder / "missing/clip", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.size());
    const std::string file = c.path + ".avi";
    const HRESULT hr = m_graph->StartRecording(c.path.c_str());
    if (!c.accepted) {
      // No clip, but the preview and the detector go on as the caller runs the graph.
      EXPECT_TRUE(FAILED(hr));
      EXPECT_EQ(m_graph->RunGraph(), S_OK);
      EXPECT_TRUE(PreviewMovesOn(CurrentImage()));
      EXPECT_EQ(m_graph->GetDetectAlarm(), 0);
      EXPECT_FALSE(std::filesystem::exists(file));
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(m_graph->RunGraph(), S_OK);
    // A clip that no frame reached leaves no file: the capture branch gets its first.
    for (int k = 0; k < 2 + kCaptureLag; ++k) EXPECT_TRUE(PreviewMovesOn(CurrentImage()));
    ASSERT_EQ(Start("Desk Camera", 176), S_OK);
    EXPECT_TRUE(ReadClip(file).bOpened) << file;
  }
}

}  // namespace
