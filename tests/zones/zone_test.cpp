// Detection zones as the detector receives them: the full-frame zone at each capture
// size, areas drawn with the mouse on the preview and scaled to the capture size, the
// least sizes, clearing, the sensitivity, and the Tools panel's part in an edit.
#include "zones_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <qlafx/cursor.h>

#include <algorithm>

namespace {

constexpr COLORREF kColours[6] = {RGB(128, 255, 255), RGB(35, 142, 227), RGB(33, 223, 119),
                                  RGB(231, 216, 55),  RGB(191, 67, 255), RGB(231, 44, 55)};

// Each of areas 1 to 5 on the drawn side of its own colour, as the constructor leaves it.
MOTION_ZONE Zone(int n, LONG on, LONG left, LONG top, LONG right, LONG bottom, LONG mode, LONG threshold) {
  return MOTION_ZONE{on, left, top, right, bottom, LONG(kColours[n]), mode, threshold};
}

// A zone table that the window never sends: every field differs from what it could hold.
void FillSentinel(MOTION_ZONE* zones) {
  for (int i = 0; i < MOTION_ZONE_COUNT; ++i) zones[i] = MOTION_ZONE{7, -9, -9, -9, -9, 0x123456, 9, 99};
}

// The main window with the Tools panel's reopening recorded instead of run.
class CZoneDlg : public CMonitorDlg {
 public:
  int toolsToggles = 0;
  void ToggleToolsPanel() override { ++toolsToggles; }
};

class ZoneWindowTest : public MainWindowFixture {
 protected:
  // Starts the window at a capture width; false when it cannot.
  bool Start(int captureWidth, const char* cameras = "Zone Camera:noise=0,speed=0") {
    UseCameras(cameras);
    if (!m_dlg.Create(IDD_MONITOR_DIALOG)) return false;
    m_dlg.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    if (!m_dlg.GetCaptureGraph()) return true;
    m_probe = RestartWithProbe(m_dlg, captureWidth);
    return m_probe != nullptr;
  }
  void TearDown() override {
    if (::IsWindow(m_dlg)) m_dlg.Shutdown();
    MainWindowFixture::TearDown();
  }

  // The detector's table, which must be the window's own.
  std::vector<MOTION_ZONE> DetectorZones() {
    std::vector<MOTION_ZONE> zones(MOTION_ZONE_COUNT);
    EXPECT_TRUE(m_probe->ReadZones(zones.data()));
    EXPECT_TRUE(SameZones(zones.data(), m_dlg.m_Zones)) << "the detector holds another table than the window";
    return zones;
  }
  void PutSentinel() {
    MOTION_ZONE sentinel[MOTION_ZONE_COUNT];
    FillSentinel(sentinel);
    ASSERT_TRUE(m_probe->WriteZones(sentinel));
  }
  CPreviewWnd& Preview() { return *m_dlg.GetPreviewWnd(); }

  CZoneDlg m_dlg;
  CProbeGraph* m_probe = nullptr;
};

struct DragCase {
  const char* name;
  int captureWidth;
  int area;
  std::vector<POINT> points;  // preview client points: the press, the moves, the release at the last
  MOTION_ZONE expected;       // the area's record in the detector
  bool kept;                  // the area's button stays checked
};

void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }

