// The main window's two dispatch tables: skin buttons and WM_PANELCMD (source x action,
// and the companion's commands gated by the alarm settings), full screen, and the
// commands that reach the window from another process.
#include "main_window_support.h"

#include "companion_codes.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <qlafx/window_mailbox.h>
#include <qlwin/mailbox.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The main window with every handler that the dispatch reaches recorded, not run.
class CRecordingDlg : public CMonitorDlg {
 public:
  // Each handler appends its name here, with its argument in parentheses when it takes one. Take
  // empties the list, so each case sees only its own calls.
  Calls calls;

  void ToggleDevicePanel() override { calls.push_back("ToggleDevicePanel"); }
  void ToggleMailPanel(BOOL b) override { calls.push_back(Named("ToggleMailPanel", b)); }
  void ToggleAlarmPanel(BOOL b) override { calls.push_back(Named("ToggleAlarmPanel", b)); }
  void ToggleSensitivePanel(BOOL b) override { calls.push_back(Named("ToggleSensitivePanel", b)); }
  void ToggleConnectPanel(BOOL b) override { calls.push_back(Named("ToggleConnectPanel", b)); }
  void ToggleToolsPanel() override { calls.push_back("ToggleToolsPanel"); }
  void ToggleRecPanel() override { calls.push_back("ToggleRecPanel"); }
  void ClearZones() override { calls.push_back("ClearZones"); }
  void SetFullZone() override { calls.push_back("SetFullZone"); }
  void EditAreaZone(int n) override {
    // The name depends on m_bZoneFromTools. An area command that arrives through the tools panel
    // shows up as, for example, "EditAreaZoneFromTools(3)", while a skin button shows up as
    // "EditAreaZone(3)".
    calls.push_back(Named(m_bZoneFromTools ? "EditAreaZoneFromTools" : "EditAreaZone", n));
  }
  void BeginZoneDrag() override { calls.push_back("BeginZoneDrag"); }
  void TrackZoneDrag() override { calls.push_back("TrackZoneDrag"); }
  void EndZoneDrag() override { calls.push_back("EndZoneDrag"); }
  void ToggleDetection() override { calls.push_back("ToggleDetection"); }
  void TakeSnapshot() override { calls.push_back("TakeSnapshot"); }
  void RecordClip(BOOL b) override { calls.push_back(Named("RecordClip", b)); }
  // As a clip that starts and stops.
  void ToggleRecording() override {
    calls.push_back("ToggleRecording");
    // The flag flips here so that dispatch code which checks m_bRecording later sees the state a
    // real clip would leave.
    m_bRecording = !m_bRecording;
  }
  void PlayAlarmSound(BOOL b) override { calls.push_back(Named("PlayAlarmSound", b)); }
  void SendAlarmMail() override { calls.push_back("SendAlarmMail"); }
  BOOL ConnectToServer() override {
    calls.push_back("ConnectToServer");
    // Returns FALSE, as a failed connection would, so the dispatch goes no further on the connect
    // path.
    return FALSE;
  }
  void StopRemote(BOOL b) override { calls.push_back(Named("StopRemote", b)); }
  void SendFrame() override { calls.push_back("SendFrame"); }

  // Swapping leaves calls empty. Resetting m_bZoneFromTools stops a flag set by one case from
  // renaming the area edit of the next case.
  Calls Take() {
    Calls taken;
    taken.swap(calls);
    m_bZoneFromTools = FALSE;
    return taken;
  }

 private:
  // For example, Named("RecordClip", TRUE) gives "RecordClip(1)", and FALSE gives "RecordClip(0)".
  static std::string Named(const char* name, int argument) {
    return std::string(name) + "(" + std::to_string(argument) + ")";
  }
};

// One WM_PANELCMD pair and the exact calls it must make, in order. An empty list means the pair
// must reach no handler.
struct CommandCase {
  WPARAM wParam;
  LPARAM lParam;
  Calls calls;
};

