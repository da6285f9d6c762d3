// quorbel-live as a user meets it on a desktop: a real X server, a real window manager
// (openbox), clicks through the X server and the screen read back. The live picture
// lies in the main window's well and stays there through clicks, full screen, minimise
// and restore; panels and the folder picker lie above their owners. Without a window
// manager a minimise request leaves the window shown, and it still takes clicks.
#include "main_window_support.h"
#include "x_desktop.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace desktop;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Where the preview lies in the main window, and its size.
constexpr RECT kWell = {27, 40, 27 + 640, 40 + 480};

// The program's start on a loaded machine: the camera graph, the companion, the skin.
constexpr std::chrono::seconds kStartLimit{60};

bool IsPicture(COLORREF colour) { return Near(colour, kStillBackground, 12); }

// A skin button's box, from the button list of its skin file.
RECT SkinButton(const fs::path& skinFile, const std::string& name) {
  std::ifstream in(skinFile);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("=" + name + ",");
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + name.size() + 2));
    int x = 0, y = 0, width = 0, height = 0;
    char comma = 0;
    fields >> x >> comma >> y >> comma >> width >> comma >> height;
    return RECT{x, y, x + width, y + height};
  }
  return RECT{0, 0, 0, 0};
}

RECT Offset(RECT r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }
POINT Centre(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
POINT TopLeft(RECT r) { return POINT{r.left, r.top}; }

class DesktopTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    StartDesktop(WithWindowManager());
    if (IsSkipped() || HasFatalFailure()) return;
    LaunchProgram();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] { return PictureInTheWell(); }, kStartLimit)) << "at start: " << PictureShare(m_well);
  }
  virtual bool WithWindowManager() const { return true; }

  // Xvfb on a free display; openbox on it when asked. Skips where the window manager
  // cannot be started.
  void StartDesktop(bool windowManager) {
    if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no X server (Xvfb) to test on";
    ASSERT_TRUE(HaveProgram("xdotool")) << "scripts/setup installs xdotool";
    const fs::path displayFile = m_xFolder.Path() / "display";
    const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    ASSERT_TRUE(m_xServer.Start(
        {"Xvfb", "-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp", "-fbdir", m_xFolder.Path().string()},
        displayFile.string()));
    std::string display;
    ASSERT_TRUE(WaitUntil([&] {
      std::ifstream in(displayFile);
      return std::getline(in, display) && !display.empty() && in.good();
    })) << "Xvfb gave no display";
    m_display = std::make_unique<ScopedEnv>("DISPLAY", (":" + display).c_str());
    if (!windowManager) return;
    if (!HaveProgram("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    if (!m_windowManager.Start({"openbox", "--sm-disable"}) || !WaitUntil([] {
          return CommandOutput("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        }))
      GTEST_SKIP() << "openbox could not be started on the X server";
  }

  // Starts the program with the still camera; its main window's box on the screen.
  void LaunchProgram() {
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
    UseCameras(kStillCamera);
    ASSERT_TRUE(m_program.Start({QL_PROGRAM_PATH}));
    ASSERT_TRUE(WaitUntil([&] { return !(m_mainId = WindowId("^Quorbel Live$")).empty(); }, kStartLimit))
        << "the main window never showed";
    m_main = Geometry(m_mainId);
    m_well = Offset(kWell, TopLeft(m_main));
  }

  // The first shown window whose title matches, or "".
  static std::string WindowId(const std::string& title) {
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --name '" + title + "'"));
    std::string id;
    std::getline(ids, id);
    return id;
  }
  static RECT Geometry(const std::string& id) {
    std::istringstream lines(CommandOutput("xdotool getwindowgeometry --shell " + id));
    int x = 0, y = 0, width = 0, height = 0;
    for (std::string line; std::getline(lines, line);) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const int value = std::atoi(line.c_str() + equals + 1);
      const std::string key = line.substr(0, equals);
      if (key == "X") x = value;
      if (key == "Y") y = value;
      if (key == "WIDTH") width = value;
      if (key == "HEIGHT") height = value;
    }
    return RECT{x, y, x + width, y + height};
  }
  // The window that the window system was told owns the window, or "".
  static std::string Owner(const std::string& id) {
    const std::string text = CommandOutput("xprop -id " + id + " WM_TRANSIENT_FOR");
    const size_t at = text.find("0x");
    return at == std::string::npos ? "" : std::to_string(std::strtoul(text.c_str() + at, nullptr, 16));
  }
  static bool Iconic(const std::string& id) {
    return CommandOutput("xprop -id " + id + " WM_STATE").find("Iconic") != std::string::npos;
  }

 public:
  // The window manager's stacking order, bottom to top, as decimal ids.
  static std::vector<std::string> Stacking() {
    const std::string text = CommandOutput("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<std::string> ids;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
      ids.push_back(std::to_string(std::strtoul(text.c_str() + at, nullptr, 16)));
    return ids;
  }

 protected:
  static bool Above(const std::string& upper, const std::string& lower) {
    const std::vector<std::string> order = Stacking();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }

  // A click through the X server, then the pointer out of the way of the pictures.
  static void Click(POINT at, int button = 1, int count = 1) {
    EXPECT_EQ(std::system(("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                           " click --repeat " + std::to_string(count) + " --delay 60 " + std::to_string(button) +
                           " mousemove " + std::to_string(kScreenWidth - 1) + " 0")
                              .c_str()),
              0);
  }
  void ClickMainButton(const char* name) {
    Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Main.ini", name), TopLeft(m_main))));
  }

  Screen Shot() const {
    Screen screen;
    EXPECT_TRUE(ReadWindowDump(m_xFolder.Path() / "Xvfb_screen0", screen));
    return screen;
  }
  double PictureShare(RECT r) const { return Shot().Share(r, IsPicture); }
  bool PictureInTheWell() const { return PictureShare(m_well) > 0.9; }
  void SaveReview(const char* name) const {
    EXPECT_TRUE(Shot().SaveAsPng(std::string(QL_REVIEW_DIR) + "/desktop-" + name + ".png"));
  }

  // Waits until the screen inside the box differs from before (the program drew there).
  bool WaitForChange(const Screen& before, RECT box) const {
    return WaitUntil([&] { return Shot().SameAs(before, box) < 0.9; });
  }

  TempFolder m_xFolder{"ql-xserver"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "xcb"};
  ChildProcess m_xServer;
  std::unique_ptr<ScopedEnv> m_display;
  ChildProcess m_windowManager;
  ChildProcess m_program;
  std::string m_mainId;
  RECT m_main{};
  RECT m_well{};
};

TEST_F(DesktopTest, ThePictureLiesInTheWellAtStartAndAfterClicksOnTheWindowsButtons) {
  SaveReview("main-window");

  // The window manager raises a window that is clicked; the picture stays above it.
  const RECT detect = Offset(SkinButton(m_workDir.Path() / "Skins" / "Main.ini", "BTN_Detect"), TopLeft(m_main));
  for (const char* step : {"detection on", "detection off"}) {
    const Screen before = Shot();
    ClickMainButton("BTN_Detect");
    ASSERT_TRUE(WaitForChange(before, detect)) << step << ": the button never answered";
    EXPECT_TRUE(WaitUntil([&] { return PictureInTheWell(); })) << step << ": " << PictureShare(m_well);
  }
}

TEST_F(DesktopTest, APanelLiesAboveTheMainWindowThroughClicksOnTheWindow) {
  ClickMainButton("BTN_Device");
  std::string panelId;
  ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Device Panel$")).empty(); }));
  const RECT panel = Geometry(panelId);
  // The panel's face covers the picture where it lies.
  EXPECT_TRUE(WaitUntil([&] { return PictureShare(panel) < 0.2; })) << PictureShare(panel);
  EXPECT_TRUE(Above(panelId, m_mainId));
  const Screen withPanel = Shot();
  SaveReview("panel-above-main-window");

  // A click on the main window beside the panel: the window manager activates and
  // raises the main window, and the panel stays above it.
  ClickMainButton("BTN_Record");
  EXPECT_TRUE(WaitUntil([&] { return CommandOutput("xdotool getactivewindow").find(m_mainId) == 0; }));
  EXPECT_TRUE(Above(panelId, m_mainId));
  EXPECT_GT(Shot().SameAs(withPanel, panel), 0.95);
}

TEST_F(DesktopTest, FullScreenShowsThePictureAboveEverythingAndComesBack) {
  const RECT screen{0, 0, kScreenWidth, kScreenHeight};

  ClickMainButton("BTN_Maximize");
  EXPECT_TRUE(WaitUntil([&] { return PictureShare(screen) > 0.9; })) << PictureShare(screen);
  SaveReview("full-screen");

  // A right double-click on the picture opens the tool bar; its button leaves full screen.
  Click(Centre(screen), 3, 2);
  std::string toolsId;
  ASSERT_TRUE(WaitUntil([&] { return !(toolsId = WindowId("^Tools Panel$")).empty(); }));
  const RECT tools = Geometry(toolsId);
  EXPECT_LT(PictureShare(tools), 0.5) << "the tool bar lies above the picture";
  Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Bar.ini", "BTN_ZoomOut"), TopLeft(tools))));
  const RECT beside{m_main.right + 8, 0, kScreenWidth, kScreenHeight};
  EXPECT_TRUE(WaitUntil([&] { return PictureInTheWell() && PictureShare(beside) < 0.05; }))
      << PictureShare(m_well) << " " << PictureShare(beside);
}

TEST_F(DesktopTest, MinimiseTakesThePictureAlongAndARestoreByTheWindowManagerBringsAWorkingWindow) {
  const RECT screen{0, 0, kScreenWidth, kScreenHeight};

  ClickMainButton("BTN_Minimize");
  EXPECT_TRUE(WaitUntil([&] { return Iconic(m_mainId); }));
  EXPECT_TRUE(WaitUntil([&] { return PictureShare(screen) < 0.01; })) << "the picture stayed on the desktop";

  // Restored as a task bar does it: the window manager is asked to activate the window.
  ASSERT_EQ(std::system(("xdotool windowactivate " + m_mainId).c_str()), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Iconic(m_mainId) && PictureInTheWell(); })) << PictureShare(m_well);
  SaveReview("restored");

  ClickMainButton("BTN_Device");
  EXPECT_TRUE(WaitUntil([&] { return !WindowId("^Device Panel$").empty(); })) << "the click after the restore was lost";
}