// A 640 x 480 preview over each capture size.
const DragCase kDragCases[] = {
    {"320 up and left", 320, 1, {{100, 100}, {70, 80}, {50, 60}}, Zone(1, 1, 25, 30, 50, 50, 1, 50), true},
    {"320 whole preview", 320, 2, {{0, 0}, {640, 480}}, Zone(2, 1, 0, 0, 320, 240, 1, 50), true},
    {"320 under 16", 320, 3, {{10, 10}, {40, 40}}, Zone(3, 0, 0, 0, 0, 0, 1, 50), false},
    {"320 exactly 16", 320, 4, {{10, 10}, {42, 42}}, Zone(4, 1, 5, 5, 21, 21, 1, 50), true},
    {"640 up and left", 640, 1, {{100, 100}, {50, 60}}, Zone(1, 1, 50, 60, 100, 100, 1, 50), true},
    {"640 30 wide", 640, 5, {{200, 200}, {230, 260}}, Zone(5, 0, 0, 0, 0, 0, 1, 50), false},
    {"640 exactly 32", 640, 2, {{200, 200}, {232, 232}}, Zone(2, 1, 200, 200, 232, 232, 1, 50), true},
    {"640 20 high", 640, 3, {{300, 300}, {400, 320}}, Zone(3, 0, 0, 0, 0, 0, 1, 50), false},
    {"704 20 by 20", 704, 1, {{0, 0}, {19, 17}}, Zone(1, 1, 0, 0, 20, 20, 1, 50), true},
    {"704 15 by 15", 704, 2, {{0, 0}, {14, 13}}, Zone(2, 0, 0, 0, 0, 0, 1, 50), false},
    {"704 truncated", 704, 3, {{63, 63}, {33, 33}}, Zone(3, 1, 36, 39, 69, 75, 1, 50), true},
    // A press and a release at one point: the zero-size area is dropped.
    {"click without a drag", 640, 4, {{300, 200}}, Zone(4, 0, 0, 0, 0, 0, 0, 50), false},
    // The preview holds the mouse during a drag: beyond its edges the area ends at them.
    {"drag out right and down", 640, 5, {{600, 400}, {700, 520}}, Zone(5, 1, 600, 400, 640, 480, 1, 50), true},
    {"drag out left and up", 320, 1, {{80, 60}, {-100, -60}}, Zone(1, 1, 0, 0, 40, 30, 1, 50), true},
};

class ZoneDragTest : public ZoneWindowTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ZoneDragTest, TheDetectorReceivesTheAreaScaledToTheCapture) {
  const DragCase& c = GetParam();
  ASSERT_TRUE(Start(c.captureWidth));
  ASSERT_EQ(m_probe->GetCaptureWidth(), c.captureWidth);
  CString button;
  button.Format("BTN_Area%d", c.area);

  PutSentinel();
  m_dlg.OnSkinButton(button);
  EXPECT_TRUE(Preview().IsWindowEnabled()) << "the preview must report the mouse while an area is drawn";
  EXPECT_EQ(m_dlg.m_nEditZone, c.area);
  DragOnPreview(Preview(), c.points);

  const std::vector<MOTION_ZONE> zones = DetectorZones();
  EXPECT_EQ(Describe(zones[c.area]), Describe(c.expected));
  for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
    if (i != c.area) {
      EXPECT_EQ(zones[i].bEnabled, 0) << "zone " << i;
    }
  }
  EXPECT_EQ(m_dlg.GetButtonCheck(button) != 0, c.kept);
  EXPECT_EQ(m_dlg.m_bAreaOn[c.area - 1] != 0, c.kept);
  EXPECT_EQ(m_dlg.m_bZoneEdit, 0);
  EXPECT_EQ(m_dlg.m_bDragging, 0);
  EXPECT_EQ(m_dlg.m_nEditZone, 0);
  EXPECT_FALSE(Preview().IsWindowEnabled()) << "outside full screen the preview takes no input after the drag";
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(m_dlg.toolsToggles, 0);
}

