// The whole alarm road, in real time: a synthetic camera's moving square, an area drawn
// over its path, detection on, the companion program plimsett with its usual policy as a
// process of its own, and a real SMTP server on port 25 of the suite's private network.
// Within the episode the snapshot folder fills, a clip is written, the alarm sound loops,
// and the server receives one mail for each mail command with the newest snapshots
// attached byte for byte. The program itself, as a process, carries out the companion's
// commands and finishes its clip when it is ended.
#include "actions_support.h"
#include "jpeg_support.h"
#include "private_network.h"
#include "program_input.h"
#include "zones_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <smtp_peer.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// 640 x 480 pictures; the square, 120 pixels high, runs along rows 180 to 299.
constexpr char kMovingCamera[] = "Moving Camera:speed=8";
const std::vector<POINT> kAreaOnThePath = {{80, 120}, {560, 360}};

constexpr char kSubject[] = "Bewegung an der Tür — Größe geprüft";
constexpr char kContent[] = "Alarm im Café.\nÜberprüfen Sie die Kamera.";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AlarmRoadFixture : public ActionsWindowFixture {
 protected:
  void SetUp() override {
    ActionsWindowFixture::SetUp();
    // The program starts the companion from its working folder, as installed.
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
    WriteTone(m_clips.Path() / "alarm.wav", 0.2);
    fs::create_directory(m_clips.Path() / "Clips");
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"Mail_MailServer", "127.0.0.1"},
             {"Mail_UserName", "camera"},
             {"Mail_Password", "s3cret"},
             {"Mail_MailTo", "guard@example.org"},
             {"Mail_MailFrom", "camera@example.org"},
             {"Mail_MailSubject", kSubject},
             {"Mail_MailContent", kContent},
             {"Alarm_SoundPath", (m_clips.Path() / "alarm.wav").string()},
             {"Alarm_ClipPath", (m_clips.Path() / "Clips").string() + "/"}})
      ASSERT_TRUE(key.SetString(name, value.c_str())) << name;
    for (const char* name : {"Alarm_Sound", "Alarm_Clip", "Alarm_Mail"}) ASSERT_TRUE(key.SetDWORD(name, 1));
    ASSERT_TRUE(key.SetDWORD("Alarm_Attach", 3));
    ASSERT_TRUE(key.SetDWORD("Alarm_Interval", 1));
    key.Close();
  }

  std::string CompanionLog() const { return ReadBytes(m_logDir.Path() / "plimsett.log"); }
  fs::path ClipDir() const { return m_clips.Path() / "Clips"; }

  // The mails the server has received so far, waiting up to the limit for the count.
  std::vector<SmtpPeer::Event> Mails(size_t count, int limitMs = 30000) {
    while (m_mails.size() < count) {
      std::optional<SmtpPeer::Event> mail = m_peer->WaitFor("mail", limitMs);
      if (!mail) break;
      m_mails.push_back(*mail);
    }
    return m_mails;
  }

  // Each mail's attachments against the snapshot folder: three snapshots, newest first,
  // byte for byte, the newest no later than the mail.
  void ExpectMailsCarryNewestSnapshots(const std::vector<SmtpPeer::Event>& mails) {
    const std::vector<std::string> snapshots = SnapshotNames();
    for (size_t i = 0; i < mails.size(); ++i) {
      const std::vector<std::string> names = mails[i].All("attname");
      const std::vector<std::string> data = mails[i].All("attdata");
      ASSERT_EQ(names.size(), 3u) << "mail " << i;
      ASSERT_EQ(data.size(), 3u) << "mail " << i;
      EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << "mail " << i << ": newest first";
      for (size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(std::count(snapshots.begin(), snapshots.end(), names[k])) << names[k];
        EXPECT_EQ(data[k], ReadBytes(SnapshotDir() / names[k])) << names[k];
      }
      EXPECT_EQ(mails[i].Get("subject"), kSubject);
      EXPECT_EQ(mails[i].Get("text"), std::string(kContent) + "\n");
      EXPECT_EQ(mails[i].All("rcpt"), std::vector<std::string>{"guard@example.org"});
    }
  }

  std::unique_ptr<SmtpPeer> m_peer;
  std::vector<SmtpPeer::Event> m_mails;
  TempFolder m_logDir{"ql-companion-log"};
  ScopedEnv m_log{"PLIMSETT_LOG", (m_logDir.Path() / "plimsett.log").c_str()};
  ScopedEnv m_silent{"QUORBEL_ALSA", "0"};
};