// Every pair of the table, and pairs next to them that must do nothing.
const CommandCase kCommandCases[] = {
    {PANEL_DEVICE, ACT_APPLY, {"ToggleDevicePanel"}},
    {PANEL_DEVICE, ACT_CANCEL, {"ToggleDevicePanel"}},
    {PANEL_DEVICE, ACT_MOUSEDOWN, {}},
    {PANEL_ALARM, ACT_APPLY, {"ToggleAlarmPanel(1)"}},
    {PANEL_ALARM, ACT_CANCEL, {"ToggleAlarmPanel(0)"}},
    {PANEL_ALARM, ACT_CONNECT, {}},
    {PANEL_SENSITIVE, ACT_APPLY, {"ToggleSensitivePanel(1)"}},
    {PANEL_SENSITIVE, ACT_CANCEL, {"ToggleSensitivePanel(0)"}},
    {PANEL_MAIL, ACT_APPLY, {"ToggleMailPanel(1)"}},
    {PANEL_MAIL, ACT_CANCEL, {"ToggleMailPanel(0)"}},
    {PANEL_MAIL, 0, {}},
    {PANEL_VIEW, ACT_CANCEL, {"ToggleToolsPanel"}},
    {PANEL_VIEW, ACT_APPLY, {}},  // full screen: nothing without a window
    {PANEL_VIEW, ACT_MOUSEDOWN, {"BeginZoneDrag"}},
    {PANEL_VIEW, ACT_MOUSEUP, {"EndZoneDrag"}},
    {PANEL_VIEW, ACT_MOUSEMOVE, {"TrackZoneDrag"}},
    {PANEL_VIEW, ACT_CLEARZONE, {}},
    {PANEL_CONNECT, ACT_APPLY, {"ToggleConnectPanel(1)"}},
    {PANEL_CONNECT, ACT_CANCEL, {"ToggleConnectPanel(0)"}},
    {PANEL_CONNECT, ACT_CONNECT, {"ConnectToServer"}},
    {PANEL_CONNECT, ACT_DISCONNECT, {"StopRemote(1)"}},
    {PANEL_CONNECT, ACT_STARTDETECT, {}},
    {PANEL_TOOLS, ZONE_FULL, {"SetFullZone"}},
    {PANEL_TOOLS, 1, {"EditAreaZoneFromTools(1)"}},
    {PANEL_TOOLS, 3, {"EditAreaZoneFromTools(3)"}},
    {PANEL_TOOLS, 5, {"EditAreaZoneFromTools(5)"}},
    {PANEL_TOOLS, 6, {}},
    {PANEL_TOOLS, -1, {}},
    {PANEL_TOOLS, ACT_CANCEL, {"ToggleToolsPanel"}},
    {PANEL_TOOLS, ACT_APPLY, {}},  // property pages: nothing without a capture graph
    {PANEL_TOOLS, ACT_CLEARZONE, {"ClearZones"}},
    {PANEL_TOOLS, ACT_STARTDETECT, {"ToggleDetection"}},
    {PANEL_TOOLS, ACT_MOUSEUP, {}},
    {CMD_SENDFRAME, 0, {"SendFrame"}},
    {CMD_SENDFRAME, 12345, {"SendFrame"}},
    {0x610, ACT_APPLY, {}},
    {0x608, ACT_APPLY, {}},
    {ALARM_BEGIN, 1604, {}},
    {ALARM_END, 0, {}},
    {APP_CLOSING, 0, {}},
    {0x63B, 0, {}},
};

// The pairs in the table are dispatched one after another on one window, and each is checked right
// after it is sent.
TEST(DispatchTest, EachSourceAndActionReachesItsHandlerAndNothingElse) {
  CRecordingDlg dlg;
  // All three alarm settings are on, so the gating of the companion's codes cannot be what hides a
  // call in these cases.
  dlg.m_bAlarmMail = dlg.m_bAlarmClip = dlg.m_bAlarmSound = TRUE;
  for (const CommandCase& c : kCommandCases) {
    // Every pair, handled or not, must return 0.
    EXPECT_EQ(dlg.OnPanelCommand(c.wParam, c.lParam), 0);
    EXPECT_EQ(dlg.Take(), c.calls) << std::hex << "wParam 0x" << c.wParam << ", lParam 0x" << c.lParam;
  }
}

