// The video preview window: mouse commands to its owner, each read by the owner with
// the point it was posted with, full-screen double-clicks, placement over the owner,
// and repainting through the owner when exposed.
#include "preview_wnd.h"

#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the preview window under a dialog owner that logs every WM_PANELCMD it handles, together
// with the preview's m_ptMouse at that moment, so a test can see which point each command was
// paired with. Before each test the fixture creates the owner at (100, 50), parents the preview to
// it, sizes it 640 by 480, places it with RepositionToParent, shows it and pumps messages.
// Simulated mouse input goes in as screen points from OnScreen. Commands appear in the log only
// after PumpWaitingMessages, because the preview posts them. TearDown destroys the preview before
// its owner.
constexpr UINT kOwnerTemplate = 5127;

struct Command {
  WPARAM source;
  LPARAM action;
  POINT mouse;  // the preview's m_ptMouse while the owner handles the command
};

// POINT has no operator==, so the fields are compared one by one; EXPECT_EQ on whole command
// vectors needs this.
bool operator==(const Command& a, const Command& b) {
  return a.source == b.source && a.action == b.action && a.mouse.x == b.mouse.x && a.mouse.y == b.mouse.y;
}

// Lets gtest print a mismatched command readably, with source and action in hex and the point in
// decimal.
std::ostream& operator<<(std::ostream& out, const Command& c) {
  return out << "(" << std::hex << c.source << ", " << c.action << std::dec << ", " << c.mouse.x << "," << c.mouse.y
             << ")";
}

// Stands in for the main window: it records each panel command as it handles it.
class Owner : public CDialog {
 public:
  // Create needs the template registered in SetUpTestSuite before it is called.
  Owner() : CDialog(kOwnerTemplate, nullptr) {}
  LRESULT OnPanelCommand(WPARAM wParam, LPARAM lParam) {
    // The point is read when the owner handles the message, not when it was posted; (-1, -1) marks
    // a command that arrived while no preview was attached.
    commands.push_back(Command{wParam, lParam, preview ? preview->m_ptMouse : POINT{-1, -1}});
    return 0;
  }
  CPreviewWnd* preview = nullptr;
  std::vector<Command> commands;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Owner, CDialog)
ON_MESSAGE(WM_PANELCMD, OnPanelCommand)
END_MESSAGE_MAP()

class Preview : public ::testing::Test {
 protected:
  // Registered once for the whole suite as a visible popup, so the owner has a screen position for
  // the preview to follow.
  static void SetUpTestSuite() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    RegisterDialogTemplate(kOwnerTemplate, t);
  }
  void SetUp() override {
    ASSERT_TRUE(owner.Create(kOwnerTemplate));
    // Every placement expectation builds on this corner: (100, 50) plus the offsets (27, 40) gives
    // (127, 90).
    owner.SetWindowPos(nullptr, 100, 50, 700, 600, SWP_NOZORDER);
    // Set before the preview is created, so any command posted during creation is already paired
    // with a point.
    owner.preview = &preview;
    ASSERT_TRUE(preview.Create(IDD_PREVIEW, &owner));
    preview.SetWindowPos(nullptr, 0, 0, 640, 480, SWP_NOZORDER);
    // Moves the preview to the owner's position plus its offsets and keeps the 640 by 480 size
    // just set.
    preview.RepositionToParent();
    preview.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
  }
  void TearDown() override {
    // A test that stops in the middle of a press may leave capture behind. The preview is
    // destroyed before the owner it belongs to.
    ReleaseCapture();
    preview.DestroyWindow();
    owner.DestroyWindow();
    PumpWaitingMessages();
  }
  // Converts a client point of the preview to the screen point the Simulate calls take.
  POINT OnScreen(int x, int y) const {
    CPoint p(x, y);
    preview.ClientToScreen(&p);
    return p;
  }
  // Puts the window into full-screen state by hand: 800 by 600 at zero offsets, so reported points
  // equal client points.
  void EnterFullScreen() {
    preview.m_nWidth = 800;
    preview.m_nHeight = 600;
    preview.m_nOffsetX = preview.m_nOffsetY = 0;
    preview.SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
    preview.m_bFullScreen = 1;
  }

  Owner owner;
  CPreviewWnd preview;
};

