// The default skin set that the build draws: every window opens from its skin without a
// message, at its size, with every button name the program's windows use, clear looks
// for each button state, labels that fit, and the places of the picture and of the
// standard controls left free. A picture of each window goes to the build tree.
#include "skin/skin_controls.h"

#include "skin_test_dialog.h"
#include "test_images.h"

#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A standard control of a panel's dialog template, in dialog units.
struct TemplateControl {
  // Left, top, width and height in dialog units; Pixels turns them into client pixels with the
  // skin's template font size.
  int x, y, cx, cy;
};

// One test parameter per window skin; the test name is taken from file.
struct DefaultSkin {
  const char* file;
  SIZE size;
  std::vector<const char*> buttons;  // every name the window's code uses
  WORD templatePoints;               // the template's font size, for the controls below
  std::vector<TemplateControl> controls;
  RECT picture;  // where the video or the remote picture goes; empty when none
};

// Area buttons used by both main windows, appended to their lists with Join.
const std::vector<const char*> kAreas{"BTN_Full",  "BTN_Clear", "BTN_Area1", "BTN_Area2",
                                      "BTN_Area3", "BTN_Area4", "BTN_Area5"};

// Takes a by value, appends b and returns the combined copy, so kAreas itself is never changed.
std::vector<const char*> Join(std::vector<const char*> a, const std::vector<const char*>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const DefaultSkin kSkins[] = {
    {"Main",
     {694, 610},
     Join({"BTN_WebSite", "BTN_Device", "BTN_Mail", "BTN_Alarm", "BTN_Sensitive", "BTN_Connect", "BTN_Record",
           "BTN_Detect", "BTN_Close", "BTN_Maximize", "BTN_Minimize"},
          kAreas),
     10,
     {},
     {27, 40, 27 + 640, 40 + 480}},
    {"Client",
     {460, 444},
     Join({"BTN_Close", "BTN_Minimize", "BTN_Connect", "BTN_FullScreen", "BTN_WebSite", "BTN_Detect"}, kAreas),
     10,
     {},
     {17, 38, 17 + 426, 38 + 320}},
    {"Device",
     {351, 378},
     {"BTN_Apply", "BTN_Cancel"},
     8,
     {{38, 66, 115, 12}, {38, 98, 115, 12}, {38, 130, 115, 12}},
     {}},
    {"Alarm",
     {352, 518},
     {"BTN_PlayAudio", "BTN_BrowseAudio", "BTN_CaptureClip", "BTN_BrowseClip", "BTN_Mail", "BTN_Quota", "BTN_AttachX1",
      "BTN_AttachX3", "BTN_AttachX5", "BTN_IntervalX1", "BTN_IntervalX3", "BTN_IntervalX5", "BTN_Apply", "BTN_Cancel"},
     10,
     {{70, 69, 84, 10}, {70, 104, 84, 10}, {106, 137, 30, 10}},
     {}},
    {"Sensitive", {351, 378}, {"BTN_High", "BTN_Medium", "BTN_Low", "BTN_Apply", "BTN_Cancel"}, 10, {}, {}},
    {"Mail",
     {365, 606},
     {"BTN_Attached", "BTN_TrySend", "BTN_Apply", "BTN_Cancel"},
     10,
     {{78, 50, 81, 10},
      {78, 70, 81, 10},
      {78, 90, 81, 10},
      {78, 109, 81, 10},
      {78, 128, 81, 10},
      {78, 148, 81, 10},
      {78, 167, 64, 10},
      {19, 213, 143, 53}},
     {}},
    {"Connect",
     {352, 448},
     {"BTN_Apply", "BTN_Cancel", "BTN_Connect", "BTN_Disconnect"},
     10,
     {{70, 50, 81, 10}, {70, 70, 81, 10}, {70, 90, 81, 10}, {70, 109, 81, 12}},
     {}},
    {"Bar",
     {134, 60},
     {"BTN_Zone1", "BTN_Zone2", "BTN_Zone3", "BTN_Zone4", "BTN_Zone5", "BTN_FullZone", "BTN_ClearZone",
      "BTN_StartDetect", "BTN_ZoomOut", "BTN_Property", "BTN_Cancel"},
     10,
     {},
     {}},
    {"Rec", {56, 25}, {}, 10, {}, {}},
};

// Scales with the base units of a System font at the given size: x and width by base.cx / 4, y and
// height by base.cy / 8. With base units of 8 by 16, say, {38, 66, 115, 12} becomes left 76, top
// 132, right 306, bottom 156.
CRect Pixels(const TemplateControl& c, WORD points) {
  DialogTemplate t;
  t.fontFace = "System";
  t.pointSize = points;
  const SIZE base = GetDialogBaseUnits(t);
  const int x = MulDiv(c.x, base.cx, 4), y = MulDiv(c.y, base.cy, 8);
  return CRect(x, y, x + MulDiv(c.cx, base.cx, 4), y + MulDiv(c.cy, base.cy, 8));
}

// Converts the control's screen rectangle into its parent's client coordinates, the frame of the
// template places, the picture and the Main bitmap.
CRect ClientRect(CWnd* control) {
  CRect rc;
  control->GetWindowRect(&rc);
  control->GetParent()->ScreenToClient(&rc);
  return rc;
}

// IntersectRect reports nonzero only for a non-empty intersection, and right and bottom are
// exclusive, so rectangles that merely touch at an edge do not overlap.
bool Overlap(const CRect& a, const CRect& b) {
  RECT common;
  return IntersectRect(&common, &a, &b) != FALSE;
}

// Sum of the absolute channel differences, from 0 to 765: RGB(10, 20, 30) against RGB(13, 20, 25)
// gives 3 + 0 + 5 = 8.
int Distance(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
         std::abs(GetBValue(a) - GetBValue(b));
}

class DefaultSkins : public ::testing::TestWithParam<DefaultSkin> {
 protected:
  // The dialog template is registered once for the whole suite, before any SetUp creates a window
  // from it.
  static void SetUpTestSuite() { TestSkinDialog::RegisterTemplate(); }
  // The windows make the working folder current and name their skins relative to it.
  void SetUp() override {
    // The current folder is saved so TearDown can restore it; an ASSERT failure here ends SetUp
    // and the test body is skipped.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    m_previous = cwd;
    ASSERT_EQ(chdir(QL_ASSETS_DIR), 0);
    dialog = std::make_unique<TestSkinDialog>(std::string("Skins\\") + GetParam().file + ".ini");
    ASSERT_TRUE(dialog->Create(TestSkinDialog::kTemplate));
    // Only the position changes; the skin's size stays. Pumping afterwards lets queued messages
    // run before the tests read the window.
    dialog->SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpWaitingMessages();
  }
  void TearDown() override {
    // dialog stays null when SetUp failed before creating it, so it is checked first.
    if (dialog) dialog->DestroyWindow();
    PumpWaitingMessages();
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
  }
  CSkinButton* Find(const char* name) const {
    for (int i = 0; i < dialog->m_arrButtons.GetSize(); ++i)
      if (dialog->m_arrButtons[i]->m_strName == name) return dialog->m_arrButtons[i];
    return nullptr;
  }
  // One folder per QT_QPA_PLATFORM value, or "default" without one. mkdir fails once the folder
  // exists and its result is not checked, so later saves still go into the same folder.
  void Save(const std::string& what) const {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string folder = std::string(QL_REVIEW_DIR) + "/default_skins_" + (platform ? platform : "default");
    mkdir(folder.c_str(), 0755);
    HBITMAP picture = GrabWindow(dialog->m_hWnd);
    EXPECT_TRUE(SaveBitmapAsPng(picture, (folder + "/" + GetParam().file + what + ".png").c_str()));
    DeleteObject(picture);
  }

  MessageBoxRecorder boxes;  // before the dialog, so that it sees the skin load
  std::unique_ptr<TestSkinDialog> dialog;

 private:
  std::string m_previous;
};

// The first recorded message box text is shown on failure. A window region must be set, each of
// the four state bitmaps must be loaded, and the window must not be a child.
TEST_P(DefaultSkins, OpenWithoutAnyMessageAtTheirSizeAndShape) {
  EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
  CRect window;
  dialog->GetWindowRect(&window);
  EXPECT_EQ(window.Size(), CSize(GetParam().size));
  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn returns ERROR when the window has no region, so this checks that the skin gave it
  // a shape.
  EXPECT_NE(GetWindowRgn(dialog->m_hWnd, region), ERROR);
  EXPECT_NE(dialog->m_bmpMain.GetSafeHandle(), nullptr);
  EXPECT_NE(dialog->m_bmpOver.GetSafeHandle(), nullptr);
  EXPECT_NE(dialog->m_bmpDown.GetSafeHandle(), nullptr);
  EXPECT_NE(dialog->m_bmpDisabled.GetSafeHandle(), nullptr);
  EXPECT_FALSE(dialog->m_bChild) << "every window moves by its background";
}

// Each name listed for the skin must match exactly one button, though extra buttons are allowed.
// Each pair of buttons is compared once, j running past i.
TEST_P(DefaultSkins, HoldEveryButtonTheWindowUsesOnceInsideTheWindow) {
  for (const char* name : GetParam().buttons) {
    int count = 0;
    for (int i = 0; i < dialog->m_arrButtons.GetSize(); ++i)
      count += dialog->m_arrButtons[i]->m_strName == name ? 1 : 0;
    EXPECT_EQ(count, 1) << name;
  }
  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  GetWindowRgn(dialog->m_hWnd, region);
  for (int i = 0; i < dialog->m_arrButtons.GetSize(); ++i) {
    const CRect rc = ClientRect(dialog->m_arrButtons[i]);
    SCOPED_TRACE(static_cast<LPCSTR>(dialog->m_arrButtons[i]->m_strName));
    // right - 1 and bottom - 1 are the last pixels inside the button, since right and bottom are
    // exclusive.
    EXPECT_TRUE(region.PtInRegion(rc.left, rc.top) && region.PtInRegion(rc.right - 1, rc.bottom - 1));
    for (int j = i + 1; j < dialog->m_arrButtons.GetSize(); ++j) {
      EXPECT_FALSE(Overlap(rc, ClientRect(dialog->m_arrButtons[j])))
          << "overlaps " << static_cast<LPCSTR>(dialog->m_arrButtons[j]->m_strName);
    }
  }
}

// Every skin button and label is checked against every template control, converted to pixels, and
// against the picture.
TEST_P(DefaultSkins, LeaveThePictureAndTheStandardControlsFree) {
  std::vector<CRect> places;
  for (const TemplateControl& c : GetParam().controls) places.push_back(Pixels(c, GetParam().templatePoints));
  // An empty RECT has right 0, so windows without a picture add no place.
  if (GetParam().picture.right > 0) places.emplace_back(GetParam().picture);
  std::vector<CWnd*> controls;
  for (int i = 0; i < dialog->m_arrButtons.GetSize(); ++i) controls.push_back(dialog->m_arrButtons[i]);
  for (int i = 0; i < dialog->m_arrTexts.GetSize(); ++i) controls.push_back(dialog->m_arrTexts[i]);
  for (const CRect& place : places) {
    for (CWnd* control : controls) {
      EXPECT_FALSE(Overlap(place, ClientRect(control)))
          << "a skin control over the place at " << place.left << "," << place.top;
    }
  }
}

// In a settings panel a button stands on one even ground with room around it: a few
// pixels about it show a single colour of the background, never the edge of a card or
// of a well it touches. (The main windows and the tool bar set theirs into the frame.)
TEST_P(DefaultSkins, SitEachPanelButtonWithRoomAroundItOnOneGround) {
  const std::string file = GetParam().file;
  if (file == "Main" || file == "Client" || file == "Bar") return;
  // The ring checked is 3 pixels wide around the button; its colour at the ring's top-left corner
  // is taken as the ground.
  constexpr int kRoom = 3;
  PixelReader main(dialog->m_bmpMain);
  for (int i = 0; i < dialog->m_arrButtons.GetSize(); ++i) {
    const CRect rc = ClientRect(dialog->m_arrButtons[i]);
    SCOPED_TRACE(static_cast<LPCSTR>(dialog->m_arrButtons[i]->m_strName));
    const COLORREF ground = main(rc.left - kRoom, rc.top - kRoom);
    int worst = 0;
    CPoint where;
    for (int y = rc.top - kRoom; y < rc.bottom + kRoom; ++y) {
      for (int x = rc.left - kRoom; x < rc.right + kRoom; ++x) {
        // Pixels of the button itself are skipped, so only the ring counts.
        if (rc.PtInRect(CPoint(x, y))) continue;
        const int distance = Distance(main(x, y), ground);
        if (distance > worst) {
          worst = distance;
          where = CPoint(x, y);
        }
      }
    }
    // At most 12 summed channel steps from the ground, about 4 per channel; the farthest pixel is
    // reported.
    EXPECT_LE(worst, 12) << "at " << where.x << "," << where.y;
  }
}

// Every state image must differ from Normal, and Over from Down, by more than 90 summed steps at
// some pixel. No label may scroll, which means every label's text fits its width.
TEST_P(DefaultSkins, ShowEachButtonStateClearlyAndEveryLabelWhole) {
  for (int i = 0; i < dialog->m_arrButtons.GetSize(); ++i) {
    CSkinButton* button = dialog->m_arrButtons[i];
    SCOPED_TRACE(static_cast<LPCSTR>(button->m_strName));
    const CRect rc = ClientRect(button);
    // The looks differ clearly somewhere.
    auto differs = [&](CBitmap& a, CBitmap& b) {
      PixelReader ra(a), rb(b);
      int most = 0;
      for (int y = 0; y < rc.Height(); ++y)
        for (int x = 0; x < rc.Width(); ++x) most = std::max(most, Distance(ra(x, y), rb(x, y)));
      return most;
    };
    EXPECT_GT(differs(button->m_imgNormal, button->m_imgOver), 90);
    EXPECT_GT(differs(button->m_imgNormal, button->m_imgDown), 90);
    EXPECT_GT(differs(button->m_imgNormal, button->m_imgDisabled), 90);
    EXPECT_GT(differs(button->m_imgOver, button->m_imgDown), 90);
  }
  for (int i = 0; i < dialog->m_arrTexts.GetSize(); ++i) {
    EXPECT_FALSE(dialog->m_arrTexts[i]->m_bScrolling) << static_cast<LPCSTR>(dialog->m_arrTexts[i]->m_strText);
  }
}

// Saves the normal look, then checked, disabled and hover, undoing each change before the next;
// windows without buttons get only the first picture.
TEST_P(DefaultSkins, Screenshots) {
  Save("");
  if (dialog->m_arrButtons.GetSize() == 0) return;
  dialog->SetAllButtonsCheck(TRUE);
  Save("_checked");
  dialog->SetAllButtonsCheck(FALSE);
  dialog->EnableAllButtons(FALSE);
  Save("_disabled");
  dialog->EnableAllButtons(TRUE);
  // The mouse over the first button.
  CRect rc;
  dialog->m_arrButtons[0]->GetWindowRect(&rc);
  // GetWindowRect gives screen coordinates, which is what the simulated move expects.
  SimulateMouseMove(rc.CenterPoint());
  EXPECT_TRUE(dialog->m_arrButtons[0]->m_bMouseOver);
  Save("_hover");
  // A hovered button holds the mouse capture, so it is released before TearDown destroys the
  // window.
  ReleaseCapture();
}

// Names each instance after its file, so a failure reads as, say,
// Windows/DefaultSkins.Screenshots/Main.
INSTANTIATE_TEST_SUITE_P(Windows, DefaultSkins, ::testing::ValuesIn(kSkins),
                         [](const ::testing::TestParamInfo<DefaultSkin>& info) {
                           return std::string(info.param.file);
                         });

}  // namespace
