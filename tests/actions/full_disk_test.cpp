// Clips recorded onto a file system that fills: the recording ends as if stopped, the
// clip plays with the frames it holds, one line on standard error names it, and an alarm
// clip that fails is not started again while the alarm lasts. The file system is a small
// tmpfs in a mount namespace of the suite's own, entered in main while the process has
// one thread; where the system gives none, the tests are skipped with the reason.
#include "actions_support.h"

#include <companion_codes.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

namespace {

bool g_bPrivateMounts = false;
std::string g_noMounts = "the private mount namespace was not entered";

bool EnterPrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0) {
    g_noMounts = std::string("no mount namespace: ") + std::strerror(errno);
    return false;
  }
  // Nothing mounted here reaches the system's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    g_noMounts = std::string("mounts stay shared: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// A tmpfs of the size at a folder of its own, for the length of a test.
class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes) {
    if (!g_bPrivateMounts) {
      m_failure = g_noMounts;
      return;
    }
    const std::string options = "size=" + std::to_string(bytes);
    m_bMounted = mount("tmpfs", m_folder.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!m_bMounted) m_failure = std::string("no tmpfs: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (m_bMounted) umount2(m_folder.Path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return m_bMounted; }
  const std::string& Failure() const { return m_failure; }
  const fs::path& Path() const { return m_folder.Path(); }

 private:
  TempFolder m_folder{"ql-small-disk"};
  bool m_bMounted = false;
  std::string m_failure;
};

// Plenty of room as the free-space guard sees it: the disk fills while the clip records.
BOOL PlentyOfRoom(LPCSTR, ULARGE_INTEGER* available, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  available->QuadPart = 1ull << 40;
  return TRUE;
}

class FullDiskTest : public ActionsWindowFixture {
 protected:
  // Handles events until the clip being recorded has ended.
  bool WaitForTheClipToEnd() {
    return PumpUntil([&] { return !m_dlg.m_bRecording; }, std::chrono::seconds(30));
  }
  std::set<std::string> EnabledButtons() {
    std::set<std::string> names;
    for (int i = 0; i < m_dlg.m_arrButtons.GetSize(); ++i) {
      if (m_dlg.m_arrButtons[i]->IsWindowEnabled()) names.insert(static_cast<LPCSTR>(m_dlg.m_arrButtons[i]->m_strName));
    }
    return names;
  }
};

TEST_F(FullDiskTest, AClipByHandEndsAsIfStoppedPlaysAndIsNamed) {
  SmallDisk disk(512 << 10);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Failure();
  StartWindow(kStillCamera);
  m_dlg.m_fnDiskFreeSpace = &PlentyOfRoom;
  m_dlg.m_strAlarmClipPath = (disk.Path().string() + "/").c_str();
  const size_t nButtons = EnabledButtons().size();

  testing::internal::CaptureStderr();
  m_dlg.OnSkinButton("BTN_Record");
  const bool bStarted = m_dlg.m_bRecording != FALSE;
  const bool bEnded = WaitForTheClipToEnd();
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(bStarted);
  ASSERT_TRUE(bEnded) << "the recording went on with the disk full";

  // As after a stop: the indicator gone, every button back, none checked.
  EXPECT_EQ(m_dlg.recPanelToggles, 2);
  EXPECT_EQ(m_dlg.m_pRecPanel, nullptr);
  EXPECT_EQ(EnabledButtons().size(), nButtons);
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Record"));
  EXPECT_TRUE(WaitForPicture(m_dlg)) << "the live picture is back";

  const std::string clip = OnlyFile(disk.Path(), ".avi");
  ExpectPlayableClip(clip);
  const ClipInfo info = ReadClip(clip);
  ASSERT_TRUE(info.bOpened);
  const ClipStream& video = info.streams.at(0);
  EXPECT_NEAR(video.durationSeconds, double(video.decoded) / video.frameRate, 0.5 / video.frameRate);

  // One line: the clip, the reason, what was kept.
  const std::string line = "quorbel-live: clip " + clip + ": No space left on device; the recording stopped, " +
                           "and the clip keeps its first ";
  const size_t at = errors.find(line);
  ASSERT_NE(at, std::string::npos) << errors;
  EXPECT_EQ(errors.find("quorbel-live: clip ", at + 1), std::string::npos) << errors;
  const double seconds = std::stod(errors.substr(at + line.size()));
  EXPECT_NEAR(seconds, video.durationSeconds, 0.051) << errors;
}

TEST_F(FullDiskTest, AnAlarmClipThatFailsIsNotStartedAgainUntilTheAlarmEnds) {
  SmallDisk disk(512 << 10);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Failure();
  StartWindow(kStillCamera);
  m_dlg.m_fnDiskFreeSpace = &PlentyOfRoom;
  m_dlg.m_strAlarmClipPath = (disk.Path().string() + "/").c_str();
  m_dlg.m_bAlarmClip = TRUE;
  // An alarm begins, as the detection poll sees it.
  m_dlg.detectAlarm = 1;
  m_dlg.OnDetectPollTimer();
  m_dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  ASSERT_TRUE(m_dlg.m_bRecording);
  ASSERT_TRUE(WaitForTheClipToEnd()) << "the recording went on with the disk full";
  ExpectPlayableClip(OnlyFile(disk.Path(), ".avi"));

  // The same alarm asks again, a second later (a new file name): nothing starts.
  m_dlg.m_fnCurrentTime = [] { return CTime(std::time(nullptr) + 3600); };
  m_dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  EXPECT_FALSE(m_dlg.m_bRecording);
  EXPECT_EQ(FileNames(disk.Path(), ".avi").size(), 1u);

  // The alarm ends (detection switched off); the next alarm's clip starts.
  m_dlg.ToggleDetection();
  m_dlg.ToggleDetection();
  m_dlg.OnDetectPollTimer();
  m_dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  EXPECT_TRUE(m_dlg.m_bRecording);
  EXPECT_TRUE(WaitForTheClipToEnd());
  EXPECT_EQ(FileNames(disk.Path(), ".avi").size(), 2u);
}

TEST_F(FullDiskTest, AStoppedClipGivesBackTheRoomKeptAheadOfIt) {
  SmallDisk disk(16 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Failure();
  StartWindow(kStillCamera);
  m_dlg.m_fnDiskFreeSpace = &PlentyOfRoom;
  m_dlg.m_strAlarmClipPath = (disk.Path().string() + "/").c_str();
  m_dlg.OnSkinButton("BTN_Record");
  ASSERT_TRUE(m_dlg.m_bRecording);
  ASSERT_TRUE(WaitForClipFrames(disk.Path()));
  m_dlg.OnSkinButton("BTN_Record");
  ASSERT_FALSE(m_dlg.m_bRecording);

  const std::string clip = OnlyFile(disk.Path(), ".avi");
  ExpectPlayableClip(clip);
  struct statvfs room {};
  ASSERT_EQ(statvfs(disk.Path().c_str(), &room), 0);
  const uintmax_t used = uintmax_t(room.f_blocks - room.f_bfree) * room.f_frsize;
  EXPECT_LE(used, fs::file_size(clip) + (64 << 10)) << "the disk holds more than the clip";
}

}  // namespace

int main(int argc, char** argv) {
  g_bPrivateMounts = EnterPrivateMounts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