class AlarmRoadTest : public AlarmRoadFixture {
 protected:
  void SetUp() override {
    AlarmRoadFixture::SetUp();
    // The usual policy with a minute of 9 s: the episode's begin, then one repeat of its
    // burst and mail before detection is switched off.
    std::ofstream(m_logDir.Path() / "policy") << "minute 9000\n";
  }
  ScopedEnv m_script{"PLIMSETT_SCRIPT", (m_logDir.Path() / "policy").c_str()};
};

TEST_F(AlarmRoadTest, AnAlarmEpisodeFillsTheSnapshotFolderRecordsPlaysAndMails) {
  REQUIRE_PRIVATE_NETWORK();
  m_peer = std::make_unique<SmtpPeer>(R"({"port":25,"authMethods":["LOGIN"],"users":{"camera":"s3cret"}})");
  ASSERT_TRUE(m_peer->Running()) << m_peer->Error();

  StartWindow(kMovingCamera);
  ASSERT_STREQ(m_dlg.GetCurrentDevice(), "Moving Camera");
  ASSERT_TRUE(PumpUntil([&] { return Count(CompanionLog(), "started") == 1; })) << CompanionLog();
  m_dlg.OnSkinButton("BTN_Area1");
  DragOnPreview(*m_dlg.GetPreviewWnd(), kAreaOnThePath);
  ASSERT_TRUE(m_dlg.GetButtonCheck("BTN_Area1")) << "the area was dropped";
  m_dlg.OnSkinButton("BTN_Detect");

  // The begin: sound, a burst of three, the mail, the clip.
  bool bSoundPlayed = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        bSoundPlayed = bSoundPlayed || m_dlg.m_pSoundPlayer != nullptr;
        return m_dlg.m_bRecording && bSoundPlayed;
      },
      std::chrono::seconds(30)))
      << CompanionLog();
  EXPECT_TRUE(bSoundPlayed);
  EXPECT_EQ(Count(CompanionLog(), "received ALARM_BEGIN 1605"), 1) << CompanionLog();
  // The sound loops while the episode lasts.
  EXPECT_TRUE(PumpUntil([&] { return m_dlg.graphNotifications >= 2; })) << m_dlg.graphNotifications;

  // The repeat: a second burst and mail.
  ASSERT_TRUE(
      PumpUntil([&] { return SnapshotNames().size() >= 6 && Count(CompanionLog(), "sent ALARM_MAIL_ATTACH") >= 2; },
                std::chrono::seconds(40)))
      << CompanionLog();
  PumpUntil([] { return false; }, std::chrono::milliseconds(500));

  // Detection off ends the episode: the clip and the sound stop.
  m_dlg.OnSkinButton("BTN_Detect");
  ASSERT_TRUE(
      PumpUntil([&] { return !m_dlg.m_bRecording && m_dlg.m_pSoundPlayer == nullptr; }, std::chrono::seconds(20)))
      << CompanionLog();
  const std::string log = CompanionLog();
  EXPECT_EQ(Count(log, "received ALARM_END"), 1) << log;
  EXPECT_EQ(Count(log, "sent ALARM_CLIP_STOP"), 1) << log;

  // Every snapshot is a picture of the live camera.
  const std::vector<std::string> snapshots = SnapshotNames();
  EXPECT_EQ(static_cast<int>(snapshots.size()), 3 * Count(log, "sent ALARM_SNAPSHOT_BURST")) << log;
  for (const std::string& name : snapshots) {
    EXPECT_EQ(name.size(), 18u) << name;
    const JpegFileInfo jpeg = ReadJpegFile(SnapshotDir() / name);
    EXPECT_TRUE(jpeg.bRead && jpeg.width == 640 && jpeg.height == 480) << name;
  }
  ExpectPlayableClip(OnlyFile(ClipDir(), ".avi"));

  const int mailCommands = Count(log, "sent ALARM_MAIL_ATTACH") + Count(log, "sent ALARM_MAIL\n");
  ASSERT_GE(mailCommands, 2);
  const std::vector<SmtpPeer::Event> mails = Mails(size_t(mailCommands));
  ASSERT_EQ(static_cast<int>(mails.size()), mailCommands);
  EXPECT_FALSE(m_peer->WaitFor("mail", 500)) << "more mails than mail commands";
  ExpectMailsCarryNewestSnapshots(mails);
  // The bursts came before their mails: the two mails carry the two bursts.
  EXPECT_NE(mails[0].All("attname"), mails[1].All("attname"));
}

