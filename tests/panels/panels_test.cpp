// The main window's panels as a user meets them: opened from the main window's buttons
// or the full-screen tool bar, showing the values copied in, edited by clicks and keys
// while the main window waits disabled, applied (back in the main window and, after the
// close, in the registry) or cancelled; the Tools panel's commands; the Rec indicator.
#include "panel_support.h"

#include "main_window_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <folder_dialog.h>
#include <qlafx/cfiledialog.h>
#include <qlafx/common_controls.h>
#include <qlafx/system_fonts.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The main window with the zone, detection and recording parts recorded, not run: the
// panels only reach them through the main window.
class CPanelTestDlg : public CMonitorDlg {
 public:
  // Each entry is one note from Note, in call order. Start clears it after start-up, so only what
  // a panel or button caused afterwards is compared.
  std::vector<std::string> calls;

  // The level is read at the moment of the call, so the note shows whether the panel's value was
  // already copied back. For example, choosing High in the Sensitive panel gives
  // "ApplySensitivity(1) while disabled".
  void ApplySensitivity() override { Note("ApplySensitivity(" + std::to_string(m_nSensitiveLevel) + ")"); }
  void ClearZones() override { Note("ClearZones"); }
  void SetFullZone() override { Note("SetFullZone"); }
  // The flag is cleared after it is noted, so a later zone edit that does not come through the
  // tools panel is not marked as coming from it.
  void EditAreaZone(int nArea) override {
    Note("EditAreaZone(" + std::to_string(nArea) + (m_bZoneFromTools ? ", from the tools)" : ")"));
    m_bZoneFromTools = FALSE;
  }
  // The flag is flipped, so a second call turns detection off again.
  void ToggleDetection() override {
    m_bDetecting = !m_bDetecting;
    Note("ToggleDetection");
  }
  // As a clip by hand that starts and stops, indicator and all.
  void ToggleRecording() override {
    // The flag is flipped and the Record button's check follows it. ShowRecIndicator then creates
    // or removes the Rec panel and its blink timer, which the Rec test observes.
    m_bRecording = !m_bRecording;
    SetButtonCheck("BTN_Record", m_bRecording);
    ShowRecIndicator();
    Note("ToggleRecording");
  }

 private:
  // Each call notes whether a panel was still open or the window still disabled then.
  void Note(const std::string& call) {
    // The suffixes are added in a fixed order: the tools suffix first, then the disabled suffix.
    // Expected strings must use that same order.
    std::string note = call;
    // Reads the panel pointer at the moment of the call. A command issued after the Tools panel is
    // gone therefore carries no suffix.
    if (m_pToolsPanel) note += " with the tools open";
    if (!IsWindowEnabled()) note += " while disabled";
    calls.push_back(note);
  }
};

// The same shape serves two purposes. As a request, only its keys matter. As a result, it holds
// the values read from the registry.
struct StoredValues {
  std::map<std::string, DWORD> numbers;
  std::map<std::string, std::string> strings;
};

// Only the names in the argument are read; the values in the argument are ignored. If the key
// cannot be opened, both maps come back empty, so any non-empty expectation fails on comparison.
StoredValues ReadStored(const StoredValues& names) {
  StoredValues stored;
  CRegistryKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE)) return stored;
  for (const auto& number : names.numbers) {
    // The query's result is ignored, so every name asked for gets an entry holding whatever the
    // query left in the value.
    DWORD value = 0xDEADBEEF;
    key.QueryDWORD(number.first.c_str(), &value);
    stored.numbers[number.first] = value;
  }
  for (const auto& text : names.strings) {
    // Every requested text name likewise gets an entry. The preset text is what the entry holds if
    // the query writes nothing.
    char buffer[260] = "<missing>";
    key.QueryString(text.first.c_str(), buffer);
    stored.strings[text.first] = buffer;
  }
  key.Close();
  return stored;
}