class BareXServerTest : public DesktopTest {
 protected:
  bool WithWindowManager() const override { return false; }
};

TEST_F(BareXServerTest, AMinimisedWindowStaysShownAndTakesClicks) {
  ClickMainButton("BTN_Minimize");
  ClickMainButton("BTN_Device");
  EXPECT_TRUE(WaitUntil([&] { return !WindowId("^Device Panel$").empty(); })) << "the shown window ignored the click";
}

// A window shown after the given stacking, the top-most of them, or "".
std::string NewWindow(const std::vector<std::string>& before, const std::vector<std::string>& now) {
  std::string found;
  for (const std::string& id : now)
    if (std::find(before.begin(), before.end(), id) == before.end()) found = id;
  return found;
}

bool Gone(const std::string& id) {
  const std::vector<std::string> order = DesktopTest::Stacking();
  return std::find(order.begin(), order.end(), id) == order.end();
}

TEST_F(DesktopTest, TheFolderPickerLiesAboveItsPanelAndItsMessageBoxAboveIt) {
  ClickMainButton("BTN_Alarm");
  std::string panelId;
  ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Alarm Panel$")).empty(); }));
  const RECT panel = Geometry(panelId);
  std::vector<std::string> before = Stacking();
  const Screen withPanel = Shot();
  Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Alarm.ini", "BTN_BrowseClip"), TopLeft(panel))));
  std::string pickerId;
  ASSERT_TRUE(WaitUntil([&] { return !(pickerId = NewWindow(before, Stacking())).empty(); }));
  EXPECT_EQ(Owner(pickerId), panelId);
  EXPECT_EQ(Owner(panelId), m_mainId);
  EXPECT_TRUE(WaitUntil([&] { return Above(pickerId, panelId) && Above(panelId, m_mainId); }));
  EXPECT_TRUE(WaitForChange(withPanel, Geometry(pickerId))) << "the picker never showed over the panel";
  SaveReview("folder-picker");

  // A folder that does not exist, typed after the one shown: the picker asks in a box.
  ASSERT_TRUE(WaitUntil([&] { return CommandOutput("xdotool getactivewindow").find(pickerId) == 0; }));
  before = Stacking();
  ASSERT_EQ(std::system("xdotool type missing && xdotool key Return"), 0);
  std::string boxId;
  ASSERT_TRUE(WaitUntil([&] { return !(boxId = NewWindow(before, Stacking())).empty(); }));
  EXPECT_EQ(Owner(boxId), pickerId);
  EXPECT_TRUE(WaitUntil([&] { return Above(boxId, pickerId); }));
  SaveReview("message-box");

  // Escape answers the box, and then closes the picker.
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_TRUE(WaitUntil([&] { return Gone(boxId); }));
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_TRUE(WaitUntil([&] { return Gone(pickerId); }));
}

}  // namespace
