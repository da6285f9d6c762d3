// The alarm actions in the main window over a synthetic camera: time stamps from a fixed
// clock, snapshots of the live picture as JPEG files, clips behind the free-space guard
// and its timer, the record button, the alarm sound, and the close with a clip running.
#include "actions_support.h"
#include "jpeg_support.h"
#include "zones_support.h"

#include <clip_reader.h>
#include <companion_codes.h>
#include <qlwin/path.h>
#include <sound_player.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

namespace {

// A point in local time.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

struct StampCase {
  int year, month, day, hour, minute, second;
  const char* stamp;
};

const StampCase kStamps[] = {
    {2009, 3, 5, 14, 25, 9, "20090305142509"},
    {2026, 12, 31, 23, 59, 59, "20261231235959"},
    {2000, 1, 1, 0, 0, 0, "20000101000000"},
    {2010, 10, 10, 10, 10, 10, "20101010101010"},
};

TEST(TimeStampTest, FourteenDigitsOfTheLocalTimeReadOnce) {
  CMonitorDlg dlg;
  for (const StampCase& c : kStamps) {
    int reads = 0;
    dlg.m_fnCurrentTime = [&] {
      ++reads;
      return CTime(LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    };
    EXPECT_STREQ(dlg.MakeTimeStamp(), c.stamp);
    EXPECT_EQ(reads, 1) << c.stamp;
  }
}

TEST(ClipPathTest, AnEmptyClipPathMeansTheWorkingFolder) {
  CMonitorDlg dlg;
  dlg.m_strWorkDir = "/srv/quorbel";
  EXPECT_STREQ(dlg.GetClipPath(), "/srv/quorbel\\");
  dlg.m_strAlarmClipPath = "/srv/clips/";
  EXPECT_STREQ(dlg.GetClipPath(), "/srv/clips/");
  EXPECT_STREQ(dlg.GetSnapshotDir(), "/srv/quorbel\\SnapShot\\");
  // Neither: the current folder, never the root of the file system.
  dlg.m_strAlarmClipPath.Empty();
  dlg.m_strWorkDir.Empty();
  EXPECT_STREQ(dlg.GetClipPath(), "");
}

class SnapshotTest : public ActionsWindowFixture {};

TEST_F(SnapshotTest, TheLivePictureBecomesAJpegOfQuality90AndNoBmpStays) {
  StartWindow(kStillCamera);
  m_dlg.m_fnCurrentTime = [] { return CTime(LocalTime(2009, 3, 5, 14, 25, 9)); };
  m_dlg.TakeSnapshot();
  EXPECT_EQ(SnapshotNames(), (std::vector<std::string>{"20090305142509.jpg"}));

  const JpegFileInfo jpeg = ReadJpegFile(SnapshotDir() / "20090305142509.jpg");
  ASSERT_TRUE(jpeg.bRead);
  EXPECT_EQ(jpeg.width, 640);
  EXPECT_EQ(jpeg.height, 480);
  std::vector<unsigned> luma, chroma;
  QualityTables(90, &luma, &chroma);
  EXPECT_EQ(jpeg.lumaTable, luma);
  EXPECT_EQ(jpeg.chromaTable, chroma);
  // The camera's background, top-down, away from the detector's logo and outlines.
  for (const POINT p : {POINT{320, 240}, POINT{600, 440}, POINT{320, 60}}) {
    const BYTE* pixel = jpeg.bgr.data() + (size_t(p.y) * 640 + size_t(p.x)) * 3;
    EXPECT_TRUE(Near(RGB(pixel[2], pixel[1], pixel[0]), kStillBackground, 8))
        << "(" << p.x << ", " << p.y << ") is " << int(pixel[2]) << ", " << int(pixel[1]) << ", " << int(pixel[0]);
  }
}

TEST_F(SnapshotTest, TwoSnapshotsInOneSecondShareTheirName) {
  StartWindow(kStillCamera);
  m_dlg.m_fnCurrentTime = [] { return CTime(LocalTime(2009, 3, 5, 14, 25, 9)); };
  m_dlg.TakeSnapshot();
  m_dlg.TakeSnapshot();
  m_dlg.m_fnCurrentTime = [] { return CTime(LocalTime(2009, 3, 5, 14, 25, 10)); };
  m_dlg.TakeSnapshot();
  EXPECT_EQ(SnapshotNames(), (std::vector<std::string>{"20090305142509.jpg", "20090305142510.jpg"}));
}

// What happens to the names in a folder, as inotify reports it: one letter an event
// (c created, w written and closed, m moved in, d deleted) and the name.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE), 0);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() { close(m_fd); }

  std::vector<std::string> Take() {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        const char kind = event->mask & IN_CREATE        ? 'c'
                          : event->mask & IN_CLOSE_WRITE ? 'w'
                          : event->mask & IN_MOVED_TO    ? 'm'
                                                         : 'd';
        events.push_back(std::string(1, kind) + " " + (event->len ? event->name : ""));
        p += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  const int m_fd;
};

// A snapshot's name appears only when its picture is whole, by a rename: the program
// ended at any moment of the writing leaves no broken picture for the mail to attach,
// and no picture on its way stays.
TEST_F(SnapshotTest, ASnapshotTakesItsNameOnlyWhenWholeAndNothingElseStays) {
  StartWindow(kStillCamera);
  m_dlg.m_fnCurrentTime = [] { return CTime(LocalTime(2009, 3, 5, 14, 25, 9)); };
  FolderWatch watch(SnapshotDir());
  m_dlg.TakeSnapshot();
  const std::vector<std::string> events = watch.Take();
  EXPECT_EQ(std::count(events.begin(), events.end(), "m 20090305142509.jpg"), 1);
  for (const std::string& event : events) {
    const std::string ending = event.size() > 4 ? event.substr(event.size() - 4) : std::string();
    if (ending == ".jpg" || ending == ".bmp") {
      EXPECT_EQ(event, "m 20090305142509.jpg");
    }
  }
  EXPECT_EQ(SnapshotNames(), (std::vector<std::string>{"20090305142509.jpg"}));
}

TEST_F(SnapshotTest, WithoutTheSnapshotFolderNothingIsWritten) {
  StartWindow(kStillCamera);
  fs::remove_all(SnapshotDir());
  const std::vector<std::string> before = FileNames(m_workDir.Path(), "");
  m_dlg.TakeSnapshot();
  EXPECT_FALSE(fs::exists(SnapshotDir()));
  EXPECT_EQ(FileNames(m_workDir.Path(), ""), before);
}

TEST_F(SnapshotTest, WithoutACaptureGraphNoSnapshotIsWritten) {
  StartWindow(kUnusableCamera);
  ASSERT_EQ(m_dlg.GetCaptureGraph(), nullptr);
  m_dlg.TakeSnapshot();
  EXPECT_TRUE(SnapshotNames().empty());
}

// Standard error, into a file, for the life of the object.
class StderrCapture {
 public:
  StderrCapture() : m_saved(dup(2)) {
    std::fflush(stderr);
    const int fd = open(File().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
  }
  std::string Text() const {
    std::fflush(stderr);
    return ReadBytes(File());
  }

 private:
  fs::path File() const { return m_folder.Path() / "stderr"; }
  TempFolder m_folder{"ql-stderr"};
  const int m_saved;
};

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A snapshot that cannot be written: the folder gone, a file in its place, or the picture's
// file (the BMP or the JPEG) on a full disk, played by a link to /dev/full.
struct UnwritableCase {
  const char* name;
  int error;
  const char* fullFileExtension;  // NULL: the folder itself is the matter
  bool bFolderIsAFile;
};

const UnwritableCase kUnwritableCases[] = {
    {"folder missing", ENOENT, nullptr, false},
    {"a file in the folder's place", ENOTDIR, nullptr, true},
    {"the BMP on a full disk", ENOSPC, ".bmp", false},
    {"the JPEG on a full disk", ENOSPC, ".jpg", false},
};

// The main window with the detector's alarm state played by the test.
class CScriptedAlarmDlg : public CMonitorDlg {
 public:
  int nAlarm = 0;
  int GetDetectAlarm() override { return nAlarm; }
};

class UnwritableSnapshotTest : public ActionsWindowFixture, public ::testing::WithParamInterface<UnwritableCase> {
 protected:
  void TearDown() override {
    if (::IsWindow(m_alarmDlg)) m_alarmDlg.Shutdown();
    ActionsWindowFixture::TearDown();
  }
  CScriptedAlarmDlg m_alarmDlg;
};

// Told once an alarm episode, not once a picture: each line names the folder and the reason.
TEST_P(UnwritableSnapshotTest, IsToldOnceAnAlarmEpisodeWithTheFolderAndTheReason) {
  const UnwritableCase& c = GetParam();
  if (c.fullFileExtension && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to play a full disk";
  UseCameras(kStillCamera);
  ASSERT_TRUE(m_alarmDlg.Create(IDD_MONITOR_DIALOG));
  ASSERT_TRUE(WaitForPicture(m_alarmDlg));
  m_alarmDlg.m_fnCurrentTime = [] { return CTime(LocalTime(2009, 3, 5, 14, 25, 9)); };
  fs::remove_all(SnapshotDir());
  if (c.bFolderIsAFile) std::ofstream(SnapshotDir()) << "not a folder";
  if (c.fullFileExtension) fs::create_directory(SnapshotDir());
  // The picture is written under a name of its own before it takes the snapshot's.
  const fs::path fullFile =
      SnapshotDir() / (std::string(".snapshot") + (c.fullFileExtension ? c.fullFileExtension : "") + ".part");
  auto takeSnapshots = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // A failed BMP is removed, and its link with it: the disk stays full.
      if (c.fullFileExtension && !fs::is_symlink(fullFile)) fs::create_symlink("/dev/full", fullFile);
      m_alarmDlg.TakeSnapshot();
    }
  };
  const std::string expected = "in " + m_workDir.Path().string() + "/SnapShot/ (" + std::strerror(c.error) + ")";

  StderrCapture captured;
  for (int episode = 1; episode <= 2; ++episode) {
    m_alarmDlg.nAlarm = 1;
    m_alarmDlg.OnDetectPollTimer();
    ASSERT_NE(m_alarmDlg.m_nAlarmState, 0) << "episode " << episode << " did not begin";
    takeSnapshots(3);
    const std::string text = captured.Text();
    ASSERT_EQ(CountLines(text), episode) << text;
    EXPECT_EQ(Occurrences(text, expected), episode) << text;
    // Quiet polls end the episode.
    m_alarmDlg.nAlarm = 0;
    for (int poll = 0; poll < 34; ++poll) m_alarmDlg.OnDetectPollTimer();
    ASSERT_EQ(m_alarmDlg.m_nAlarmState, 0) << "episode " << episode << " did not end";
  }
  // Nothing stays under a snapshot's name, nor a picture on its way to one.
  if (fs::is_directory(SnapshotDir())) {
    EXPECT_TRUE(FileNames(SnapshotDir(), ".bmp").empty());
    EXPECT_EQ(FilesUnder(SnapshotDir(), ".jpg"), 0);
    std::vector<std::string> left = FileNames(SnapshotDir(), ".part");
    left.erase(std::remove(left.begin(), left.end(), fullFile.filename().string()), left.end());
    EXPECT_TRUE(left.empty()) << "only the link to the full disk may stay";
  }
}

INSTANTIATE_TEST_SUITE_P(Snapshots, UnwritableSnapshotTest, ::testing::ValuesIn(kUnwritableCases),
                         [](const ::testing::TestParamInfo<UnwritableCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The burst takes its count from a setting that can be edited by hand: never more than five.
TEST_F(SnapshotTest, TheBurstTakesAtMostFiveSnapshots) {
  StartWindow(kStillCamera);
  m_dlg.m_bAlarmMail = TRUE;
  int second = 0;
  m_dlg.m_fnCurrentTime = [&] { return CTime(LocalTime(2009, 3, 5, 14, 25, second++)); };
  for (const int attach : {-1, 0}) {
    m_dlg.m_nAlarmAttach = attach;
    m_dlg.OnPanelCommand(ALARM_SNAPSHOT_BURST, 0);
    EXPECT_TRUE(SnapshotNames().empty()) << "attach " << attach;
  }
  m_dlg.m_nAlarmAttach = 600;
  const auto start = std::chrono::steady_clock::now();
  m_dlg.OnPanelCommand(ALARM_SNAPSHOT_BURST, 0);
  EXPECT_EQ(SnapshotNames().size(), 5u);
  // 1.5 s after each one, the last included.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(7500));
}

// A camera whose square moves one pixel a frame over a plain background: the square's
// right edge dates a picture for 25 s (the square needs 760 frames to come round).
constexpr char kMovingCamera[] = "Moving Camera:noise=0,speed=1";

// The last column of the square on a picture's middle row (-1: no square), with
// pixel(x) giving the colour of column x.
int SquareRightEdge(const std::function<COLORREF(int)>& pixel) {
  int nEdge = -1;
  for (int x = 0; x < 640; ++x) {
    if (Near(pixel(x), RGB(0xE0, 0xE0, 0xE0), 48)) nEdge = x;
  }
  return nEdge;
}

int SnapshotRightEdge(const fs::path& file) {
  const JpegFileInfo jpeg = ReadJpegFile(file.string());
  if (!jpeg.bRead || jpeg.width != 640 || jpeg.height != 480) return -2;
  return SquareRightEdge([&](int x) {
    const BYTE* p = &jpeg.bgr[(size_t(240) * 640 + size_t(x)) * 3];
    return RGB(p[2], p[1], p[0]);
  });
}

// Each snapshot of a burst is the picture at its own moment, and the preview goes on
// following the camera while the window pauses between the snapshots.
TEST_F(SnapshotTest, ABurstTakesTheMovingPictureAtEachMomentAndThePreviewKeepsMoving) {
  StartWindow(kMovingCamera);
  CPreviewWnd& preview = *m_dlg.GetPreviewWnd();
  const auto previewEdge = [&] { return SquareRightEdge([&](int x) { return WindowPixel(preview, x, 240); }); };
  ASSERT_TRUE(PumpUntil([&] { return previewEdge() >= 0; }));
  m_dlg.m_bAlarmMail = TRUE;
  m_dlg.m_nAlarmAttach = 3;
  int second = 0;
  m_dlg.m_fnCurrentTime = [&] { return CTime(LocalTime(2009, 3, 5, 14, 25, second++)); };

  const int nEdgeBefore = previewEdge();
  m_dlg.OnPanelCommand(ALARM_SNAPSHOT_BURST, 0);
  // Read before any message is handled: only what was painted during the burst counts.
  const int nEdgeAfter = previewEdge();

  const std::vector<std::string> names = SnapshotNames();
  ASSERT_EQ(names.size(), 3u);
  std::vector<int> edges;
  for (const std::string& name : names) edges.push_back(SnapshotRightEdge(SnapshotDir() / name));
  // 1.5 s apart, some 45 frames: the square moved on between every two snapshots.
  EXPECT_GT(edges[0], nEdgeBefore - 1) << "the first snapshot is older than the picture before the burst";
  EXPECT_GT(edges[1], edges[0]);
  EXPECT_GT(edges[2], edges[1]);
  // The last pause came after the last snapshot: the preview shows a later frame still.
  EXPECT_GT(nEdgeAfter, edges[2]) << "before the burst the square ended at " << nEdgeBefore;
}

// A free-space query that answers with a fixed number and notes the folders asked.
struct FixedSpace {
  std::optional<ULONGLONG> bytes;  // nothing: the query fails
  std::vector<std::string> asked;
  std::function<decltype(GetDiskFreeSpaceEx)> Query() {
    return [this](LPCSTR folder, ULARGE_INTEGER* available, ULARGE_INTEGER*, ULARGE_INTEGER*) {
      asked.push_back(folder);
      if (!bytes) return FALSE;
      available->QuadPart = *bytes;
      return TRUE;
    };
  }
};

struct GuardCase {
  const char* name;
  std::optional<ULONGLONG> bytes;
  bool bStarts;
};

const GuardCase kGuardCases[] = {
    {"exactly 100 MiB", 104857600, true},     {"one byte less", 104857599, false}, {"none at all", 0, false},
    {"a failing query", std::nullopt, false}, {"plenty", 1ull << 40, true},
};

class ClipTest : public ActionsWindowFixture {};

TEST_F(ClipTest, AClipStartsOnlyWithAtLeast100MiBFree) {
  StartWindow(kStillCamera);
  for (const GuardCase& c : kGuardCases) {
    FixedSpace space{c.bytes, {}};
    m_dlg.m_fnDiskFreeSpace = space.Query();
    m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
    m_dlg.RecordClip(TRUE);
    // A clip stopped before its first frame leaves no file.
    if (c.bStarts) {
      EXPECT_TRUE(WaitForClipFrames(m_clips.Path())) << c.name;
    }
    EXPECT_EQ(m_dlg.m_bRecording != FALSE, c.bStarts) << c.name;
    EXPECT_EQ(m_dlg.m_nClipTimer != 0, c.bStarts) << c.name;
    EXPECT_EQ(GetTimerPeriod(m_dlg, IDT_CLIP_SPACE), c.bStarts ? 100000u : 0u) << c.name;
    EXPECT_FALSE(m_dlg.m_bGraphBusy) << c.name;
    EXPECT_EQ(space.asked, std::vector<std::string>{ClipFolder()}) << c.name;
    m_dlg.RecordClip(FALSE);
    EXPECT_FALSE(m_dlg.m_bRecording) << c.name;
    EXPECT_EQ(m_dlg.m_nClipTimer, 0u) << c.name;
    EXPECT_EQ(GetTimerPeriod(m_dlg, IDT_CLIP_SPACE), 0u) << c.name;
    EXPECT_NE(m_dlg.GetCaptureGraph(), nullptr) << c.name;
    EXPECT_EQ(FilesUnder(m_clips.Path(), ".avi"), c.bStarts ? 1 : 0) << c.name;
    for (const auto& entry : fs::directory_iterator(m_clips.Path())) fs::remove(entry.path());
  }
}

TEST_F(ClipTest, TheClipPathIsFollowedDirectlyByTheStamp) {
  StartWindow(kStillCamera);
  m_dlg.m_fnCurrentTime = [] { return CTime(LocalTime(2009, 3, 5, 14, 25, 9)); };
  FixedSpace space{1ull << 40, {}};
  m_dlg.m_fnDiskFreeSpace = space.Query();
  const fs::path folder = m_clips.Path() / "Clips";
  fs::create_directory(folder);
  // With or without a final separator the clip lands inside the folder, nothing beside it.
  for (const std::string& clipPath : {(folder / "").string(), folder.string()}) {
    m_dlg.m_strAlarmClipPath = clipPath.c_str();
    m_dlg.RecordClip(TRUE);
    EXPECT_TRUE(WaitForClipFrames(folder)) << clipPath;
    m_dlg.RecordClip(FALSE);
    EXPECT_TRUE(fs::exists(folder / "20090305142509.avi")) << clipPath;
    EXPECT_EQ(FilesUnder(m_clips.Path(), ".avi"), 0) << clipPath;
    fs::remove(folder / "20090305142509.avi");
  }
  EXPECT_EQ(space.asked, (std::vector<std::string>{(folder / "").string(), (folder / "").string()}));

  // No clip path: the working folder.
  space.asked.clear();
  m_dlg.m_strAlarmClipPath.Empty();
  m_dlg.RecordClip(TRUE);
  EXPECT_TRUE(WaitForClipFrames(m_workDir.Path()));
  m_dlg.RecordClip(FALSE);
  EXPECT_TRUE(fs::exists(m_workDir.Path() / "20090305142509.avi"));
  ASSERT_EQ(space.asked.size(), 1u);
  EXPECT_EQ(fs::canonical(space.asked[0]), fs::canonical(m_workDir.Path()));
}

TEST_F(ClipTest, AFolderStillToBeMadeCountsTheSpaceOfItsNearestParent) {
  CMonitorDlg dlg;
  FixedSpace space{1, {}};
  dlg.m_fnDiskFreeSpace = space.Query();
  EXPECT_EQ(dlg.GetFreeDiskSpace((m_clips.Path() / "a/b/c/").c_str()), 1u);
  EXPECT_EQ(space.asked, std::vector<std::string>{m_clips.Path()});
  // The real query: the same as the parent's, read the same way.
  dlg.m_fnDiskFreeSpace = &GetDiskFreeSpaceEx;
  ULARGE_INTEGER parent{};
  ASSERT_TRUE(GetDiskFreeSpaceEx(m_clips.Path().c_str(), &parent, nullptr, nullptr));
  EXPECT_NEAR(double(dlg.GetFreeDiskSpace((m_clips.Path() / "missing").c_str())), double(parent.QuadPart),
              64.0 * 1024 * 1024);
}

// The record graph and the live graph built again after it each hold a new detector,
// which starts with every zone off: the window's zones and interval must reach it.
TEST_F(ClipTest, TheDetectorOfEachRebuiltGraphHoldsTheWindowsZonesAndInterval) {
  StartWindow(kStillCamera);
  CProbeGraph* probe = RestartWithProbe(m_dlg, 640);
  ASSERT_NE(probe, nullptr);
  FixedSpace space{1ull << 40, {}};
  m_dlg.m_fnDiskFreeSpace = space.Query();
  m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
  m_dlg.m_Zones[3] = MOTION_ZONE{1, 40, 30, 200, 180, m_dlg.m_Zones[3].crColor, MOTION_MODE_AREA, 30};
  m_dlg.m_nSensitiveInterval = 4;
  m_dlg.ApplySensitivity();

  auto expectWindowsTable = [&](const char* when) {
    MOTION_ZONE zones[MOTION_ZONE_COUNT];
    ASSERT_TRUE(probe->ReadZones(zones)) << when;
    for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
      EXPECT_EQ(Describe(zones[i]), Describe(m_dlg.m_Zones[i])) << when << ", zone " << i;
    }
    EXPECT_EQ(probe->ReadInterval(), 4) << when;
  };
  m_dlg.RecordClip(TRUE);
  ASSERT_TRUE(m_dlg.m_bRecording);
  expectWindowsTable("while the clip records");
  m_dlg.RecordClip(FALSE);
  ASSERT_FALSE(m_dlg.m_bRecording);
  expectWindowsTable("after the clip");
}

TEST_F(ClipTest, TheSpaceTimerStopsTheClipWhenRoomRunsOutAndTheClipPlays) {
  StartWindow(kStillCamera);
  FixedSpace space{104857600, {}};
  m_dlg.m_fnDiskFreeSpace = space.Query();
  m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
  m_dlg.RecordClip(TRUE);
  ASSERT_TRUE(m_dlg.m_bRecording);
  ASSERT_TRUE(WaitForClipFrames(m_clips.Path()));

  m_dlg.OnTimer(IDT_CLIP_SPACE);
  EXPECT_TRUE(m_dlg.m_bRecording) << "100 MiB are still enough";
  space.bytes = 104857599;
  m_dlg.OnTimer(IDT_CLIP_SPACE);
  EXPECT_FALSE(m_dlg.m_bRecording);
  EXPECT_EQ(m_dlg.m_nClipTimer, 0u);
  ExpectPlayableClip(OnlyFile(m_clips.Path(), ".avi"));
  // The live graph is back, with the window's zones and interval in its detector.
  ASSERT_NE(m_dlg.GetCaptureGraph(), nullptr);
  EXPECT_TRUE(WaitForPicture(m_dlg));
}

TEST_F(ClipTest, AClipRecordingWhenTheWindowClosesIsPlayable) {
  StartWindow(kStillCamera);
  FixedSpace space{1ull << 40, {}};
  m_dlg.m_fnDiskFreeSpace = space.Query();
  m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
  m_dlg.RecordClip(TRUE);
  ASSERT_TRUE(m_dlg.m_bRecording);
  ASSERT_TRUE(WaitForClipFrames(m_clips.Path()));
  m_dlg.OnSkinButton("BTN_Close");
  PumpWaitingMessages();
  EXPECT_FALSE(m_dlg.IsWindowVisible());
  ExpectPlayableClip(OnlyFile(m_clips.Path(), ".avi"));
}

class RecordButtonTest : public ActionsWindowFixture {
 protected:
  void ExpectUnlocked() {
    EXPECT_FALSE(m_dlg.m_bRecording);
    EXPECT_EQ(Buttons(m_dlg, false).size(), size_t(m_dlg.m_arrButtons.GetSize())) << "a button stayed disabled";
    EXPECT_TRUE(Buttons(m_dlg, true).empty());
  }
};

TEST_F(RecordButtonTest, AClipThatCannotStartLeavesTheWindowAsItWas) {
  StartWindow(kStillCamera);
  ASSERT_GT(m_dlg.m_arrButtons.GetSize(), 1);
  FixedSpace space{104857599, {}};
  m_dlg.m_fnDiskFreeSpace = space.Query();
  m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
  for (int click = 0; click < 2; ++click) {
    m_dlg.OnSkinButton("BTN_Record");
    PumpWaitingMessages();
    ExpectUnlocked();
    EXPECT_EQ(m_dlg.recPanelToggles, 0) << "click " << click;
  }
  EXPECT_EQ(space.asked.size(), 2u) << "each click tries again";
}

TEST_F(RecordButtonTest, WithoutACaptureGraphTheButtonLocksNothing) {
  StartWindow(kUnusableCamera);
  m_dlg.OnSkinButton("BTN_Record");
  ExpectUnlocked();
  EXPECT_EQ(m_dlg.recPanelToggles, 0);
}

TEST_F(RecordButtonTest, ARecordingByHandLeavesOnlyTheRecordButtonUntilItEnds) {
  StartWindow(kStillCamera);
  FixedSpace space{1ull << 40, {}};
  m_dlg.m_fnDiskFreeSpace = space.Query();
  m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
  m_dlg.OnSkinButton("BTN_Record");
  EXPECT_TRUE(m_dlg.m_bRecording);
  EXPECT_EQ(Buttons(m_dlg, false), std::set<std::string>{"BTN_Record"});
  EXPECT_EQ(Buttons(m_dlg, true), std::set<std::string>{"BTN_Record"});
  EXPECT_EQ(m_dlg.recPanelToggles, 1);
  ASSERT_TRUE(WaitForClipFrames(m_clips.Path()));

  m_dlg.OnSkinButton("BTN_Record");
  ExpectUnlocked();
  EXPECT_EQ(m_dlg.recPanelToggles, 2);
  ExpectPlayableClip(OnlyFile(m_clips.Path(), ".avi"));
}

// Record clicks and the companion's clip commands in every order, inside an alarm
// episode: one recording at a time, never split; Record over an alarm clip takes it over
// as the hand clip, which the alarm's stop and end leave alone. The indicator and the
// buttons show a hand clip exactly while one records.
struct ClipOrderCase {
  const char* steps;   // R Record clicked, S ALARM_CLIP_START, E ALARM_CLIP_STOP, Q the episode's end
  const char* states;  // after each step: I nothing records, H by hand, A for the alarm
  const char* files;   // after each step: the clip files made so far
};

const ClipOrderCase kClipOrders[] = {
    {"SRR", "AHI", "111"}, {"SRE", "AHH", "111"}, {"SRQR", "AHHI", "1111"}, {"RSER", "HHHI", "1111"},
    {"RSQ", "HHH", "111"}, {"SER", "AIH", "112"}, {"SSE", "AAI", "111"},    {"RRSE", "HIAI", "1122"},
    {"SQS", "AII", "111"}, {"ES", "IA", "01"},
};

class ClipOrderTest : public ActionsWindowFixture {
 protected:
  void SetUp() override {
    ActionsWindowFixture::SetUp();
    StartWindow(kStillCamera);
    m_dlg.m_fnDiskFreeSpace = m_space.Query();
    m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
    m_dlg.m_bAlarmClip = TRUE;
    // Each clip its own second, so each its own file.
    m_dlg.m_fnCurrentTime = [this] { return CTime(LocalTime(2009, 3, 5, 14, 0, m_second++)); };
  }
  void Step(char step) {
    switch (step) {
      case 'R': m_dlg.OnSkinButton("BTN_Record"); break;
      case 'S': m_dlg.OnPanelCommand(ALARM_CLIP_START, 0); break;
      case 'E': m_dlg.OnPanelCommand(ALARM_CLIP_STOP, 0); break;
      case 'Q':
        m_dlg.detectAlarm = 0;
        for (int poll = 0; poll < 34; ++poll) m_dlg.OnDetectPollTimer();
        ASSERT_EQ(m_dlg.m_nAlarmState, 0);
        break;
      default: FAIL() << step;
    }
  }
  // The files' sizes, by name.
  std::map<std::string, uintmax_t> Sizes() const {
    std::map<std::string, uintmax_t> sizes;
    for (const std::string& name : FileNames(m_clips.Path(), ".avi"))
      sizes[name] = fs::file_size(m_clips.Path() / name);
    return sizes;
  }
  void ExpectState(char state, int files, const std::string& where) {
    EXPECT_EQ(m_dlg.m_bRecording != FALSE, state != 'I') << where;
    EXPECT_EQ(m_dlg.m_pRecPanel != nullptr, state == 'H') << where << ": the Rec indicator";
    EXPECT_EQ(GetTimerPeriod(m_dlg, IDT_REC_BLINK), state == 'H' ? 500u : 0u) << where << ": the blinking";
    if (state == 'H') {
      EXPECT_EQ(Buttons(m_dlg, true), std::set<std::string>{"BTN_Record"}) << where;
      EXPECT_EQ(Buttons(m_dlg, false), std::set<std::string>{"BTN_Record"}) << where;
    } else {
      EXPECT_TRUE(Buttons(m_dlg, true).empty()) << where;
      EXPECT_EQ(Buttons(m_dlg, false).size(), size_t(m_dlg.m_arrButtons.GetSize())) << where;
    }
    // The clip being recorded grows and no other does; a stopped clip keeps its frames.
    const std::map<std::string, uintmax_t> before = Sizes();
    const std::string current = fs::path(ResolvePath(m_dlg.m_strClipFile)).filename().string();
    if (state != 'I') {
      EXPECT_TRUE(PumpUntil([&] { return Sizes()[current] > before.at(current); })) << where;
    } else {
      PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    for (const auto& [name, size] : Sizes()) {
      if (state == 'I' || name != current) {
        EXPECT_EQ(size, before.at(name)) << where << ": " << name << " grows";
      }
    }
    EXPECT_EQ(FilesUnder(m_clips.Path(), ".avi"), files) << where;
  }

  FixedSpace m_space{1ull << 40, {}};
  int m_second = 0;
};

TEST_F(ClipOrderTest, RecordClicksAndAlarmClipCommandsInEveryOrder) {
  for (const ClipOrderCase& c : kClipOrders) {
    SCOPED_TRACE(c.steps);
    m_dlg.detectAlarm = 1;
    m_dlg.OnDetectPollTimer();
    ASSERT_NE(m_dlg.m_nAlarmState, 0);
    for (size_t i = 0; c.steps[i] != 0; ++i) {
      Step(c.steps[i]);
      ExpectState(c.states[i], c.files[i] - '0', std::string(c.steps, i + 1));
    }
    // Nothing records, no alarm is open, the folder is empty for the next sequence.
    if (m_dlg.GetButtonCheck("BTN_Record")) m_dlg.OnSkinButton("BTN_Record");
    m_dlg.OnPanelCommand(ALARM_CLIP_STOP, 0);
    Step('Q');
    ASSERT_FALSE(m_dlg.m_bRecording);
    for (const auto& entry : fs::directory_iterator(m_clips.Path())) fs::remove(entry.path());
  }
}

class AlarmSoundTest : public ActionsWindowFixture {
 protected:
  void SetUp() override {
    ActionsWindowFixture::SetUp();
    WriteTone(m_clips.Path() / "alarm.wav", 0.2);
    StartWindow(nullptr);
  }
  ScopedEnv m_silent{"QUORBEL_ALSA", "0"};
};

TEST_F(AlarmSoundTest, StartedTwiceTheSoundHasOnePlayerThatLoopsUntilStopped) {
  m_dlg.m_strAlarmSoundPath = (m_clips.Path() / "alarm.wav").c_str();
  m_dlg.PlayAlarmSound(TRUE);
  CSoundPlayer* const player = m_dlg.m_pSoundPlayer.get();
  ASSERT_NE(player, nullptr);
  m_dlg.PlayAlarmSound(TRUE);
  EXPECT_EQ(m_dlg.m_pSoundPlayer.get(), player);
  // A sound of 0.2 s ends, is rewound and ends again.
  EXPECT_TRUE(PumpUntil([&] { return m_dlg.graphNotifications >= 3; })) << m_dlg.graphNotifications;

  m_dlg.PlayAlarmSound(FALSE);
  EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr);
  m_dlg.PlayAlarmSound(FALSE);
  // A notification that comes after the player has gone is ignored.
  m_dlg.PostMessage(WM_GRAPHNOTIFY, 0, 0);
  PumpWaitingMessages();
  EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr);
}

TEST_F(AlarmSoundTest, AMissingSoundFileIsASilentAlarmThatStopsNormally) {
  m_dlg.m_strAlarmSoundPath = (m_clips.Path() / "missing.wav").c_str();
  m_dlg.PlayAlarmSound(TRUE);
  ASSERT_NE(m_dlg.m_pSoundPlayer, nullptr);
  CSoundPlayer* const player = m_dlg.m_pSoundPlayer.get();
  m_dlg.PlayAlarmSound(TRUE);
  EXPECT_EQ(m_dlg.m_pSoundPlayer.get(), player) << "a silent player still blocks a second start";
  m_dlg.PlayAlarmSound(FALSE);
  EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr);
}

TEST_F(AlarmSoundTest, TheStopCommandStopsTheSoundWhateverTheSetting) {
  m_dlg.m_strAlarmSoundPath = (m_clips.Path() / "alarm.wav").c_str();
  m_dlg.m_bAlarmSound = TRUE;
  m_dlg.detectAlarm = 1;
  m_dlg.OnDetectPollTimer();
  m_dlg.OnPanelCommand(ALARM_SOUND_START, 0);
  ASSERT_NE(m_dlg.m_pSoundPlayer, nullptr);
  m_dlg.m_bAlarmSound = FALSE;
  m_dlg.OnPanelCommand(ALARM_SOUND_START, 0);
  m_dlg.OnPanelCommand(ALARM_SOUND_STOP, 0);
  EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr);
}