TEST(DispatchTest, ToolsAreaCommandsMarkTheEditAsComingFromTheTools) {
  CRecordingDlg dlg;
  // Take is not called here, so the flag set by this area command is still visible when it is
  // checked.
  dlg.OnPanelCommand(PANEL_TOOLS, 2);
  EXPECT_TRUE(dlg.m_bZoneFromTools);
}

// The companion's commands inside an alarm episode against the three alarm settings:
// snapshots and mail need the alarm mail, clip starts the alarm clips, the sound start
// the alarm sound; the stops of the alarm's clip and sound are always carried out.
struct Gate {
  // Each field stands for one alarm setting: the alarm sound, the alarm clip and the alarm mail.
  BOOL bSound, bClip, bMail;
};

// This builds the calls each companion code should make under a given gate. Only the two stops
// ignore the gate, and any code it does not name expects no call.
Calls Expected(WPARAM code, const Gate& g) {
  switch (code) {
    case ALARM_SNAPSHOT: return g.bMail ? Calls{"TakeSnapshot"} : Calls{};
    case ALARM_MAIL:
    case ALARM_MAIL_ATTACH: return g.bMail ? Calls{"SendAlarmMail"} : Calls{};
    case ALARM_CLIP_START: return g.bClip ? Calls{"RecordClip(1)"} : Calls{};
    case ALARM_CLIP_STOP: return Calls{"RecordClip(0)"};
    case ALARM_SOUND_START: return g.bSound ? Calls{"PlayAlarmSound(1)"} : Calls{};
    case ALARM_SOUND_STOP: return Calls{"PlayAlarmSound(0)"};
    case ALARM_SNAPSHOT_BURST: return g.bMail ? Calls{"TakeSnapshot"} : Calls{};
    default: return Calls{};
  }
}

TEST(DispatchTest, CompanionCommandsAreGatedByTheAlarmSettings) {
  // The loop goes through all eight on/off mixes. Bit 0 is the sound, bit 1 the clip and bit 2 the
  // mail. For example, bits 5 (binary 101) turns the sound and the mail on and the clip off.
  for (int bits = 0; bits < 8; ++bits) {
    const Gate gate{bits & 1, (bits >> 1) & 1, (bits >> 2) & 1};
    CRecordingDlg dlg;
    dlg.m_bAlarmSound = gate.bSound;
    dlg.m_bAlarmClip = gate.bClip;
    dlg.m_bAlarmMail = gate.bMail;
    // An attachment count of 1 means a burst expects exactly one TakeSnapshot. An alarm state of 1
    // puts the window inside an episode, so clip and sound starts are not refused for lying
    // outside one.
    dlg.m_nAlarmAttach = 1;
    dlg.m_nAlarmState = 1;
    // This walks every code from ALARM_SNAPSHOT up to ALARM_SNAPSHOT_BURST.
    for (WPARAM code = ALARM_SNAPSHOT; code <= ALARM_SNAPSHOT_BURST; ++code) {
      // An alarm clip records when its stop comes.
      dlg.m_bRecording = code == ALARM_CLIP_STOP;
      dlg.OnPanelCommand(code, 0x7FFF);
      EXPECT_EQ(dlg.Take(), Expected(code, gate)) << std::hex << "code 0x" << code << std::dec << ", sound "
                                                  << gate.bSound << " clip " << gate.bClip << " mail " << gate.bMail;
    }
  }
}