// One settings panel: how to reach it, what it must show, a user's edits, and where
// the values must land.
struct SettingsPanelCase {
  const char* name;
  const char* button;
  const char* title;
  // The panel's expected outer size in pixels. CheckOpened also uses it to work out the centred
  // and clamped corner.
  int width, height;
  // Sets the main window's values before the panel opens. The panel must show these values
  // (checkShown), and after a cancel they must still be there (checkUnchanged).
  std::function<void(CPanelTestDlg&)> store;
  // Reads the main window's pointer to this panel. It is null once the posted close has been
  // handled.
  std::function<CPanelFrame*(CPanelTestDlg&)> panel;
  std::function<void(CPanelFrame&)> checkShown;
  std::function<void(CPanelFrame&)> edit;
  std::function<void(CPanelTestDlg&)> checkApplied;
  std::function<void(CPanelTestDlg&)> checkUnchanged;
  // The exact notes expected after Apply. After a cancel the test expects no notes at all.
  std::vector<std::string> callsOnApply;
  // Registry values after an apply followed by Shutdown. storedOnCancel holds the values after a
  // cancel.
  StoredValues storedOnApply;
  StoredValues storedOnCancel;
};

// Builds one case per settings panel. Each case runs twice, once applied and once cancelled, each
// time on a fresh main window.
std::vector<SettingsPanelCase> SettingsPanelCases() {
  std::vector<SettingsPanelCase> cases;
  cases.push_back({"Sensitive",
                   "BTN_Sensitive",
                   "Sensitive Panel",
                   351,
                   378,
                   [](CPanelTestDlg& dlg) {
                     // Level 5 shows as Low (checked at 294). Choosing High sends back 1 (checked
                     // at 306), so in these cases a larger number means a lower setting.
                     dlg.m_nSensitiveLevel = 5;
                     dlg.m_nSensitiveInterval = 4;
                   },
                   [](CPanelTestDlg& dlg) -> CPanelFrame* { return dlg.m_pSensitivePanel.get(); },
                   [](CPanelFrame& panel) {
                     EXPECT_EQ(panel.GetButtonCheck("BTN_Low"), 1);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_Medium"), 0);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_High"), 0);
                   },
                   [](CPanelFrame& panel) {
                     // Clicking Medium and then High checks that the three buttons act as one
                     // group: only the last one clicked stays checked.
                     ClickSkinButton(panel, "BTN_Medium");
                     ClickSkinButton(panel, "BTN_High");
                     EXPECT_EQ(panel.GetButtonCheck("BTN_High"), 1);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_Medium"), 0);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_Low"), 0);
                   },
                   [](CPanelTestDlg& dlg) {
                     EXPECT_EQ(dlg.m_nSensitiveLevel, 1);
                     // The panel offers no way to change the interval, so it must come back as
                     // stored, 4.
                     EXPECT_EQ(dlg.m_nSensitiveInterval, 4);
                   },
                   [](CPanelTestDlg& dlg) {
                     EXPECT_EQ(dlg.m_nSensitiveLevel, 5);
                     EXPECT_EQ(dlg.m_nSensitiveInterval, 4);
                   },
                   // Applied before the panel goes and the window is enabled again.
                   {"ApplySensitivity(1) while disabled"},
                   {{{"Sensitive_Level", 1}, {"Sensitive_Interval", 4}}, {}},
                   {{{"Sensitive_Level", 5}, {"Sensitive_Interval", 4}}, {}}});
  // The Alarm case edits toggles, a group and a text box. Sound, paths and interval are left as
  // stored, so the checks also prove that untouched values survive an apply.
  cases.push_back({"Alarm",
                   "BTN_Alarm",
                   "Alarm Panel",
                   352,
                   518,
                   [](CPanelTestDlg& dlg) {
                     dlg.m_bAlarmSound = 1;
                     dlg.m_strAlarmSoundPath = "/sounds/bell.wav";
                     dlg.m_bAlarmClip = 0;
                     dlg.m_strAlarmClipPath = "/clips/";
                     dlg.m_bAlarmMail = 1;
                     dlg.m_bAlarmHasLimit = 0;
                     dlg.m_nAlarmLimitSize = 20;
                     dlg.m_nAlarmAttach = 3;
                     dlg.m_nAlarmInterval = 2;
                     // Not shown by the panel and absent from both stored lists. checkApplied only
                     // confirms that Apply leaves it alone.
                     dlg.m_nAlarmCode = 1608;
                   },
                   [](CPanelTestDlg& dlg) -> CPanelFrame* { return dlg.m_pAlarmPanel.get(); },
                   [](CPanelFrame& panel) {
                     EXPECT_EQ(panel.GetButtonCheck("BTN_PlayAudio"), 1);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_CaptureClip"), 0);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_Mail"), 1);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_Quota"), 0);
                     EXPECT_EQ(ControlText(panel, IDC_ALARM_SOUNDPATH), "/sounds/bell.wav");
                     EXPECT_EQ(ControlText(panel, IDC_ALARM_CLIPPATH), "/clips/");
                     EXPECT_EQ(ControlText(panel, IDC_ALARM_LIMITSIZE), "20");
                     EXPECT_EQ(panel.GetButtonCheck("BTN_AttachX3"), 1);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_AttachX1"), 0);
                     // An interval of 2 shows as X1.
                     EXPECT_EQ(panel.GetButtonCheck("BTN_IntervalX1"), 1);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_IntervalX3"), 0);
                   },
                   [](CPanelFrame& panel) {
                     // Each click flips one toggle: Clip goes 0 to 1 and Quota goes 0 to 1. Mail
                     // is clicked twice and ends back at 1, as checked at 366.
                     ClickSkinButton(panel, "BTN_CaptureClip");
                     ClickSkinButton(panel, "BTN_Quota");
                     ClickSkinButton(panel, "BTN_Mail");
                     ClickSkinButton(panel, "BTN_Mail");
                     ClickSkinButton(panel, "BTN_AttachX5");
                     EXPECT_EQ(panel.GetButtonCheck("BTN_AttachX5"), 1);
                     EXPECT_EQ(panel.GetButtonCheck("BTN_AttachX3"), 0);
                     // The size box takes digits only.
                     ReplaceText(::GetDlgItem(panel, IDC_ALARM_LIMITSIZE), "7x5");
                     // The rejected character is dropped and the remaining digits stay in order.
                     EXPECT_EQ(ControlText(panel, IDC_ALARM_LIMITSIZE), "75");
                   },
                   [](CPanelTestDlg& dlg) {
                     EXPECT_EQ(dlg.m_bAlarmSound, 1);
                     EXPECT_EQ(dlg.m_strAlarmSoundPath, "/sounds/bell.wav");
                     EXPECT_EQ(dlg.m_bAlarmClip, 1);
                     EXPECT_EQ(dlg.m_strAlarmClipPath, "/clips/");
                     EXPECT_EQ(dlg.m_bAlarmMail, 1);
                     EXPECT_EQ(dlg.m_bAlarmHasLimit, 1);
                     EXPECT_EQ(dlg.m_nAlarmLimitSize, 75);
                     EXPECT_EQ(dlg.m_nAlarmAttach, 5);
                     EXPECT_EQ(dlg.m_nAlarmInterval, 2);
                     // The alarm code keeps its start-up value.
                     EXPECT_EQ(dlg.m_nAlarmCode, 1608);
                   },
                   [](CPanelTestDlg& dlg) {
                     // Only the values the edit touched are checked here. Sound, Mail and the
                     // paths were never changed, so a cancel cannot show on them.
                     EXPECT_EQ(dlg.m_bAlarmClip, 0);
                     EXPECT_EQ(dlg.m_bAlarmHasLimit, 0);
                     EXPECT_EQ(dlg.m_nAlarmLimitSize, 20);
                     EXPECT_EQ(dlg.m_nAlarmAttach, 3);
                   },
                   {},
                   {{{"Alarm_Sound", 1},
                     {"Alarm_Clip", 1},
                     {"Alarm_Mail", 1},
                     {"Alarm_HasLimit", 1},
                     {"Alarm_LimitSize", 75},
                     {"Alarm_Attach", 5},
                     {"Alarm_Interval", 2}},
                    {{"Alarm_SoundPath", "/sounds/bell.wav"}, {"Alarm_ClipPath", "/clips/"}}},
                   {{{"Alarm_Sound", 1},
                     {"Alarm_Clip", 0},
                     {"Alarm_Mail", 1},
                     {"Alarm_HasLimit", 0},
                     {"Alarm_LimitSize", 20},
                     {"Alarm_Attach", 3},
                     {"Alarm_Interval", 2}},
                    {{"Alarm_SoundPath", "/sounds/bell.wav"}, {"Alarm_ClipPath", "/clips/"}}}});
  return cases;
}