// The sound belongs to an alarm: a start outside one plays nothing, and the end of the
// episode (its quiet polls, or detection switched off) stops it without the companion.
TEST_F(AlarmSoundTest, TheSoundPlaysOnlyWhileItsAlarmLasts) {
  m_dlg.m_strAlarmSoundPath = (m_clips.Path() / "alarm.wav").c_str();
  m_dlg.m_bAlarmSound = TRUE;
  m_dlg.OnPanelCommand(ALARM_SOUND_START, 0);
  EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr) << "a sound with no alarm";
  for (const bool bQuietEnd : {true, false}) {
    m_dlg.OnSkinButton("BTN_Detect");
    m_dlg.detectAlarm = 1;
    m_dlg.OnDetectPollTimer();
    m_dlg.OnPanelCommand(ALARM_SOUND_START, 0);
    ASSERT_NE(m_dlg.m_pSoundPlayer, nullptr);
    m_dlg.detectAlarm = 0;
    if (bQuietEnd) {
      for (int poll = 0; poll < 34; ++poll) m_dlg.OnDetectPollTimer();
      ASSERT_EQ(m_dlg.m_nAlarmState, 0);
      EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr) << "the quiet polls";
      m_dlg.OnSkinButton("BTN_Detect");
    } else {
      m_dlg.OnSkinButton("BTN_Detect");
      EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr) << "detection switched off";
    }
  }
}

}  // namespace