// A window that was never created already holds the defaults; the offsets 27 and 40 are what later
// tests add to client points.
TEST_F(Preview, StartsWithItsOffsetsAndSize) {
  CPreviewWnd fresh;
  EXPECT_EQ(fresh.m_nOffsetX, 27);
  EXPECT_EQ(fresh.m_nOffsetY, 40);
  EXPECT_EQ(fresh.m_nWidth, 640);
  EXPECT_EQ(fresh.m_nHeight, 480);
  EXPECT_EQ(fresh.m_bFullScreen, 0);
  EXPECT_EQ(fresh.m_ptMouse.x, 0);
  EXPECT_EQ(fresh.m_ptMouse.y, 0);
  const DialogTemplate* t = FindDialogTemplate(IDD_PREVIEW);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->style & WS_CAPTION, 0u);
  EXPECT_TRUE(t->items.empty());
  EXPECT_TRUE(preview.IsWindowEnabled());
}

// Client (0, 0) plus the offsets (27, 40) gives (27, 40) for the move, the press and the release
// alike.
TEST_F(Preview, AClickIsReportedWithItsPointInTheOwnersCoordinates) {
  SimulateMouseMove(OnScreen(0, 0));
  SimulateMouseDown(OnScreen(0, 0));
  SimulateMouseUp(OnScreen(0, 0));
  PumpWaitingMessages();
  const std::vector<Command> expected{{PANEL_VIEW, ACT_MOUSEMOVE, {27, 40}},
                                      {PANEL_VIEW, ACT_MOUSEDOWN, {27, 40}},
                                      {PANEL_VIEW, ACT_MOUSEUP, {27, 40}}};
  EXPECT_EQ(owner.commands, expected);
  EXPECT_EQ(preview.m_ptMouse.x, 27);
  EXPECT_EQ(preview.m_ptMouse.y, 40);
}

// With both offsets at zero, client (0, 0) is reported as (0, 0); entry 1 is the press that
// follows the move.
TEST_F(Preview, InFullScreenThePointIsTheClientPoint) {
  EnterFullScreen();
  SimulateMouseMove(OnScreen(0, 0));
  SimulateMouseDown(OnScreen(0, 0));
  PumpWaitingMessages();
  ASSERT_EQ(owner.commands.size(), 2u);
  EXPECT_EQ(owner.commands[1], (Command{PANEL_VIEW, ACT_MOUSEDOWN, {0, 0}}));
  // Releases the press so the test does not end with the button held.
  SimulateMouseUp(OnScreen(0, 0));
}

// The owner handles the commands later than they happen: each one still sees the point
// of its own event, never a later one.
TEST_F(Preview, EachCommandCarriesThePointOfItsOwnEvent) {
  // Traced: client (10, 10) becomes (37, 50); move i at (10 + 20i, 10 + 10i) becomes (37 + 20i, 50
  // + 10i); the release at (110, 60) becomes (137, 100).
  SimulateMouseMove(OnScreen(10, 10));
  SimulateMouseDown(OnScreen(10, 10));
  for (int i = 1; i <= 5; ++i) SimulateMouseMove(OnScreen(10 + 20 * i, 10 + 10 * i));
  SimulateMouseUp(OnScreen(110, 60));
  // An empty log here shows the commands are only queued; after the pump each entry must still
  // carry its own point, not the last one.
  EXPECT_TRUE(owner.commands.empty()) << "posted, not sent";
  PumpWaitingMessages();
  std::vector<Command> expected{{PANEL_VIEW, ACT_MOUSEMOVE, {37, 50}}, {PANEL_VIEW, ACT_MOUSEDOWN, {37, 50}}};
  for (int i = 1; i <= 5; ++i) expected.push_back({PANEL_VIEW, ACT_MOUSEMOVE, {37 + 20 * i, 50 + 10 * i}});
  expected.push_back({PANEL_VIEW, ACT_MOUSEUP, {137, 100}});
  EXPECT_EQ(owner.commands, expected);
}

// One case per button and mode: fullScreen selects EnterFullScreen, right selects the button,
// postsCancel says whether exactly one ACT_CANCEL is expected.
struct DoubleClickCase {
  const char* name;
  BYTE fullScreen;
  bool right;
  bool postsCancel;
};

class PreviewDoubleClick : public Preview, public ::testing::WithParamInterface<DoubleClickCase> {};