INSTANTIATE_TEST_SUITE_P(Drags, ZoneDragTest, ::testing::ValuesIn(kDragCases),
                         [](const ::testing::TestParamInfo<DragCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

class ZoneSizeTest : public ZoneWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(ZoneSizeTest, TheFullZoneCoversTheCaptureAndClearsTheAreas) {
  const int width = GetParam();
  ASSERT_TRUE(Start(width));
  const LONG height = m_probe->GetCaptureHeight();
  m_dlg.OnSkinButton("BTN_Area2");
  DragOnPreview(Preview(), {{100, 100}, {300, 300}});
  ASSERT_EQ(DetectorZones()[2].bEnabled, 1);

  PutSentinel();
  m_dlg.OnSkinButton("BTN_Full");
  std::vector<MOTION_ZONE> zones = DetectorZones();
  EXPECT_EQ(Describe(zones[0]), Describe(Zone(0, 1, 0, 0, width - 1, height - 1, 1, 50)));
  for (int n = 1; n <= 5; ++n) {
    const MOTION_ZONE& z = zones[n];
    EXPECT_TRUE(z.bEnabled == 0 && z.left == 0 && z.top == 0 && z.right == 0 && z.bottom == 0) << Describe(z);
  }
  EXPECT_TRUE(m_dlg.GetButtonCheck("BTN_Full"));
  EXPECT_TRUE(m_dlg.m_bFullZoneOn);
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Area2"));
  EXPECT_FALSE(m_dlg.m_bAreaOn[1]);

  PutSentinel();
  m_dlg.OnSkinButton("BTN_Full");
  zones = DetectorZones();
  EXPECT_EQ(Describe(zones[0]), Describe(Zone(0, 0, 0, 0, 0, 0, 1, 50)));
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Full"));
  EXPECT_FALSE(m_dlg.m_bFullZoneOn);
}

INSTANTIATE_TEST_SUITE_P(CaptureSizes, ZoneSizeTest, ::testing::Values(176, 320, 352, 640, 704));

TEST_F(ZoneWindowTest, SwitchingAnAreaOnEndsTheFullZoneAndSwitchingItOffClearsIt) {
  ASSERT_TRUE(Start(320));
  m_dlg.OnSkinButton("BTN_Full");
  PutSentinel();
  m_dlg.OnSkinButton("BTN_Area3");
  EXPECT_EQ(DetectorZones()[0].bEnabled, 0);
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Full"));
  EXPECT_FALSE(m_dlg.m_bFullZoneOn);
  DragOnPreview(Preview(), {{10, 10}, {200, 150}});
  EXPECT_EQ(Describe(DetectorZones()[3]), Describe(Zone(3, 1, 5, 5, 100, 75, 1, 50)));

  PutSentinel();
  m_dlg.OnSkinButton("BTN_Area3");
  EXPECT_EQ(Describe(DetectorZones()[3]), Describe(Zone(3, 0, 0, 0, 0, 0, 1, 50)));
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Area3"));
  EXPECT_FALSE(m_dlg.m_bAreaOn[2]);
  EXPECT_EQ(m_dlg.m_bZoneEdit, 0);
}

TEST_F(ZoneWindowTest, ClearingSwitchesEveryZoneOffAndSendsThemAll) {
  ASSERT_TRUE(Start(640));
  m_dlg.OnSkinButton("BTN_Area1");
  DragOnPreview(Preview(), {{10, 10}, {200, 150}});
  m_dlg.OnSkinButton("BTN_Area5");
  DragOnPreview(Preview(), {{300, 300}, {400, 400}});
  m_dlg.m_nSensitiveLevel = 5;
  m_dlg.ApplySensitivity();

  PutSentinel();
  m_dlg.OnSkinButton("BTN_Clear");
  const std::vector<MOTION_ZONE> zones = DetectorZones();
  EXPECT_EQ(Describe(zones[0]), Describe(Zone(0, 0, 0, 0, 0, 0, 1, 50)));
  // The areas keep their colour, mode and threshold.
  EXPECT_EQ(Describe(zones[1]), Describe(Zone(1, 0, 0, 0, 0, 0, 1, 70)));
  EXPECT_EQ(Describe(zones[5]), Describe(Zone(5, 0, 0, 0, 0, 0, 1, 70)));
  for (int n = 1; n <= 5; ++n) {
    CString button;
    button.Format("BTN_Area%d", n);
    EXPECT_FALSE(m_dlg.GetButtonCheck(button)) << button;
    EXPECT_FALSE(m_dlg.m_bAreaOn[n - 1]);
  }
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Full"));
}

struct SensitivityCase {
  int level;
  LONG threshold;
};

TEST_F(ZoneWindowTest, TheSensitivityLevelSetsEveryThresholdAndTheIntervalReachesTheDetector) {
  ASSERT_TRUE(Start(320));
  m_dlg.OnSkinButton("BTN_Area4");
  DragOnPreview(Preview(), {{10, 10}, {200, 150}});
  const SensitivityCase cases[] = {{1, 30}, {5, 70}, {3, 50}, {0, 50}, {4, 50}, {2, 50}, {-1, 50}, {1, 30}};
  int interval = 2;
  for (const SensitivityCase& c : cases) {
    m_dlg.m_nSensitiveLevel = c.level;
    m_dlg.m_nSensitiveInterval = ++interval;
    PutSentinel();
    m_dlg.ApplySensitivity();
    const std::vector<MOTION_ZONE> zones = DetectorZones();
    for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
      EXPECT_EQ(zones[i].nThreshold, c.threshold) << "level " << c.level << " zone " << i;
    }
    EXPECT_EQ(zones[4].bEnabled, 1);
    EXPECT_EQ(m_probe->ReadInterval(), interval);
  }
  // An area drawn now takes the threshold of the level in force.
  m_dlg.OnSkinButton("BTN_Area2");
  DragOnPreview(Preview(), {{300, 300}, {400, 400}});
  const std::vector<MOTION_ZONE> zones = DetectorZones();
  EXPECT_EQ(zones[2].nThreshold, 30);
  EXPECT_EQ(zones[4].nThreshold, 30);
}

// A level stored before the start, then another applied in the Sensitive panel.
struct LevelInForceCase {
  int storedLevel;
  LONG storedThreshold;
  const char* appliedButton;
  LONG appliedThreshold;
};

class LevelInForceTest : public ZoneWindowTest, public ::testing::WithParamInterface<LevelInForceCase> {
 protected:
  // The whole frame switched on, then area 3 drawn: each takes the threshold.
  void ExpectZonesSwitchedOnTake(LONG threshold, const char* when) {
    m_dlg.OnSkinButton("BTN_Clear");
    m_dlg.OnSkinButton("BTN_Full");
    EXPECT_EQ(DetectorZones()[0].nThreshold, threshold) << "the whole frame " << when;
    m_dlg.OnSkinButton("BTN_Area3");
    DragOnPreview(Preview(), {{20, 20}, {300, 200}});
    const std::vector<MOTION_ZONE> zones = DetectorZones();
    ASSERT_EQ(zones[3].bEnabled, 1) << when;
    EXPECT_EQ(zones[3].nThreshold, threshold) << "area 3 " << when;
  }
};

TEST_P(LevelInForceTest, AZoneSwitchedOnOrDrawnTakesTheThresholdOfTheLevelInForce) {
  const LevelInForceCase& c = GetParam();
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetDWORD("Sensitive_Level", DWORD(c.storedLevel)));
  key.Close();
  ASSERT_TRUE(Start(640));
  ExpectZonesSwitchedOnTake(c.storedThreshold, "after the start");

  m_dlg.OnSkinButton("BTN_Sensitive");
  ASSERT_NE(m_dlg.m_pSensitivePanel, nullptr);
  m_dlg.m_pSensitivePanel->OnSkinButton(c.appliedButton);
  m_dlg.m_pSensitivePanel->OnSkinButton("BTN_Apply");
  ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_pSensitivePanel == nullptr; }));
  ExpectZonesSwitchedOnTake(c.appliedThreshold, "after the apply");
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelInForceTest,
                         ::testing::Values(LevelInForceCase{1, 30, "BTN_Low", 70},
                                           LevelInForceCase{5, 70, "BTN_High", 30}),
                         [](const ::testing::TestParamInfo<LevelInForceCase>& info) {
                           return "Stored" + std::to_string(info.param.storedLevel) + "Applied" +
                                  std::string(info.param.appliedButton + 4);
                         });

