// The detection poll over a scripted alarm state, driven through the timer handler: the
// episodes that the companion hears of, the buttons while detection is on, the busy
// graph, and the alarm code.
#include "zones_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <skin/skin_controls.h>

#include <deque>
#include <set>

namespace {

// The main window whose detector answers from a script: each poll takes the next value,
// 0 once the script is used up.
class CScriptedDlg : public CMonitorDlg {
 public:
  std::deque<int> script;
  int reads = 0;

  int GetDetectAlarm() override {
    ++reads;
    if (script.empty()) return 0;
    const int value = script.front();
    script.pop_front();
    return value;
  }

  void Poll(int value) {
    script.push_back(value);
    OnTimer(IDT_DETECT_POLL);
  }
  void Polls(int count, int value) {
    for (int i = 0; i < count; ++i) Poll(value);
  }
};

std::set<std::string> EnabledButtons(CMonitorDlg& dlg) {
  std::set<std::string> names;
  for (int i = 0; i < dlg.m_arrButtons.GetSize(); ++i) {
    if (dlg.m_arrButtons[i]->IsWindowEnabled()) names.insert(static_cast<LPCSTR>(dlg.m_arrButtons[i]->m_strName));
  }
  return names;
}

using Records = std::vector<MailboxRecord>;

class PollTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_TRUE(m_companion.Bound());
  }
  void TearDown() override {
    if (::IsWindow(m_dlg)) m_dlg.Shutdown();
    MainWindowFixture::TearDown();
  }
  // The window up with detection switched on and nothing yet said to the companion.
  void StartDetecting() {
    UseCameras(kStillCamera);
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    PumpWaitingMessages();
    m_dlg.OnSkinButton("BTN_Detect");
    ASSERT_TRUE(m_dlg.m_bDetecting);
    ASSERT_EQ(m_companion.Take(), Records{});
  }

  CompanionDouble m_companion;
  CScriptedDlg m_dlg;
};

TEST_F(PollTest, TheFirstMotionBeginsAnEpisodeAtOnceWithTheAlarmCode) {
  StartDetecting();
  m_dlg.Polls(5, 0);
  EXPECT_EQ(m_companion.Take(), Records{});
  m_dlg.Poll(1);
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_BEGIN, m_dlg.m_nAlarmCode)});
  EXPECT_EQ(m_dlg.m_nAlarmCode, 1604);
  EXPECT_EQ(m_dlg.m_nAlarmState, 1);
  // More motion keeps the one episode.
  m_dlg.Polls(10, 1);
  EXPECT_EQ(m_companion.Take(), Records{});
}

TEST_F(PollTest, ThirtyThreeQuietPollsAndAMotionKeepTheEpisodeAndThirtyFourEndIt) {
  StartDetecting();
  m_dlg.Poll(1);
  m_companion.Take();
  m_dlg.Polls(33, 0);
  EXPECT_EQ(m_dlg.m_nQuietPolls, 33);
  m_dlg.Poll(1);
  EXPECT_EQ(m_dlg.m_nQuietPolls, 0);
  m_dlg.Polls(33, 0);
  EXPECT_EQ(m_companion.Take(), Records{}) << "the episode ended before the 34th quiet poll";
  EXPECT_NE(m_dlg.m_nAlarmState, 0);
  m_dlg.Poll(0);
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_END, 0)});
  EXPECT_EQ(m_dlg.m_nAlarmState, 0);
  EXPECT_EQ(m_dlg.m_nQuietPolls, 0);
  EXPECT_EQ(m_dlg.m_nMotionPolls, 0);
  // Quiet polls outside an episode say nothing; the next motion opens a new one.
  m_dlg.Polls(50, 0);
  m_dlg.Poll(1);
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_BEGIN, 1604)});
}

TEST_F(PollTest, SwitchingOffReportsTheEndWhetherQuietOrInAlarm) {
  StartDetecting();
  m_dlg.OnSkinButton("BTN_Detect");
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_END, 0)});

  m_dlg.OnSkinButton("BTN_Detect");
  m_dlg.Poll(1);
  m_dlg.OnPanelCommand(PANEL_TOOLS, ACT_STARTDETECT);
  EXPECT_EQ(m_companion.Take(), (Records{ToCompanion(ALARM_BEGIN, 1604), ToCompanion(ALARM_END, 0)}));
  EXPECT_EQ(m_dlg.m_nAlarmState, 0);
  EXPECT_FALSE(m_dlg.m_bDetecting);
  EXPECT_EQ(m_dlg.m_nDetectTimer, 0u);
}