class PanelsTest : public MainWindowFixture {
 protected:
  // The main window in server mode, shown at a known place.
  void SetUp() override {
    // The base fixture runs first, so the camera choice is made after the base setup has finished.
    MainWindowFixture::SetUp();
    UseCameras(kStillCamera);
  }

  // The main window in server mode, shown at a known place; what its start-up called is
  // forgotten.
  static void Start(CPanelTestDlg& dlg) {
    ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
    dlg.ShowWindow(SW_SHOW);
    dlg.SetWindowPos(nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The messages posted during start-up are handled before the notes are cleared. Otherwise
    // their notes could arrive after the clear and pollute the next comparison.
    PumpWaitingMessages();
    dlg.calls.clear();
  }

  // What every panel shows when it opens over the main window.
  static void CheckOpened(CMonitorDlg& dlg, CPanelFrame& panel, const char* title, int width, int height) {
    // The panel must already be visible and carry its title. A non-zero button count shows that
    // its skin was loaded.
    EXPECT_TRUE(panel.IsWindowVisible());
    EXPECT_EQ(WindowText(panel), title);
    EXPECT_GT(panel.m_arrButtons.GetSize(), 0);
    CRect main, placed, work;
    dlg.GetWindowRect(&main);
    panel.GetWindowRect(&placed);
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    // Centred over the main window, and moved onto the screen where it reaches past it.
    CPoint corner(main.left + (main.Width() - width) / 2, main.top + (main.Height() - height) / 2);
    // Clamps the corner so the whole panel lies inside the work area. For a main window sitting
    // 400 pixels past the left edge, the centred x is work.left - 229, which becomes work.left.
    corner.x = std::max<int>(work.left, std::min<int>(corner.x, work.right - width));
    corner.y = std::max<int>(work.top, std::min<int>(corner.y, work.bottom - height));
    EXPECT_EQ(placed, CRect(corner.x, corner.y, corner.x + width, corner.y + height));
    // Owned, not a child: the disabled main window leaves the panel usable.
    EXPECT_FALSE(dlg.IsWindowEnabled());
    EXPECT_TRUE(panel.IsWindowEnabled());
    // The main window is the owner, not the parent of a child window. That is why the panel stays
    // enabled while its owner is disabled.
    EXPECT_EQ(::GetParent(panel), dlg.m_hWnd);
  }
};

// The apply and cancel runs each use a fresh CPanelTestDlg. Notes, pointers and enabled state
// therefore never carry over from the previous run.
TEST_F(PanelsTest, EachSettingsPanelShowsEditsAndAppliesOrCancels) {
  for (const SettingsPanelCase& c : SettingsPanelCases()) {
    for (const bool apply : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (apply ? " applied" : " cancelled"));
      CPanelTestDlg dlg;
      Start(dlg);
      c.store(dlg);
      ClickSkinButton(dlg, c.button);
      CPanelFrame* panel = c.panel(dlg);
      ASSERT_NE(panel, nullptr);
      CheckOpened(dlg, *panel, c.title, c.width, c.height);
      c.checkShown(*panel);
      // The review picture is taken once per panel, on the apply run, before any edit.
      if (apply) SaveReview(*panel, c.name);

      // Enter and Escape leave the panel open.
      SimulateKey(VK_RETURN, '\r');
      SimulateKey(VK_ESCAPE, 0x1B);
      PumpWaitingMessages();
      // The same panel object must still be open. A close followed by a reopen would fail this
      // check even if the window were visible.
      ASSERT_EQ(c.panel(dlg), panel);
      EXPECT_TRUE(panel->IsWindowVisible());

      c.edit(*panel);
      ClickSkinButton(*panel, apply ? "BTN_Apply" : "BTN_Cancel");
      // Hidden at once; the main window waits for the posted message.
      EXPECT_FALSE(panel->IsWindowVisible());
      EXPECT_FALSE(dlg.IsWindowEnabled());
      PumpWaitingMessages();
      // The pointer is cleared only after the posted message is handled. That is why it is checked
      // after the pump and not right after the click.
      EXPECT_EQ(c.panel(dlg), nullptr);
      EXPECT_TRUE(dlg.IsWindowEnabled());
      if (apply) {
        c.checkApplied(dlg);
        EXPECT_EQ(dlg.calls, c.callsOnApply);
      } else {
        c.checkUnchanged(dlg);
        EXPECT_TRUE(dlg.calls.empty());
      }
      // Shutdown comes before the registry read because the values land in the registry only after
      // the close.
      dlg.Shutdown();
      const StoredValues& expected = apply ? c.storedOnApply : c.storedOnCancel;
      // Asks for exactly the names in the expectation, so each map comparison checks presence and
      // value together.
      const StoredValues stored = ReadStored(expected);
      EXPECT_EQ(stored.numbers, expected.numbers);
      EXPECT_EQ(stored.strings, expected.strings);
    }
  }
}