// The start-up sends the stored sensitivity to the detector of the graph it builds.
TEST_F(ZoneWindowTest, TheStoredSensitivityReachesTheDetectorAtStartUp) {
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetDWORD("Sensitive_Level", 5));
  ASSERT_TRUE(key.SetDWORD("Sensitive_Interval", 5));
  key.Close();
  // The start-up builds its live graph in the probe graph put in its place beforehand.
  struct CProbedDlg : CMonitorDlg {
    CProbeGraph* probe = nullptr;
    BOOL OnInitDialog() override {
      auto graph = std::make_unique<CProbeGraph>();
      probe = graph.get();
      m_pCaptureGraph = std::move(graph);
      return CMonitorDlg::OnInitDialog();
    }
  } dlg;
  UseCameras("Zone Camera:noise=0,speed=0");
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  ASSERT_NE(dlg.probe, nullptr);
  ASSERT_EQ(dlg.GetCaptureGraph(), dlg.probe);
  MOTION_ZONE zones[MOTION_ZONE_COUNT];
  ASSERT_TRUE(dlg.probe->ReadZones(zones));
  for (int i = 0; i < MOTION_ZONE_COUNT; ++i) {
    EXPECT_EQ(Describe(zones[i]), Describe(dlg.m_Zones[i])) << "zone " << i;
    EXPECT_EQ(zones[i].nThreshold, 70) << "zone " << i;
  }
  EXPECT_EQ(dlg.probe->ReadInterval(), 5);
  dlg.Shutdown();
}

