// Detection from end to end: a synthetic camera's moving square, the detector in the live
// graph, an area drawn with the mouse on the preview, the poll on its own timer, and the
// companion's double hearing of the episode.
#include "zones_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>

namespace {

// 640 x 480 pictures; the square, 120 pixels high, runs along rows 180 to 299 from left
// to right and crosses the picture in about 3.2 s. The still camera shows only the
// background: once it is switched in, nothing moves any more.
constexpr char kCameras[] = "Moving Camera:speed=8;Still Camera:speed=0";

// In preview pixels, which are the capture's: an area across the square's path, and one
// above it.
const std::vector<POINT> kAreaOnThePath = {{80, 120}, {560, 360}};
const std::vector<POINT> kAreaAboveThePath = {{40, 10}, {600, 100}};

constexpr auto kEpisodeLimit = std::chrono::seconds(10);
// 34 quiet polls 300 ms apart, and time for a slow machine.
constexpr auto kEndLimit = std::chrono::seconds(30);

using Records = std::vector<MailboxRecord>;

// The main window counting its polls.
class CCountingDlg : public CMonitorDlg {
 public:
  int polls = 0;
  void OnDetectPollTimer() override {
    ++polls;
    CMonitorDlg::OnDetectPollTimer();
  }
};

class DetectionTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_TRUE(m_companion.Bound());
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    ASSERT_TRUE(key.SetDWORD("Alarm_Interval", 5));
    ASSERT_TRUE(key.SetDWORD("Alarm_Attach", 3));
    key.Close();
    UseCameras(kCameras);
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    m_dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(WaitForPicture(m_dlg));
    ASSERT_STREQ(m_dlg.GetCurrentDevice(), "Moving Camera");
  }
  void TearDown() override {
    if (::IsWindow(m_dlg)) m_dlg.Shutdown();
    MainWindowFixture::TearDown();
  }

  void DrawArea(const char* button, const std::vector<POINT>& drag) {
    m_dlg.OnSkinButton(button);
    DragOnPreview(*m_dlg.GetPreviewWnd(), drag);
    ASSERT_TRUE(m_dlg.GetButtonCheck(button)) << "the area was dropped";
  }

  // Handles events until the companion has heard something; what it heard.
  Records WaitForCompanion(std::chrono::seconds limit) {
    Records heard;
    PumpUntil(
        [&] {
          const Records more = m_companion.Take();
          heard.insert(heard.end(), more.begin(), more.end());
          return !heard.empty();
        },
        limit);
    return heard;
  }

  CompanionDouble m_companion;
  CCountingDlg m_dlg;
};

TEST_F(DetectionTest, AnObjectMovingInAnAreaRaisesAnAlarmThatEndsWhenItStops) {
  DrawArea("BTN_Area1", kAreaOnThePath);
  EXPECT_EQ(m_companion.Take(), Records{}) << "the companion heard of motion before detection was on";

  m_dlg.OnSkinButton("BTN_Detect");
  EXPECT_EQ(WaitForCompanion(kEpisodeLimit), Records{ToCompanion(ALARM_BEGIN, 1611)});

  // The camera that shows nothing moving takes the place of the moving one; its new
  // detector gets the zones and the interval as at start-up.
  m_dlg.SetCurrentDevice("Still Camera");
  ASSERT_TRUE(SUCCEEDED(m_dlg.StartCapture()));
  ASSERT_STREQ(m_dlg.GetCurrentDevice(), "Still Camera");
  m_dlg.ApplySensitivity();
  const int pollsAtStop = m_dlg.polls;
  EXPECT_EQ(WaitForCompanion(kEndLimit), Records{ToCompanion(ALARM_END, 0)});
  EXPECT_GE(m_dlg.polls - pollsAtStop, 34) << "the episode ended before 34 quiet polls";

  m_dlg.OnSkinButton("BTN_Detect");
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_END, 0)});
}

TEST_F(DetectionTest, AnObjectOutsideEveryAreaRaisesNothing) {
  DrawArea("BTN_Area2", kAreaAboveThePath);
  m_dlg.OnSkinButton("BTN_Detect");
  // Fifteen polls, 4.5 s: the square crosses the whole picture in about 3.2 s.
  ASSERT_TRUE(PumpUntil([&] { return m_dlg.polls >= 15; }, std::chrono::seconds(20)));
  EXPECT_EQ(m_companion.Take(), Records{});
  EXPECT_EQ(m_dlg.m_nAlarmState, 0);
  m_dlg.OnSkinButton("BTN_Detect");
  EXPECT_EQ(m_companion.Take(), Records{ToCompanion(ALARM_END, 0)});

  // The same picture with an area on the square's path does raise the alarm.
  DrawArea("BTN_Area3", kAreaOnThePath);
  m_dlg.OnSkinButton("BTN_Detect");
  EXPECT_EQ(WaitForCompanion(kEpisodeLimit), Records{ToCompanion(ALARM_BEGIN, 1611)});
}

}  // namespace