// The program as a process: inside an alarm episode, the commands of a companion that
// commands nothing itself come through its mailbox from the test; then the end of the
// process while a clip is recorded.
class ProgramActionsTest : public AlarmRoadFixture {
 protected:
  void SetUp() override {
    AlarmRoadFixture::SetUp();
    std::ofstream(m_logDir.Path() / "policy") << "begin\nrepeat\nend\n";
  }
  ScopedEnv m_script{"PLIMSETT_SCRIPT", (m_logDir.Path() / "policy").c_str()};
  ScopedEnv m_input{"QUORBEL_TEST_INPUT", "1"};
};

TEST_F(ProgramActionsTest, TheProgramCarriesOutTheCommandsAndFinishesItsClipWhenEnded) {
  REQUIRE_PRIVATE_NETWORK();
  m_peer = std::make_unique<SmtpPeer>(R"({"port":25,"authMethods":["LOGIN"],"users":{"camera":"s3cret"}})");
  ASSERT_TRUE(m_peer->Running()) << m_peer->Error();
  UseCameras(kMovingCamera);
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  const pid_t pid = StartProgram({QL_PROGRAM_PATH});
  ASSERT_GT(pid, 0);
  const fs::path skin = m_workDir.Path() / "Skins" / "Main.ini";
  const bool up = PumpUntil([&] { return MailboxExists("Quorbel Live") && Count(CompanionLog(), "started") == 1; },
                            std::chrono::seconds(20)) &&
                  Click("Quorbel Live", ButtonCentre(skin, "BTN_Full")) &&
                  Click("Quorbel Live", ButtonCentre(skin, "BTN_Detect")) &&
                  PumpUntil([&] { return Count(CompanionLog(), "received ALARM_BEGIN") == 1; });
  if (!up) kill(pid, SIGKILL);
  ASSERT_TRUE(up) << CompanionLog();

  for (const WPARAM command : {ALARM_SOUND_START, ALARM_SNAPSHOT, ALARM_MAIL, ALARM_CLIP_START})
    ASSERT_TRUE(PostToMailbox("Quorbel Live", MailboxRecord{WM_PANELCMD, command, 0}));
  const std::vector<SmtpPeer::Event> mails = Mails(1);
  bool recording = !mails.empty() && PumpUntil([&] {
    const std::string clip = OnlyFile(ClipDir(), ".avi");
    std::error_code error;
    return !clip.empty() && fs::file_size(clip, error) > 100 * 1024 && !error;
  });
  if (!recording) kill(pid, SIGKILL);
  ASSERT_EQ(mails.size(), 1u);
  ASSERT_TRUE(recording) << "no clip grows";
  ASSERT_EQ(SnapshotNames().size(), 1u);
  EXPECT_EQ(mails[0].All("attname"), SnapshotNames());
  EXPECT_EQ(mails[0].All("attdata"), std::vector<std::string>{ReadBytes(SnapshotDir() / SnapshotNames()[0])});

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitProgram(pid), 0);
  ExpectPlayableClip(OnlyFile(ClipDir(), ".avi"));
}

// The companion's process id, from the n-th "started" line of its log (n from 1); 0
// without one.
pid_t CompanionPid(const std::string& log, int n) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("]: started") == std::string::npos || --n > 0) continue;
    return pid_t(std::stol(line.substr(line.find('[') + 1)));
  }
  return 0;
}

