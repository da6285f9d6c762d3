// Clips that fail are said, one line on standard error each: a start refused (the clip
// folder missing, a file in its place, read-only, too little room, a clip file that
// cannot be made) by the record button, which then leaves the window idle, and by the
// alarm, once an alarm; the free-space check that ends a clip, which ends one recorded by
// hand as the record button would; and a clip that the close cannot finish. The
// read-only folder is a bind mount in a mount namespace of the suite's own, entered in
// main while the process has one thread; where none can be made, that case is skipped
// with the reason.
#include "actions_support.h"

#include <companion_codes.h>
#include <private_mount.h>
#include <qlafx/window_testing.h>

#include <signal.h>
#include <sys/resource.h>

#include <ctime>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// What stands in the way of a clip.
enum class Refusal { kMissing, kFile, kReadOnly, kTooLittleRoom, kFileNotMade };

struct RefusalCase {
  const char* name;
  Refusal refusal;
  const char* reason;
};

const RefusalCase kRefusals[] = {
    {"FolderMissing", Refusal::kMissing, "No such file or directory"},
    {"AFileInTheFoldersPlace", Refusal::kFile, "Not a directory"},
    {"ReadOnly", Refusal::kReadOnly, "Read-only file system"},
    {"TooLittleRoom", Refusal::kTooLittleRoom, "only 99.0 MiB free, 100 MiB needed"},
    {"TheClipFileCannotBeMade", Refusal::kFileNotMade, "Is a directory"},
};

constexpr ULONGLONG kMiB = 1 << 20;

// The program's own lines of what it wrote on standard error.
std::string ProgramLines(const std::string& text) {
  std::istringstream in(text);
  std::string lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("quorbel-live: ", 0) == 0) lines += line + "\n";
  }
  return lines;
}

// The regular files below the folder, at any depth.
int RegularFilesUnder(const fs::path& folder) {
  int n = 0;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

class ClipFailureTest : public ActionsWindowFixture {
 protected:
  void StartRecordingWindow() {
    StartWindow(kStillCamera);
    m_dlg.m_fnDiskFreeSpace = [this](LPCSTR, ULARGE_INTEGER* available, ULARGE_INTEGER*, ULARGE_INTEGER*) {
      available->QuadPart = m_room;
      return TRUE;
    };
    m_dlg.m_strAlarmClipPath = ClipFolder().c_str();
  }
  void ExpectIdle(const char* when) {
    EXPECT_FALSE(m_dlg.m_bRecording) << when;
    EXPECT_EQ(Buttons(m_dlg, false).size(), size_t(m_dlg.m_arrButtons.GetSize())) << when << ": a button stayed off";
    EXPECT_TRUE(Buttons(m_dlg, true).empty()) << when << ": a button stayed checked";
    EXPECT_EQ(m_dlg.m_pRecPanel, nullptr) << when;
    EXPECT_EQ(GetTimerPeriod(m_dlg, IDT_CLIP_SPACE), 0u) << when;
  }
  // An alarm begins, as the detection poll sees it.
  void BeginAlarm() {
    m_dlg.detectAlarm = 1;
    m_dlg.OnDetectPollTimer();
    ASSERT_NE(m_dlg.m_nAlarmState, 0);
  }
  void EndAlarm() {
    m_dlg.detectAlarm = 0;
    for (int poll = 0; poll < 40 && m_dlg.m_nAlarmState != 0; ++poll) m_dlg.OnDetectPollTimer();
    ASSERT_EQ(m_dlg.m_nAlarmState, 0);
  }

  ULONGLONG m_room = 1ull << 40;
};

class ClipRefusalTest : public ClipFailureTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ClipRefusalTest, ByHandAndByTheAlarmIsSaidInOneLineAndRecordsNothing) {
  const RefusalCase& c = GetParam();
  const fs::path folder = m_clips.Path() / "clips";
  std::unique_ptr<PrivateMount> mount;
  if (c.refusal == Refusal::kFile) {
    std::ofstream(folder) << "not a folder";
  } else if (c.refusal != Refusal::kMissing) {
    fs::create_directory(folder);
  }
  if (c.refusal == Refusal::kReadOnly) {
    mount = std::make_unique<PrivateMount>(folder.string(), PrivateMount::kReadOnly);
    if (!mount->Mounted()) GTEST_SKIP() << "no read-only folder here: " << mount->Why();
  }
  StartRecordingWindow();
  m_dlg.m_strAlarmClipPath = (folder.string() + "/").c_str();
  if (c.refusal == Refusal::kTooLittleRoom) m_room = 99 * kMiB;
  if (c.refusal == Refusal::kFileNotMade) {
    // A folder by the clip's name, where its file would be.
    const std::time_t now = std::time(nullptr);
    m_dlg.m_fnCurrentTime = [now] { return CTime(now); };
    fs::create_directory(folder / (std::string(m_dlg.MakeTimeStamp()) + ".avi"));
  }
  const std::string byHand = "quorbel-live: clip not started in " + folder.string() + "/ (" + c.reason + ")\n";
  const std::string byAlarm =
      "quorbel-live: alarm clip not started in " + folder.string() + "/ (" + c.reason + "); said once per alarm\n";

  // Each click of the record button says it, and leaves the window as it was.
  for (int click = 1; click <= 2; ++click) {
    testing::internal::CaptureStderr();
    m_dlg.OnSkinButton("BTN_Record");
    PumpWaitingMessages();
    const std::string errors = ProgramLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(errors, byHand) << "click " << click;
    ExpectIdle("after a click");
    EXPECT_EQ(m_dlg.recPanelToggles, 0);
  }