TEST_F(PanelsTest, APanelCentredOverTheMainWindowStaysOnTheScreen) {
  CRect work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  // These are the same size as the Sensitive case in SettingsPanelCases.
  constexpr int kWidth = 351, kHeight = 378;  // the Sensitive panel
  CPanelTestDlg dlg;
  Start(dlg);
  CRect main;
  dlg.GetWindowRect(&main);
  const struct {
    const char* name;
    POINT mainAt;
    POINT panelAt;
  } cases[] = {
      // Centred where it fits: 171 and 116 pixels in from the main window's corner.
      {"on the screen", {work.left + 20, work.top + 10}, {work.left + 20 + 171, work.top + 10 + 116}},
      {"past the top left", {work.left - 400, work.top - 300}, {work.left, work.top}},
      {"past the bottom right", {work.right - 200, work.bottom - 150}, {work.right - kWidth, work.bottom - kHeight}},
  };
  // Guards the offsets the cases rely on. With a margin of 343 = 2 * 171 + 1, the integer halving
  // in the placement gives 171; with a margin of 232 it gives 116.
  ASSERT_EQ(main.Width() - kWidth, 2 * 171 + 1);
  ASSERT_EQ(main.Height() - kHeight, 2 * 116);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the main window moves between cases. The panel is opened anew each time, so its
    // position is computed afresh.
    dlg.SetWindowPos(nullptr, c.mainAt.x, c.mainAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ClickSkinButton(dlg, "BTN_Sensitive");
    ASSERT_NE(dlg.m_pSensitivePanel, nullptr);
    CRect placed;
    dlg.m_pSensitivePanel->GetWindowRect(&placed);
    EXPECT_EQ(std::make_tuple(placed.left, placed.top, placed.Width(), placed.Height()),
              std::make_tuple(c.panelAt.x, c.panelAt.y, kWidth, kHeight));
    ClickSkinButton(*dlg.m_pSensitivePanel, "BTN_Cancel");
    // Handles the posted close, so the next case opens a new panel and does not find the old one
    // still present.
    PumpWaitingMessages();
  }
  dlg.Shutdown();
}