// A clip or a sound outside an alarm episode would have no end; a clip start while a
// clip records would split it; a stop with no clip has nothing to stop.
TEST(DispatchTest, NoClipOrSoundStartsOutsideAnEpisodeAndNoClipSplits) {
  CRecordingDlg dlg;
  dlg.m_bAlarmSound = dlg.m_bAlarmClip = TRUE;
  // m_nAlarmState has not been set yet at this point, so all three codes arrive outside an
  // episode.
  for (const WPARAM code : {ALARM_CLIP_START, ALARM_SOUND_START, ALARM_CLIP_STOP}) {
    dlg.OnPanelCommand(code, 0);
    EXPECT_EQ(dlg.Take(), Calls{}) << std::hex << "code 0x" << code;
  }
  dlg.m_nAlarmState = 1;
  dlg.m_bRecording = TRUE;
  // Now the window is inside an episode and a clip is already recording, so a second start must
  // still do nothing.
  dlg.OnPanelCommand(ALARM_CLIP_START, 0);
  EXPECT_EQ(dlg.Take(), Calls{});
}

TEST(DispatchTest, TheBurstTakesAsManySnapshotsAsTheAttachmentSetting) {
  // An attachment count of 0 checks that a burst can take no snapshot at all. A count of 3 checks
  // that the count is not capped at one.
  for (const int attach : {0, 3}) {
    CRecordingDlg dlg;
    dlg.m_bAlarmMail = TRUE;
    dlg.m_nAlarmAttach = attach;
    dlg.OnPanelCommand(ALARM_SNAPSHOT_BURST, 0);
    // Calls(3, "TakeSnapshot") builds three identical entries, one per snapshot expected.
    EXPECT_EQ(dlg.Take(), Calls(static_cast<size_t>(attach), "TakeSnapshot")) << "attach " << attach;
  }
}

struct ButtonCase {
  const char* name;
  Calls calls;
};

// The last four names check that matching is exact. An area number past 5, different letter case,
// a trailing space and an empty name must all reach nothing.
const ButtonCase kButtonCases[] = {
    {"BTN_Device", {"ToggleDevicePanel"}},
    {"BTN_Mail", {"ToggleMailPanel(0)"}},
    {"BTN_Alarm", {"ToggleAlarmPanel(0)"}},
    {"BTN_Sensitive", {"ToggleSensitivePanel(0)"}},
    {"BTN_Connect", {"ToggleConnectPanel(0)"}},
    {"BTN_Record", {"ToggleRecording"}},
    {"BTN_Detect", {"ToggleDetection"}},
    {"BTN_Clear", {"ClearZones"}},
    {"BTN_Full", {"SetFullZone"}},
    {"BTN_Area1", {"EditAreaZone(1)"}},
    {"BTN_Area4", {"EditAreaZone(4)"}},
    {"BTN_Area5", {"EditAreaZone(5)"}},
    {"BTN_Area6", {}},
    {"btn_device", {}},
    {"BTN_Device ", {}},
    {"", {}},
};

TEST(DispatchTest, SkinButtonsReachTheirActionsByTheirExactName) {
  CRecordingDlg dlg;
  for (const ButtonCase& c : kButtonCases) {
    // The button handler is called directly, so no window has to exist for this test.
    dlg.OnSkinButton(c.name);
    EXPECT_EQ(dlg.Take(), c.calls) << "button \"" << c.name << "\"";
  }
}

class DispatchWindowTest : public MainWindowFixture {};

TEST_F(DispatchWindowTest, TheCloseButtonSavesAndEndsTheWindow) {
  UseCameras(nullptr);
  CRecordingDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  dlg.ShowWindow(SW_SHOW);
  // The source is set after Create, so a 3 read back later can only have been written by the
  // close.
  dlg.m_nVideoSource = 3;
  dlg.OnSkinButton("BTN_Close");
  // This lets the messages queued by the close be handled before the window's visibility is
  // checked.
  PumpWaitingMessages();
  EXPECT_FALSE(dlg.IsWindowVisible());
  CRegistryKey key;
  DWORD source = 0;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  EXPECT_TRUE(key.QueryDWORD("VideoSource", &source));
  key.Close();
  EXPECT_EQ(source, 3u);
}