  // The alarm's clips are said once an alarm.
  m_dlg.m_bAlarmClip = TRUE;
  testing::internal::CaptureStderr();
  BeginAlarm();
  m_dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  m_dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  EndAlarm();
  BeginAlarm();
  m_dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  PumpWaitingMessages();
  const std::string errors = ProgramLines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(errors, byAlarm + byAlarm) << "two alarms";
  ExpectIdle("after the alarm clips");

  EXPECT_EQ(RegularFilesUnder(m_clips.Path()), c.refusal == Refusal::kFile ? 1 : 0) << "a clip file was made";
  ASSERT_NE(m_dlg.GetCaptureGraph(), nullptr);
  EXPECT_TRUE(WaitForPicture(m_dlg)) << "the live picture goes on";
}

INSTANTIATE_TEST_SUITE_P(Refusals, ClipRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.name);
                         });

// The check's period is shortened; the room runs out while the clip records.
TEST_F(ClipFailureTest, TheSpaceCheckEndsAClipByHandAsTheRecordButtonWouldAndSaysSo) {
  StartRecordingWindow();
  m_dlg.m_ClipSpacePeriod = 50ms;
  m_dlg.OnSkinButton("BTN_Record");
  ASSERT_TRUE(m_dlg.m_bRecording);
  EXPECT_EQ(GetTimerPeriod(m_dlg, IDT_CLIP_SPACE), 50u);
  EXPECT_EQ(Buttons(m_dlg, false), std::set<std::string>{"BTN_Record"});
  ASSERT_TRUE(WaitForClipFrames(m_clips.Path()));
  const std::string clip = OnlyFile(m_clips.Path(), ".avi");

  testing::internal::CaptureStderr();
  m_room = 100 * kMiB - 1;
  const bool bEnded = PumpUntil([&] { return !m_dlg.m_bRecording; }, 10s);
  const std::string errors = ProgramLines(testing::internal::GetCapturedStderr());
  ASSERT_TRUE(bEnded) << "the clip went on with too little room";
  EXPECT_EQ(errors, "quorbel-live: clip " + clip + ": only 99.9 MiB free, 100 MiB needed; the recording stopped\n");
  ExpectIdle("after the check");
  EXPECT_EQ(m_dlg.recPanelToggles, 2);
  ExpectPlayableClip(clip);
  EXPECT_TRUE(WaitForPicture(m_dlg));

  // With room again, the next click records.
  m_room = 1ull << 40;
  m_dlg.m_fnCurrentTime = [] { return CTime(std::time(nullptr) + 3600); };
  m_dlg.OnSkinButton("BTN_Record");
  EXPECT_TRUE(m_dlg.m_bRecording);
  EXPECT_EQ(m_dlg.recPanelToggles, 3);
  m_dlg.OnSkinButton("BTN_Record");
  ExpectIdle("after the next clip");
}

TEST_F(ClipFailureTest, TheSpaceCheckEndsAnAlarmClipAndSaysSo) {
  StartRecordingWindow();
  m_dlg.m_ClipSpacePeriod = 50ms;
  m_dlg.m_bAlarmClip = TRUE;
  BeginAlarm();
  m_dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  ASSERT_TRUE(m_dlg.m_bRecording);
  ASSERT_TRUE(WaitForClipFrames(m_clips.Path()));
  const std::string clip = OnlyFile(m_clips.Path(), ".avi");

  testing::internal::CaptureStderr();
  m_room = 42 * kMiB;
  const bool bEnded = PumpUntil([&] { return !m_dlg.m_bRecording; }, 10s);
  const std::string errors = ProgramLines(testing::internal::GetCapturedStderr());
  ASSERT_TRUE(bEnded) << "the clip went on with too little room";
  EXPECT_EQ(errors, "quorbel-live: clip " + clip + ": only 42.0 MiB free, 100 MiB needed; the recording stopped\n");
  ExpectIdle("after the check");
  EXPECT_EQ(m_dlg.recPanelToggles, 0);
  ExpectPlayableClip(clip);
}

// The file size limit of the process stops the clip's file where it stands, so that the
// close cannot write its end.
TEST_F(ClipFailureTest, AClipTheCloseCannotFinishIsNamedBeforeTheWindowEnds) {
  StartRecordingWindow();
  m_dlg.OnSkinButton("BTN_Record");
  ASSERT_TRUE(m_dlg.m_bRecording);
  ASSERT_TRUE(WaitForClipFrames(m_clips.Path()));
  const std::string clip = OnlyFile(m_clips.Path(), ".avi");
  // The limit stays above the settings' files, which the close writes first.
  uintmax_t settingsBytes = 0;
  for (const auto& entry : fs::directory_iterator(m_registry.Folder()))
    settingsBytes = std::max(settingsBytes, entry.file_size());
  ASSERT_TRUE(PumpUntil([&] { return fs::file_size(clip) > settingsBytes + (64 << 10); }, 30s));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  limit.rlim_cur = fs::file_size(clip);
  testing::internal::CaptureStderr();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  m_dlg.OnSkinButton("BTN_Close");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  PumpWaitingMessages();
  const std::string errors = ProgramLines(testing::internal::GetCapturedStderr());

  EXPECT_FALSE(m_dlg.IsWindowVisible());
  EXPECT_EQ(errors, "quorbel-live: clip " + clip +
                        ": File too large; the program closed, and the clip could not be finished\n");
}

}  // namespace

int main(int argc, char** argv) {
  // A mount namespace of the process's own can only be entered while it has one thread:
  // a first mount enters it now, before a window or a graph starts a thread.
  {
    const TempFolder first("ql-first-mount");
    const PrivateMount mount(first.Path().string(), PrivateMount::kReadOnly);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