TEST_F(PanelsTest, TheAlarmPanelTakesStoredValuesAsTheyCome) {
  CPanelTestDlg dlg;
  Start(dlg);
  dlg.m_bAlarmSound = 2;  // counts as on
  dlg.m_nAlarmLimitSize = 30;
  dlg.m_nAlarmInterval = 7;
  // Opens the panel directly and not through its button. The stored odd values go straight into
  // it.
  dlg.ToggleAlarmPanel(FALSE);
  ASSERT_NE(dlg.m_pAlarmPanel, nullptr);
  CAlarmPanel& panel = *dlg.m_pAlarmPanel;
  // The panel treats 2 as on, so a single click turns it off. The 0 then travels back through
  // Apply (checked at 535).
  ClickSkinButton(panel, "BTN_PlayAudio");
  EXPECT_EQ(panel.m_bSound, 0);
  EXPECT_EQ(panel.GetButtonCheck("BTN_PlayAudio"), 0);
  // An empty size field is a limit of 0; an untouched odd interval goes back as it was.
  ReplaceText(::GetDlgItem(panel, IDC_ALARM_LIMITSIZE), "");
  ClickSkinButton(panel, "BTN_Apply");
  PumpWaitingMessages();
  EXPECT_EQ(dlg.m_bAlarmSound, 0);
  EXPECT_EQ(dlg.m_nAlarmLimitSize, 0);
  // 7 matches neither interval button and no button was clicked, so the apply keeps the raw value.
  EXPECT_EQ(dlg.m_nAlarmInterval, 7);
  dlg.Shutdown();
}