// A companion that commands no stops, with repeats every 0.4 s.
class CompanionGoneTest : public AlarmRoadFixture {
 protected:
  void SetUp() override {
    AlarmRoadFixture::SetUp();
    std::ofstream(m_logDir.Path() / "policy") << "begin ALARM_SOUND_START ALARM_CLIP_START ALARM_SNAPSHOT\n"
                                                 "repeat ALARM_SNAPSHOT\n"
                                                 "end\n"
                                                 "minute 400\n";
  }
  int Sent(pid_t pid, const char* command) const {
    return Count(CompanionLog(), "plimsett[" + std::to_string(pid) + "]: sent " + command + "\n");
  }
  // The companion killed; its mailbox answers no more.
  static bool Kill(pid_t pid) {
    if (pid <= 0 || kill(pid, SIGKILL) != 0) return false;
    for (int i = 0; i < 500 && MailboxExists(COMPANION_WINDOW_TITLE); ++i) usleep(10000);
    return !MailboxExists(COMPANION_WINDOW_TITLE);
  }
  // Detection switched off: the clip and the sound end at once, whatever the companion
  // did, and the clip stays as it is, whole.
  void ExpectEndedByDetectionOff(const char* when) {
    m_dlg.OnSkinButton("BTN_Detect");
    EXPECT_FALSE(m_dlg.m_bRecording) << when;
    EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr) << when;
    const std::string clip = OnlyFile(ClipDir(), ".avi");
    ASSERT_FALSE(clip.empty()) << when;
    const uintmax_t size = fs::file_size(clip);
    PumpUntil([] { return false; }, std::chrono::milliseconds(1000));
    EXPECT_EQ(fs::file_size(clip), size) << when << ": the clip grows";
    EXPECT_EQ(m_dlg.m_pSoundPlayer, nullptr) << when;
    ExpectPlayableClip(clip);
  }
  ScopedEnv m_script{"PLIMSETT_SCRIPT", (m_logDir.Path() / "policy").c_str()};
};

TEST_F(CompanionGoneTest, ACompanionKilledMidEpisodeIsStartedAgainAndTheEpisodesEndStopsClipAndSound) {
  StartWindow(kStillCamera);
  ASSERT_TRUE(PumpUntil([&] { return Count(CompanionLog(), "started") == 1; })) << CompanionLog();
  const pid_t first = CompanionPid(CompanionLog(), 1);
  m_dlg.detectAlarm = 1;
  m_dlg.OnSkinButton("BTN_Detect");
  ASSERT_TRUE(PumpUntil([&] {
    return m_dlg.m_bRecording && m_dlg.m_pSoundPlayer && Sent(first, "ALARM_SNAPSHOT") >= 2;
  })) << CompanionLog();
  const CSoundPlayer* const player = m_dlg.m_pSoundPlayer.get();

  // Killed with motion going on: a new companion hears of the open episode, and its
  // repeats go on; the clip and the sound go on as they were.
  ASSERT_TRUE(Kill(first));
  ASSERT_TRUE(PumpUntil([&] { return CompanionPid(CompanionLog(), 2) != 0; })) << CompanionLog();
  const pid_t second = CompanionPid(CompanionLog(), 2);
  ASSERT_TRUE(PumpUntil([&] { return Sent(second, "ALARM_SNAPSHOT") >= 3; })) << CompanionLog();
  EXPECT_EQ(Count(CompanionLog(), "received ALARM_BEGIN 1605"), 2) << CompanionLog();
  EXPECT_TRUE(m_dlg.m_bRecording);
  EXPECT_EQ(m_dlg.m_pSoundPlayer.get(), player);
  EXPECT_EQ(FilesUnder(ClipDir(), ".avi"), 1) << "the clip was split";
  ExpectEndedByDetectionOff("a companion that commands no stops");

  // Killed, and detection switched off before any poll could start another.
  for (const auto& entry : fs::directory_iterator(ClipDir())) fs::remove(entry.path());
  m_dlg.OnSkinButton("BTN_Detect");
  ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_bRecording && m_dlg.m_pSoundPlayer; })) << CompanionLog();
  ASSERT_TRUE(WaitForClipFrames(ClipDir()));
  ASSERT_TRUE(Kill(second));
  ExpectEndedByDetectionOff("a companion killed");
}

// The program's arguments for a start in a mount namespace of its own, in which the folder
// is mounted read-only over itself: writing there fails (EROFS) for every user, root
// included, while the test still sees the folder as it was.
std::vector<std::string> WithReadOnlyFolder(const fs::path& folder, const std::vector<std::string>& command) {
  std::vector<std::string> arguments = {"/usr/bin/unshare",
                                        "--mount",
                                        "--propagation",
                                        "private",
                                        "/bin/sh",
                                        "-c",
                                        "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
                                        folder.string()};
  arguments.insert(arguments.end(), command.begin(), command.end());
  return arguments;
}

// Whether this system lets the tests make a folder read-only that way.
bool ReadOnlyFolderWorks(const fs::path& folder) {
  if (!fs::exists("/usr/bin/unshare")) return false;
  return RunProgram(
             WithReadOnlyFolder(folder, {"/bin/sh", "-c", "! touch \"$0/probe\" 2>/dev/null", folder.string()})) == 0 &&
         !fs::exists(folder / "probe");
}

