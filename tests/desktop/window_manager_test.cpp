// quorbel-live as a user meets it on a desktop: a real X server, a real window manager
// (openbox), clicks through the X server and the screen read back. The live picture
// lies in the main window's well and stays there through clicks, full screen, minimise
// and restore; panels and the folder picker lie above their owners. Without a window
// manager a minimise request leaves the window shown, and it still takes clicks.
#include "desktop_fixture.h"

namespace {

using namespace desktop;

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
  // raises the main window, which waits on the panel: the panel stays above it and has
  // the keys.
  ClickMainButton("BTN_Record");
  Settle();
  EXPECT_TRUE(WaitUntil([&] { return CommandOutput("xdotool getactivewindow") == panelId + "\n"; }));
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

TEST_F(BareXServerTest, AMinimisedWindowStaysShownAndTakesClicks) {
  ClickMainButton("BTN_Minimize");
  ClickMainButton("BTN_Device");
  EXPECT_TRUE(WaitUntil([&] { return !WindowId("^Device Panel$").empty(); })) << "the shown window ignored the click";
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