TEST_F(PanelsTest, APanelWithoutItsSkinClosesByEscapeOrTheWindowClose) {
  // Without its skin file, the Sensitive panel opens with no buttons (checked at 549). Escape and
  // the window close are then the only ways out.
  fs::remove(m_workDir.Path() / "Skins" / "Sensitive.ini");
  CPanelTestDlg dlg;
  Start(dlg);
  // One main window serves both runs. The second open also checks that a panel can be reopened
  // after the first one closed.
  for (const bool byEscape : {true, false}) {
    dlg.ToggleSensitivePanel(FALSE);
    ASSERT_NE(dlg.m_pSensitivePanel, nullptr);
    CSensitivePanel& panel = *dlg.m_pSensitivePanel;
    EXPECT_EQ(panel.m_arrButtons.GetSize(), 0);
    EXPECT_FALSE(dlg.IsWindowEnabled());
    if (byEscape) {
      SimulateKey(VK_ESCAPE, 0x1B);
    } else {
      panel.PostMessage(WM_CLOSE);
    }
    // The close is itself posted: its cancel comes one round later.
    PumpUntil([&] { return dlg.m_pSensitivePanel == nullptr; });
    EXPECT_EQ(dlg.m_pSensitivePanel, nullptr);
    EXPECT_TRUE(dlg.IsWindowEnabled());
  }
  // Both ways out act as a cancel, so no override is ever called.
  EXPECT_TRUE(dlg.calls.empty());
  dlg.Shutdown();
}

TEST_F(PanelsTest, TheAlarmPanelsFileDialogsRunModalOverThePanel) {
  // A subfolder, a .wav file and a .txt file. The expected listing at 601 shows the folder and the
  // wav file but not the text file.
  const fs::path sounds = m_workDir.Path() / "sounds";
  fs::create_directories(sounds / "more");
  std::ofstream(sounds / "siren.wav") << "RIFF";
  std::ofstream(sounds / "notes.txt") << "text";
  CPanelTestDlg dlg;
  Start(dlg);
  // The file does not exist. The dialog still shows its name in the file box (checked at 584).
  dlg.m_strAlarmSoundPath = (sounds / "old.wav").c_str();
  dlg.ToggleAlarmPanel(FALSE);
  ASSERT_NE(dlg.m_pAlarmPanel, nullptr);
  CAlarmPanel& panel = *dlg.m_pAlarmPanel;

  // The sound file: cancelled, then chosen.
  for (const bool choose : {false, true}) {
    std::vector<std::string> listed;
    // Runs from the timer inside the dialog's modal loop. It returns false, and is retried on the
    // next tick, until some window other than the panel is active.
    ModalScript script({[&] {
      HWND active = ::GetActiveWindow();
      if (!active || active == panel.m_hWnd) return false;
      EXPECT_FALSE(panel.IsWindowEnabled());
      EXPECT_EQ(ControlText(active, edt1), "old.wav");
      listed = ListedNames(active);
      HWND types = ::GetDlgItem(active, cmb1);
      char type[256];
      ::SendMessage(types, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(type));
      EXPECT_STREQ(type, "Window Midea Audio (*.wma)");
      if (choose) {
        ReplaceText(::GetDlgItem(active, edt1), "siren.wav");
        SimulateKey(VK_RETURN, '\r');
      } else {
        ClickWindow(::GetDlgItem(active, IDCANCEL));
      }
      return true;
    }});
    // The click returns only after the modal dialog has ended. That is why script.Done and the
    // restored enabled state can be checked straight after it.
    ClickSkinButton(panel, "BTN_BrowseAudio");
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(panel.IsWindowEnabled());
    EXPECT_EQ(listed, (std::vector<std::string>{"..", "more/", "siren.wav"}));
    // A cancelled dialog leaves the old path as it was. A chosen file comes back as its full path
    // inside the folder.
    const std::string expected = choose ? (sounds / "siren.wav").string() : (sounds / "old.wav").string();
    EXPECT_EQ(panel.m_strSoundPath.str(), expected);
    EXPECT_EQ(ControlText(panel, IDC_ALARM_SOUNDPATH), expected);
  }

  // The clip folder, through the picker with its Traditional Chinese captions.
  ModalScript script({[&] {
    HWND active = ::GetActiveWindow();
    if (!active || active == panel.m_hWnd) return false;
    EXPECT_FALSE(panel.IsWindowEnabled());
    EXPECT_EQ(WindowText(active), "\xE5\xBD\xB1\xE5\x83\x8F\xE6\x93\xB7\xE5\x8F\x96\xE8\xB7\xAF\xE5\xBE\x91");
    EXPECT_EQ(ControlText(active, stc3), "\xE5\x84\xB2\xE5\xAD\x98\xE8\xB7\xAF\xE5\xBE\x91");
    EXPECT_EQ(ControlText(active, IDC_FOLDER_OPEN), "\xE7\xA2\xBA\xE5\xAE\x9A");
    SaveReview(active, "FolderPicker");
    ::SetWindowText(::GetDlgItem(active, IDC_FOLDER_PATH), "sounds/more");
    ClickWindow(::GetDlgItem(active, IDC_FOLDER_OPEN));
    return true;
  }});
  ClickSkinButton(panel, "BTN_BrowseClip");
  EXPECT_TRUE(script.Done());
  const std::string folder = (sounds / "more").string() + "/";
  EXPECT_EQ(panel.m_strClipPath.str(), folder);
  EXPECT_EQ(ControlText(panel, IDC_ALARM_CLIPPATH), folder);
  dlg.Shutdown();
}