TEST_F(PollTest, AnUnreachableDetectorCountsAsMotionForAsLongAsItLasts) {
  StartDetecting();
  m_dlg.Poll(int(E_FAIL));
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_BEGIN, 1604)});
  EXPECT_EQ(m_dlg.m_nAlarmState, int(E_FAIL));
  m_dlg.Polls(100, int(E_FAIL));
  EXPECT_EQ(m_companion.Take(), Records{});
  m_dlg.Polls(34, 0);
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_END, 0)});
}

TEST_F(PollTest, ABusyGraphSkipsThePollAndKeepsTheCounts) {
  StartDetecting();
  m_dlg.Poll(1);
  m_dlg.Polls(20, 0);
  m_companion.Take();
  const int reads = m_dlg.reads;
  m_dlg.m_bGraphBusy = TRUE;
  m_dlg.Polls(40, 0);
  m_dlg.Polls(3, 1);
  EXPECT_EQ(m_dlg.reads, reads) << "a poll asked the detector while its graph was rebuilt";
  EXPECT_EQ(m_dlg.m_nQuietPolls, 20);
  EXPECT_EQ(m_dlg.m_nAlarmState, 1);
  EXPECT_EQ(m_companion.Take(), Records{});
  m_dlg.m_bGraphBusy = FALSE;
  m_dlg.script.clear();
  m_dlg.Polls(13, 0);
  EXPECT_EQ(m_companion.Take(), Records{}) << "the quiet count started again after the rebuild";
  m_dlg.Poll(0);
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_END, 0)});
}

TEST_F(PollTest, WhileDetectingOnlyTheDetectButtonIsEnabledAndTheTimerRuns) {
  StartDetecting();
  EXPECT_EQ(EnabledButtons(m_dlg), std::set<std::string>{"BTN_Detect"});
  EXPECT_TRUE(m_dlg.GetButtonCheck("BTN_Detect"));
  EXPECT_EQ(m_dlg.m_nDetectTimer, IDT_DETECT_POLL);
  EXPECT_EQ(GetTimerPeriod(m_dlg, IDT_DETECT_POLL), 300u);
  // The real timer reaches the poll: its first tick reads the detector.
  EXPECT_TRUE(PumpUntil([&] { return m_dlg.reads > 0; }, std::chrono::seconds(5)));

  m_dlg.OnSkinButton("BTN_Detect");
  EXPECT_EQ(int(EnabledButtons(m_dlg).size()), m_dlg.m_arrButtons.GetSize());
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Detect"));
  EXPECT_EQ(m_dlg.m_nDetectTimer, 0u);
  EXPECT_EQ(GetTimerPeriod(m_dlg, IDT_DETECT_POLL), 0u);
}

TEST_F(PollTest, TheCloseStopsThePollWithoutAnEnd) {
  StartDetecting();
  m_dlg.Poll(1);
  m_companion.Take();
  m_dlg.OnSkinButton("BTN_Close");
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(APP_CLOSING, 0)});
  EXPECT_EQ(m_dlg.m_nDetectTimer, 0u);
}

// The code comes from the settings read at start-up, and is worked out again when the
// Alarm panel is applied; the values alone change nothing.
TEST_F(PollTest, TheCodeIsWorkedOutAtStartUp) {
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetDWORD("Alarm_Interval", 3));
  ASSERT_TRUE(key.SetDWORD("Alarm_Attach", 5));
  key.Close();
  StartDetecting();
  m_dlg.m_nAlarmInterval = 1;
  m_dlg.m_nAlarmAttach = 1;
  m_dlg.Poll(1);
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_BEGIN, 1609)});
}