// Only a right double-click in full-screen is expected to post ACT_CANCEL; a right one in a window
// and a left one in full-screen post none.
TEST_P(PreviewDoubleClick, OpensTheToolsOnlyInFullScreen) {
  if (GetParam().fullScreen) EnterFullScreen();
  SimulateMouseMove(OnScreen(50, 50));
  PumpWaitingMessages();
  // Drops the command of the first move so that only what the double-click and release post is
  // counted.
  owner.commands.clear();
  SimulateMouseDoubleClick(OnScreen(50, 50), GetParam().right);
  SimulateMouseUp(OnScreen(50, 50), GetParam().right);
  PumpWaitingMessages();
  int cancels = 0;
  // Counts only the cancels, so the other commands the double-click and release post do not affect
  // the result.
  for (const Command& c : owner.commands) cancels += c.action == ACT_CANCEL ? 1 : 0;
  EXPECT_EQ(cancels, GetParam().postsCancel ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PreviewDoubleClick,
                         ::testing::Values(DoubleClickCase{"right_full_screen", 1, true, true},
                                           DoubleClickCase{"right_windowed", 0, true, false},
                                           DoubleClickCase{"left_full_screen", 1, false, false}),
                         [](const ::testing::TestParamInfo<DoubleClickCase>& info) {
                           // The case name becomes the test-name suffix, so it must stay a valid
                           // identifier.
                           return std::string(info.param.name);
                         });

// While the window is disabled, none of the three mouse events may reach the owner as a command.
TEST_F(Preview, ADisabledPreviewPostsNothing) {
  preview.EnableWindow(FALSE);
  SimulateMouseMove(OnScreen(5, 5));
  SimulateMouseDown(OnScreen(5, 5));
  SimulateMouseUp(OnScreen(5, 5));
  PumpWaitingMessages();
  EXPECT_TRUE(owner.commands.empty());
}

// Traced: owner (100, 50) plus offsets (27, 40) gives (127, 90), and 640 by 480 gives (767, 570);
// after the owner moves to (130, 70), the same sums give (157, 110) to (797, 590).
TEST_F(Preview, FollowsItsOwnerAtTheOffsets) {
  CRect rc;
  preview.GetWindowRect(&rc);
  EXPECT_EQ(rc, CRect(127, 90, 767, 570));
  EXPECT_EQ(preview.m_nLeft, 127);
  EXPECT_EQ(preview.m_nTop, 90);
  // The owner is made active first, so the last check shows that placing the preview does not take
  // activation.
  SetActiveWindow(owner.m_hWnd);
  owner.SetWindowPos(nullptr, 130, 70, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  preview.RepositionToParent();
  preview.GetWindowRect(&rc);
  EXPECT_EQ(rc, CRect(157, 110, 797, 590));
  EXPECT_EQ(GetActiveWindow(), owner.m_hWnd) << "placing does not activate it";
}

// These are the keys that would end an ordinary dialog; the preview must still exist and stay
// visible afterwards.
TEST_F(Preview, EnterAndEscapeDoNotCloseIt) {
  preview.SetFocus();
  SimulateKey(VK_RETURN);
  SimulateKey(VK_ESCAPE);
  PumpWaitingMessages();
  EXPECT_TRUE(IsWindow(preview.m_hWnd));
  EXPECT_TRUE(preview.IsWindowVisible());
}

// The owner answers with the renderer's repaint of the last frame; here it paints a
// colour into the context it is given.
TEST_F(Preview, AnExposedPreviewAsksItsOwnerToRepaint) {
  // Records each window it is asked to repaint for, then fills the whole 640 by 480 client area
  // red.
  std::vector<HWND> asked;
  preview.SetRepaintHandler([&asked](HWND hwnd, HDC hdc) {
    asked.push_back(hwnd);
    RECT all{0, 0, 640, 480};
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    FillRect(hdc, &all, red);
    DeleteObject(red);
  });
  // Erasing and invalidating makes the pump deliver a paint, which the preview passes to the
  // handler.
  preview.Invalidate(TRUE);
  PumpWaitingMessages();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), preview.m_hWnd);
  // Samples the centre pixel of the captured window; it is red only if the handler's fill reached
  // the window.
  HBITMAP picture = GrabWindow(preview.m_hWnd);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  EXPECT_EQ(GetPixel(dc, 320, 240), RGB(200, 0, 0));
  // Puts the DC's original bitmap back before the DC and the capture are freed.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
}

}  // namespace