TEST_F(PanelsTest, TheToolsPanelShowsTheZonesOrOnlyTheDetectionCommands) {
  struct Case {
    const char* name;
    bool detecting;
    std::vector<const char*> checked;
    std::vector<const char*> enabled;
  };
  const std::vector<const char*> all = {"BTN_Zone1",    "BTN_Zone2",    "BTN_Zone3",     "BTN_Zone4",
                                        "BTN_Zone5",    "BTN_FullZone", "BTN_ClearZone", "BTN_StartDetect",
                                        "BTN_Property", "BTN_ZoomOut",  "BTN_Cancel"};
  const Case cases[] = {
      {"zones", false, {"BTN_Zone2", "BTN_FullZone"}, all},
      {"detecting", true, {"BTN_StartDetect"}, {"BTN_StartDetect", "BTN_Property", "BTN_ZoomOut", "BTN_Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPanelTestDlg dlg;
    Start(dlg);
    // Index 1 shows as BTN_Zone2, as the "zones" case expects.
    dlg.m_bAreaOn[1] = 1;
    dlg.m_bAreaOn[3] = 2;  // not 1: checks nothing
    dlg.m_bFullZoneOn = 1;
    dlg.m_bDetecting = c.detecting;
    // Enters full screen first. The next line's message is only meant to open the tool bar in that
    // mode.
    dlg.OnSkinButton("BTN_Maximize");
    // A right double-click on the full-screen picture asks for the tool bar.
    dlg.PostMessage(WM_PANELCMD, PANEL_VIEW, ACT_CANCEL);
    PumpWaitingMessages();
    ASSERT_NE(dlg.m_pToolsPanel, nullptr);
    CToolsPanel& panel = *dlg.m_pToolsPanel;
    CheckOpened(dlg, panel, "Tools Panel", 134, 60);
    // While the tool bar is open, the full-screen preview takes no mouse input.
    EXPECT_FALSE(dlg.GetPreviewWnd()->IsWindowEnabled());
    for (const char* name : all) {
      // Wrapping the name in std::string makes find compare text instead of pointer values.
      const bool checked = std::find(c.checked.begin(), c.checked.end(), std::string(name)) != c.checked.end();
      const bool enabled = std::find(c.enabled.begin(), c.enabled.end(), std::string(name)) != c.enabled.end();
      EXPECT_EQ(panel.GetButtonCheck(name), checked ? 1 : 0) << name;
      EXPECT_EQ(::IsWindowEnabled(SkinButton(panel, name)) != 0, enabled) << name;
    }
    if (!c.detecting) SaveReview(panel, "Tools");
    dlg.Shutdown();
  }
}

TEST_F(PanelsTest, EveryToolsButtonClosesThePanelBeforeItsCommand) {
  struct Case {
    const char* button;
    std::vector<std::string> calls;
    bool fullScreenAfter;
  };
  // None of the expected notes carries the tools suffix or the disabled suffix. This proves each
  // command runs after the panel is gone and the window is enabled again.
  const Case cases[] = {
      {"BTN_Zone3", {"EditAreaZone(3, from the tools)"}, true},
      {"BTN_FullZone", {"SetFullZone"}, true},
      {"BTN_ClearZone", {"ClearZones"}, true},
      {"BTN_StartDetect", {"ToggleDetection"}, true},
      {"BTN_ZoomOut", {}, false},
      {"BTN_Cancel", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    CPanelTestDlg dlg;
    Start(dlg);
    dlg.OnSkinButton("BTN_Maximize");
    dlg.ToggleToolsPanel();
    ASSERT_NE(dlg.m_pToolsPanel, nullptr);
    ClickSkinButton(*dlg.m_pToolsPanel, c.button);
    // The panel hides at once on the click. Its pointer is only cleared once the posted message is
    // handled.
    EXPECT_FALSE(dlg.m_pToolsPanel->IsWindowVisible());
    PumpWaitingMessages();
    EXPECT_EQ(dlg.m_pToolsPanel, nullptr);
    EXPECT_TRUE(dlg.IsWindowEnabled());
    EXPECT_EQ(dlg.calls, c.calls);
    EXPECT_EQ(dlg.GetPreviewWnd()->m_bFullScreen, c.fullScreenAfter ? 1 : 0);
    // Full screen takes mouse input on the preview; windowed it does not.
    EXPECT_EQ(dlg.GetPreviewWnd()->IsWindowEnabled() != 0, c.fullScreenAfter);
    dlg.Shutdown();
  }
}

TEST_F(PanelsTest, TheRecIndicatorBlinksOverTheWindowWhileTheRecordButtonIsOn) {
  CPanelTestDlg dlg;
  Start(dlg);
  // This reaches the ToggleRecording override, so exactly one note is expected.
  dlg.OnSkinButton("BTN_Record");
  EXPECT_EQ(dlg.calls, std::vector<std::string>{"ToggleRecording"});
  ASSERT_NE(dlg.m_pRecPanel, nullptr);
  CRecPanel& rec = *dlg.m_pRecPanel;
  CRect main, placed;
  dlg.GetWindowRect(&main);
  rec.GetWindowRect(&placed);
  // The indicator sits 36 pixels right and 105 pixels down from the main window's corner, with a
  // size of 56 by 25.
  EXPECT_EQ(placed, CRect(main.left + 36, main.top + 105, main.left + 36 + 56, main.top + 105 + 25));
  EXPECT_EQ(WindowText(rec), "Rec Panel");
  EXPECT_TRUE(rec.IsWindowVisible());
  // Disabled, so clicks on it are dropped. Meanwhile the main window stays enabled, unlike with
  // the settings panels.
  EXPECT_FALSE(rec.IsWindowEnabled());
  EXPECT_TRUE(dlg.IsWindowEnabled());
  EXPECT_EQ(dlg.m_bRecPanelShown, 1);
  EXPECT_NE(dlg.m_nBlinkTimer, 0u);
  SaveReview(rec, "Rec");

  // Each tick of the blink timer hides or shows it in turn.
  for (const bool shown : {false, true, false}) {
    // Sent directly, so each tick happens at a known moment instead of waiting for the blink
    // timer.
    dlg.SendMessage(WM_TIMER, IDT_REC_BLINK);
    EXPECT_EQ(rec.IsWindowVisible() != 0, shown);
    EXPECT_EQ(dlg.m_bRecPanelShown != 0, shown);
  }
  // A click on it reaches nothing; it follows the window.
  ClickWindow(rec);
  PumpWaitingMessages();
  // Still only the single ToggleRecording note: the click on the indicator did nothing.
  EXPECT_EQ(dlg.calls.size(), 1u);
  dlg.SetWindowPos(nullptr, 100, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  rec.GetWindowRect(&placed);
  // After the move, the corner is 100 + 36 and 90 + 105.
  EXPECT_EQ(placed.TopLeft(), CPoint(136, 195));

  // The second press turns recording off. It removes the indicator, stops the timer and clears the
  // shown flag.
  dlg.OnSkinButton("BTN_Record");
  EXPECT_EQ(dlg.m_pRecPanel, nullptr);
  EXPECT_EQ(dlg.m_nBlinkTimer, 0u);
  EXPECT_EQ(dlg.m_bRecPanelShown, 0);
  dlg.Shutdown();
}

}  // namespace