TEST_F(ZoneWindowTest, AnAreaSwitchedOnPutsTheCursorOnThePreviewAndShowsTheMoveCursorOverIt) {
  ASSERT_TRUE(Start(640));
  m_dlg.OnSkinButton("BTN_Area1");
  EXPECT_EQ(CRect(m_dlg.m_rcPreview), CRect(27, 40, 27 + 640, 40 + 480));
  POINT cursor{};
  ASSERT_TRUE(::GetCursorPos(&cursor));
  EXPECT_EQ(CPoint(cursor), CPoint(PreviewScreenPoint(Preview(), {320, 240})));

  SimulateMouseMove(PreviewScreenPoint(Preview(), {100, 100}));
  PumpWaitingMessages();
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_SIZEALL));
  DragOnPreview(Preview(), {{100, 100}, {300, 300}});
  // The edit is over: the next move brings the arrow back and nothing sets another.
  Preview().EnableWindow(TRUE);
  SimulateMouseMove(PreviewScreenPoint(Preview(), {200, 200}));
  PumpWaitingMessages();
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(ZoneWindowTest, InFullScreenTheAreaIsScaledFromTheScreenAndThePreviewStaysEnabled) {
  ASSERT_TRUE(Start(640));
  m_dlg.OnSkinButton("BTN_Maximize");
  const LONG w = ::GetSystemMetrics(SM_CXSCREEN);
  const LONG h = ::GetSystemMetrics(SM_CYSCREEN);
  m_dlg.OnPanelCommand(PANEL_TOOLS, 2);
  EXPECT_TRUE(m_dlg.m_bZoneFromTools);
  EXPECT_EQ(CRect(m_dlg.m_rcPreview), CRect(0, 0, w, h));
  DragOnPreview(Preview(), {{w / 4, h / 4}, {w / 2, h / 2}});
  EXPECT_EQ(Describe(DetectorZones()[2]),
            Describe(Zone(2, 1, 640 * (w / 4) / w, 480 * (h / 4) / h, 640 * (w / 2) / w, 480 * (h / 2) / h, 1, 50)));
  EXPECT_TRUE(Preview().IsWindowEnabled());
  // The edit came from the Tools panel, which closed itself: the release reopens it.
  EXPECT_EQ(m_dlg.toolsToggles, 1);
  EXPECT_FALSE(m_dlg.m_bZoneFromTools);
  // Later releases are no edit's end.
  DragOnPreview(Preview(), {{10, 10}, {100, 100}});
  EXPECT_EQ(m_dlg.toolsToggles, 1);
}

TEST_F(ZoneWindowTest, AToolsCommandThatSwitchesAnAreaOffLeavesTheToolsPanelClosedAtTheNextRelease) {
  ASSERT_TRUE(Start(640));
  m_dlg.OnSkinButton("BTN_Maximize");
  m_dlg.OnPanelCommand(PANEL_TOOLS, 3);
  DragOnPreview(Preview(), {{100, 100}, {300, 300}});
  ASSERT_EQ(m_dlg.toolsToggles, 1);
  ASSERT_TRUE(m_dlg.GetButtonCheck("BTN_Area3"));

  m_dlg.OnPanelCommand(PANEL_TOOLS, 3);
  EXPECT_FALSE(m_dlg.m_bZoneFromTools);
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Area3"));
  EXPECT_EQ(Describe(DetectorZones()[3]), Describe(Zone(3, 0, 0, 0, 0, 0, 1, 50)));
  DragOnPreview(Preview(), {{100, 100}, {300, 300}});
  EXPECT_EQ(m_dlg.toolsToggles, 1);
}

TEST_F(ZoneWindowTest, ClearingDuringAnEditEndsItSoALaterDragDrawsNothing) {
  ASSERT_TRUE(Start(640));
  m_dlg.OnSkinButton("BTN_Maximize");
  for (const LPARAM clear : {ACT_CLEARZONE, ZONE_FULL}) {
    m_dlg.OnPanelCommand(PANEL_TOOLS, 1);
    ASSERT_TRUE(m_dlg.m_bZoneFromTools);
    m_dlg.OnPanelCommand(PANEL_TOOLS, clear);
    DragOnPreview(Preview(), {{100, 100}, {300, 300}});
    const std::vector<MOTION_ZONE> zones = DetectorZones();
    const MOTION_ZONE full = clear == ZONE_FULL ? Zone(0, 1, 0, 0, 639, 479, 1, 50) : Zone(0, 0, 0, 0, 0, 0, 1, 50);
    EXPECT_EQ(Describe(zones[0]), Describe(full)) << "after " << clear;
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(zones[n].bEnabled, 0) << "area " << n << " after " << clear;
    EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Area1")) << clear;
    EXPECT_EQ(m_dlg.toolsToggles, 0) << clear;
  }
}