// The program as a process whose snapshot folder cannot be written, through two alarm
// episodes of several bursts each, detection switched by clicks on its buttons.
class UnwritableSnapshotProgramTest : public AlarmRoadFixture {
 protected:
  void SetUp() override {
    AlarmRoadFixture::SetUp();
    std::ofstream(m_logDir.Path() / "policy") << "begin ALARM_SNAPSHOT_BURST ALARM_MAIL_ATTACH\n"
                                                 "repeat ALARM_SNAPSHOT_BURST ALARM_MAIL_ATTACH\n"
                                                 "end ALARM_SOUND_STOP\n"
                                                 "minute 6000\n";
  }
  int SentMails() const { return Count(CompanionLog(), "sent ALARM_MAIL_ATTACH"); }

  ScopedEnv m_script{"PLIMSETT_SCRIPT", (m_logDir.Path() / "policy").c_str()};
  ScopedEnv m_input{"QUORBEL_TEST_INPUT", "1"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(UnwritableSnapshotProgramTest, OneLineAnAlarmEpisodeAndTheMailsGoOutWithoutPictures) {
  REQUIRE_PRIVATE_NETWORK();
  if (!ReadOnlyFolderWorks(SnapshotDir()))
    GTEST_SKIP() << "no read-only bind mount in a mount namespace of the test's own on this system";
  m_peer = std::make_unique<SmtpPeer>(R"({"port":25,"authMethods":["LOGIN"],"users":{"camera":"s3cret"}})");
  ASSERT_TRUE(m_peer->Running()) << m_peer->Error();
  UseCameras(kMovingCamera);
  const fs::path errors = m_logDir.Path() / "stderr.log";
  const pid_t pid = StartProgram(WithReadOnlyFolder(SnapshotDir(), {QL_PROGRAM_PATH}), errors.string());
  ASSERT_GT(pid, 0);
  struct Guard {
    pid_t pid;
    ~Guard() {
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } guard{pid};
  ASSERT_TRUE(WaitFor([&] { return MailboxExists("Quorbel Live") && Count(CompanionLog(), "started") == 1; }))
      << CompanionLog() << ReadTextFile(errors);
  const fs::path skin = m_workDir.Path() / "Skins" / "Main.ini";
  ASSERT_TRUE(Click("Quorbel Live", ButtonCentre(skin, "BTN_Full")));

  for (int episode = 1; episode <= 2; ++episode) {
    ASSERT_TRUE(Click("Quorbel Live", ButtonCentre(skin, "BTN_Detect")));
    ASSERT_TRUE(WaitFor([&] { return Count(CompanionLog(), "received ALARM_BEGIN") == episode; })) << CompanionLog();
    // The begin's burst and mail, and a repeat's: six pictures that cannot be written.
    const int mailsBefore = static_cast<int>(m_mails.size());
    ASSERT_EQ(Mails(size_t(mailsBefore + 2), 40000).size(), size_t(mailsBefore + 2)) << CompanionLog();
    ASSERT_TRUE(Click("Quorbel Live", ButtonCentre(skin, "BTN_Detect")));
    ASSERT_TRUE(WaitFor([&] { return Count(CompanionLog(), "received ALARM_END") == episode; })) << CompanionLog();
    // Every mail commanded goes out.
    ASSERT_EQ(Mails(size_t(SentMails())).size(), size_t(SentMails())) << CompanionLog();
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitProgram(pid), 0);

  const std::vector<std::string> lines = LinesWith(ReadTextFile(errors), "snapshot");
  ASSERT_EQ(lines.size(), 2u) << ReadTextFile(errors);
  for (const std::string& line : lines) {
    EXPECT_NE(line.find(SnapshotDir().string() + "/ (Read-only file system)"), std::string::npos) << line;
  }
  EXPECT_GE(m_mails.size(), 4u);
  EXPECT_EQ(static_cast<int>(m_mails.size()), SentMails());
  EXPECT_FALSE(m_peer->WaitFor("mail", 500)) << "more mails than mail commands";
  for (const SmtpPeer::Event& mail : m_mails) {
    EXPECT_TRUE(mail.All("attname").empty());
    EXPECT_EQ(mail.Get("subject"), kSubject);
  }
  EXPECT_TRUE(SnapshotNames().empty());
}

}  // namespace