TEST_F(PollTest, TheAlarmPanelsApplyWorksTheCodeOutAgainAndItsCancelDoesNot) {
  UseCameras(kStillCamera);
  ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
  PumpWaitingMessages();
  ASSERT_EQ(m_dlg.m_nAlarmCode, 1604);
  struct Step {
    const char* interval;
    const char* attach;
    const char* close;
    LPARAM code;
  };
  const Step steps[] = {{"BTN_IntervalX5", "BTN_AttachX3", "BTN_Apply", 1611},
                        {"BTN_IntervalX1", "BTN_AttachX1", "BTN_Cancel", 1611},
                        {"BTN_IntervalX3", "BTN_AttachX5", "BTN_Apply", 1609}};
  for (const Step& step : steps) {
    m_dlg.OnSkinButton("BTN_Alarm");
    ASSERT_NE(m_dlg.m_pAlarmPanel, nullptr);
    for (const char* button : {step.interval, step.attach, step.close}) m_dlg.m_pAlarmPanel->OnSkinButton(button);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_pAlarmPanel == nullptr; }));
    // An alarm now: its begin carries the code.
    m_dlg.OnSkinButton("BTN_Detect");
    m_dlg.Poll(1);
    m_dlg.OnSkinButton("BTN_Detect");
    EXPECT_EQ(m_companion.Take(), (Records{ToCompanion(ALARM_BEGIN, step.code), ToCompanion(ALARM_END, 0)}))
        << step.interval << " " << step.attach << " " << step.close;
  }
}

TEST(AlarmCodeTest, TheCodeTable) {
  struct Case {
    int interval, attach, code;
  };
  const Case cases[] = {
      {1, 1, 1604},  {1, 3, 1605}, {1, 5, 1606}, {3, 1, 1607}, {3, 3, 1608}, {3, 5, 1609},
      {5, 1, 1610},  {5, 3, 1611}, {5, 5, 1612}, {2, 1, 1608}, {0, 5, 1608}, {7, 3, 1608},
      {-1, 1, 1608}, {1, 0, 1608}, {1, 2, 1608}, {5, 4, 1608}, {3, 6, 1608}, {5, -5, 1608},
  };
  CMonitorDlg dlg;
  for (const Case& c : cases) {
    dlg.m_nAlarmInterval = c.interval;
    dlg.m_nAlarmAttach = c.attach;
    dlg.m_nAlarmCode = 0;
    dlg.ComputeAlarmCode();
    EXPECT_EQ(dlg.m_nAlarmCode, c.code) << "interval " << c.interval << ", attachments " << c.attach;
  }
}

// A companion that is not there at an episode's begin, or is gone during it, hears of
// the open episode at the next poll once its window is there; one that heard of it is
// not told again.
TEST(PollWithoutCompanionTest, ACompanionThatMissedTheBeginOrWasGoneHearsOfTheOpenEpisode) {
  TempFolder windows("ql-windows");
  ScopedEnv windowDir("QUORBEL_WINDOW_DIR", windows.Path().c_str());
  CScriptedDlg dlg;
  dlg.m_nAlarmCode = 1611;
  dlg.Poll(1);
  ASSERT_EQ(dlg.m_nAlarmState, 1);
  for (int round = 1; round <= 2; ++round) {
    auto companion = std::make_unique<CompanionDouble>();
    ASSERT_TRUE(companion->Bound());
    dlg.Poll(1);
    EXPECT_EQ(companion->Take(), Records{ToCompanion(ALARM_BEGIN, 1611)}) << "round " << round;
    dlg.Polls(5, 1);
    dlg.Polls(5, 0);
    EXPECT_EQ(companion->Take(), Records{}) << "round " << round;
    // Gone: its mailbox no longer answers.
    companion.reset();
    dlg.Poll(0);
  }
  EXPECT_EQ(dlg.m_nAlarmState, 1);
}

// Without the companion's window the messages are dropped; the engine goes on.
TEST(PollWithoutCompanionTest, EpisodesChangeStateAllTheSame) {
  TempFolder windows("ql-windows");
  ScopedEnv windowDir("QUORBEL_WINDOW_DIR", windows.Path().c_str());
  CScriptedDlg dlg;
  dlg.script = std::deque<int>(35, 0);
  dlg.script.front() = 1;
  dlg.OnDetectPollTimer();
  EXPECT_EQ(dlg.m_nAlarmState, 1);
  for (int i = 0; i < 34; ++i) dlg.OnDetectPollTimer();
  EXPECT_EQ(dlg.m_nAlarmState, 0);
  EXPECT_EQ(dlg.reads, 35);
}

}  // namespace