TEST_F(DispatchWindowTest, MinimiseButtonMinimisesTheWindow) {
  UseCameras(nullptr);
  CRecordingDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  dlg.ShowWindow(SW_SHOW);
  dlg.OnSkinButton("BTN_Minimize");
  PumpWaitingMessages();
  EXPECT_TRUE(dlg.IsIconic());
  dlg.Shutdown();
}

TEST_F(DispatchWindowTest, FullScreenTwiceBringsThePreviewBackOverTheWindowDisabled) {
  UseCameras(kStillCamera);
  CRecordingDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  dlg.ShowWindow(SW_SHOW);
  // The window is moved away from the origin so that the preview's later return is measured
  // against a known window position.
  dlg.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PumpWaitingMessages();
  CPreviewWnd* preview = dlg.GetPreviewWnd();
  ASSERT_NE(preview, nullptr);

  // The first press spreads the preview over the whole screen, with no offset, and leaves it
  // enabled.
  dlg.OnSkinButton("BTN_Maximize");
  CRect rect;
  preview->GetWindowRect(&rect);
  EXPECT_EQ(rect, CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_EQ(preview->m_bFullScreen, 1);
  EXPECT_EQ(preview->m_nOffsetX, 0);
  EXPECT_TRUE(preview->IsWindowEnabled());

  // The second toggle comes through PANEL_VIEW with ACT_APPLY. The preview must return to 640x480
  // at (27, 40) from the window's corner.
  dlg.OnPanelCommand(PANEL_VIEW, ACT_APPLY);
  preview->GetWindowRect(&rect);
  CRect main;
  dlg.GetWindowRect(&main);
  EXPECT_EQ(rect, CRect(main.left + 27, main.top + 40, main.left + 27 + 640, main.top + 40 + 480));
  EXPECT_EQ(preview->m_bFullScreen, 0);
  // Once the preview is back over the window it is disabled.
  EXPECT_FALSE(preview->IsWindowEnabled());
  dlg.Shutdown();
}

// From another process only the companion's action commands reach the window.
TEST_F(DispatchWindowTest, OnlyTheCompanionsCommandsComeInFromOutside) {
  UseCameras(nullptr);
  CRecordingDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  // The mailbox must exist before anything is posted, or the records below would have nowhere to
  // go.
  ASSERT_TRUE(HasWindowMailbox(dlg));
  dlg.m_bAlarmMail = TRUE;
  // This discards whatever calls Create itself recorded.
  dlg.Take();
  // Only the snapshot, the mail and the sound stop are expected to act, and alarm mail is on so
  // the first two pass the gate. The tools command, ALARM_BEGIN, WM_CLOSE, APP_CLOSING and the
  // record with the wrong message number must all do nothing.
  const MailboxRecord records[] = {
      {WM_PANELCMD, PANEL_TOOLS, ACT_STARTDETECT},
      {WM_PANELCMD, ALARM_BEGIN, 1604},
      {WM_PANELCMD, ALARM_SNAPSHOT, 0},
      {WM_CLOSE, 0, 0},
      {WM_PANELCMD, APP_CLOSING, 0},
      {WM_PANELCMD, ALARM_MAIL, 0},
      {WM_PANELCMD + 1, ALARM_SNAPSHOT, 0},
      {WM_PANELCMD, ALARM_SOUND_STOP, 0},
  };
  for (const MailboxRecord& record : records) ASSERT_TRUE(PostToMailbox("Quorbel Live", record));
  const Calls expected{"TakeSnapshot", "SendAlarmMail", "PlayAlarmSound(0)"};
  // This waits for the three expected calls. The pump that follows handles anything still queued,
  // so an unwanted extra call would still show up in the list.
  EXPECT_TRUE(PumpUntil([&] { return dlg.calls.size() >= expected.size(); }));
  PumpWaitingMessages();
  EXPECT_EQ(dlg.Take(), expected);
  // The WM_CLOSE that came from the other process must not have ended the window.
  EXPECT_TRUE(::IsWindow(dlg));
  dlg.Shutdown();
}

}  // namespace