// The preview grows to the screen between the area button and the press: the press
// takes the preview as it is then, and the area is scaled from it.
TEST_F(ZoneWindowTest, APressTakesThePreviewAsItIsThen) {
  ASSERT_TRUE(Start(640));
  m_dlg.OnSkinButton("BTN_Area1");
  m_dlg.OnSkinButton("BTN_Maximize");
  const LONG w = ::GetSystemMetrics(SM_CXSCREEN);
  const LONG h = ::GetSystemMetrics(SM_CYSCREEN);
  DragOnPreview(Preview(), {{0, 0}, {w, h}});
  EXPECT_EQ(Describe(DetectorZones()[1]), Describe(Zone(1, 1, 0, 0, 640, 480, 1, 50)));
}

// A switch to full screen in the middle of a drag: the area stays inside the capture.
TEST_F(ZoneWindowTest, ADragAcrossASwitchToFullScreenStaysInsideTheCapture) {
  ASSERT_TRUE(Start(320));
  m_dlg.OnSkinButton("BTN_Area1");
  SimulateMouseDown(PreviewScreenPoint(Preview(), {600, 440}));
  PumpWaitingMessages();
  ASSERT_TRUE(m_dlg.m_bDragging);
  m_dlg.OnSkinButton("BTN_Maximize");
  const POINT far{::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1};
  SimulateMouseMove(far);
  PumpWaitingMessages();
  const MOTION_ZONE zone = DetectorZones()[1];
  EXPECT_GE(zone.left, 0);
  EXPECT_GE(zone.top, 0);
  EXPECT_LE(zone.right, 320);
  EXPECT_LE(zone.bottom, 240);
  SimulateMouseUp(far);
  PumpWaitingMessages();
  EXPECT_EQ(m_dlg.m_bDragging, 0);
}

// Without a capture graph manager nothing knows the capture size: the buttons and the
// records change, nothing is sent, and a drawn area is dropped at the release.
TEST_F(ZoneWindowTest, WithoutACaptureGraphOnlyTheButtonsAndRecordsChange) {
  ASSERT_TRUE(Start(640, kUnusableCamera));
  ASSERT_EQ(m_dlg.GetCaptureGraph(), nullptr);
  m_dlg.OnSkinButton("BTN_Full");
  EXPECT_TRUE(m_dlg.GetButtonCheck("BTN_Full"));
  EXPECT_TRUE(m_dlg.m_bFullZoneOn);
  EXPECT_EQ(m_dlg.m_Zones[0].bEnabled, 0);

  m_dlg.OnSkinButton("BTN_Area2");
  EXPECT_TRUE(m_dlg.GetButtonCheck("BTN_Area2"));
  EXPECT_TRUE(m_dlg.GetButtonCheck("BTN_Full"));  // only a graph's zones are switched over
  // The preview stays hidden without a picture: its commands come as it would post them.
  Preview().m_ptMouse = POINT{127, 140};
  m_dlg.OnPanelCommand(PANEL_VIEW, ACT_MOUSEDOWN);
  ASSERT_TRUE(m_dlg.m_bDragging);
  Preview().m_ptMouse = POINT{427, 440};
  m_dlg.OnPanelCommand(PANEL_VIEW, ACT_MOUSEMOVE);
  m_dlg.OnPanelCommand(PANEL_VIEW, ACT_MOUSEUP);
  EXPECT_EQ(m_dlg.m_Zones[2].bEnabled, 0);
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Area2"));

  m_dlg.OnSkinButton("BTN_Clear");
  EXPECT_FALSE(m_dlg.GetButtonCheck("BTN_Full"));
  EXPECT_EQ(Describe(m_dlg.m_Zones[0]), Describe(Zone(0, 0, 0, 0, 0, 0, 1, 50)));
}

}  // namespace
