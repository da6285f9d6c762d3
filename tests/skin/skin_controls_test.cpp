// The skinned controls on a generated skin: state images, hover, clicks and slider
// events reported to the dialog by index, the marquee and the progress bar. One PNG
// of each control in each state is written to the build tree for review.
#include "skin/skin_controls.h"
#include "skin/skin_dialog.h"
#include "skin/skin_image.h"

#include "test_images.h"

#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

namespace {

// Template id registered once in SetUpTestSuite as a visible popup; the dialog is created from it
// in SetUp.
constexpr UINT kTemplate = 4104;
// Main image colour; its state images are flat kOver, kDown and kDisabled, so a pixel's colour
// tells which image is shown.
constexpr COLORREF kMain = RGB(128, 128, 128);
// Painted into the Main image only inside kSliderRect, so a slider's background can be told apart
// from the dialog's.
constexpr COLORREF kSliderBack = RGB(180, 180, 40);
constexpr COLORREF kOver = RGB(0, 200, 0);
constexpr COLORREF kDown = RGB(200, 0, 0);
constexpr COLORREF kDisabled = RGB(60, 60, 60);
// Key colour of the thumb bitmaps, on their top two rows and left two columns; where it is, the
// slider background must show through.
constexpr COLORREF kThumbKey = RGB(255, 0, 255);
constexpr COLORREF kThumb = RGB(0, 0, 200);
constexpr COLORREF kThumbPressed = RGB(0, 200, 200);

// Client coordinates, which are also pixel positions in the state images, since each control shows
// the same rectangle of those images.
const CRect kButtonRect(10, 10, 50, 40);
const CRect kToggleRect(60, 10, 100, 40);
const CRect kTextRect(10, 50, 110, 70);
// 101 pixels wide and 10 high; the progress cases count their fill pixels against these sizes.
const CRect kProgressRect(120, 50, 221, 60);
const CRect kSliderRect(10, 80, 210, 100);
constexpr POINT kOrigin{300, 200};  // the dialog's place on the screen

// Screen point of a position inside a control: screen(kButtonRect, 20, 15) is 300 + 10 + 20, 200 +
// 10 + 15, that is (330, 225).
POINT screen(const CRect& control, int x, int y) {
  return POINT{kOrigin.x + control.left + x, kOrigin.y + control.top + y};
}

// Writes name.png into QL_REVIEW_DIR from a grab of the whole window, then deletes the grabbed
// bitmap.
void saveForReview(HWND window, const std::string& name) {
  HBITMAP picture = GrabWindow(window);
  SaveBitmapAsPng(picture, (std::string(QL_REVIEW_DIR) + "/" + name + ".png").c_str());
  DeleteObject(picture);
}

// A skinned dialog that records what its controls report, built as the skin
// readers build one.
class TestDialog : public CSkinDialog {
 public:
  TestDialog() : CSkinDialog(kTemplate, nullptr) {}

  // Each vector records the arguments of one kind of report, in arrival order, for the tests to
  // compare.
  std::vector<int> buttonIndexes;
  std::vector<CString> buttonNames;
  std::vector<std::tuple<int, int, int>> sliderEvents;
  std::vector<int> textIndexes;
  std::vector<std::tuple<CString, int, int>> moves;

  // The base handler still runs; the click test expects names in buttonNames alongside the indexes
  // recorded here.
  void OnSkinButtonIndex(int nIndex) override {
    buttonIndexes.push_back(nIndex);
    CSkinDialog::OnSkinButtonIndex(nIndex);
  }
  void OnSkinButton(CString strName) override { buttonNames.push_back(strName); }
  void OnSkinSliderIndex(int nIndex, int nCode, int nPos) override { sliderEvents.emplace_back(nIndex, nCode, nPos); }
  void OnSkinTextIndex(int nIndex) override { textIndexes.push_back(nIndex); }
  void OnSkinMouseMove(CString strName, int x, int y) override { moves.emplace_back(strName, x, y); }

  // Each state shows the part of the full 240 by 120 image under rect. m_nIndex is the button's
  // place in m_arrButtons, which is what OnSkinButtonIndex reports.
  CSkinButton* AddButton(const char* name, const CRect& rect, const char* tooltip, BOOL toggle) {
    auto* button = new CSkinButton;
    button->Create("", WS_VISIBLE, rect, this, 0);
    button->SetSkin(rect, &m_main, &m_over, &m_down, &m_disabled);
    button->SetTooltipText(tooltip, TRUE);
    button->m_bToggle = toggle;
    button->m_strName = name;
    button->m_nIndex = m_arrButtons.GetSize();
    m_arrButtons.Add(button);
    return button;
  }

  // Yellow centred text drawn over the Main image at rect; m_nIndex is the label's place in
  // m_arrTexts.
  CSkinText* AddText(const char* name, const CRect& rect, const char* text) {
    auto* label = new CSkinText;
    label->Create(text, WS_VISIBLE, rect, this, 0);
    label->SetBackground(rect, &m_main);
    label->SetText(text);
    label->m_crText = RGB(255, 255, 0);
    label->m_bCentre = TRUE;
    label->m_strName = name;
    label->m_nIndex = m_arrTexts.GetSize();
    m_arrTexts.Add(label);
    return label;
  }

  // The thumb images are read from the given paths; TBM_SETPOS with TRUE starts the slider at
  // position 0 and redraws it.
  CSkinSlider* AddSlider(const char* name, const CRect& rect, const std::string& thumb, const std::string& pressed) {
    auto* slider = new CSkinSlider;
    slider->Create(WS_VISIBLE, rect, this, 0);
    slider->SetSkin(rect, &m_main, thumb.c_str(), pressed.c_str());
    slider->SendMessage(TBM_SETPOS, TRUE, 0);
    slider->m_strName = name;
    slider->m_nIndex = m_arrSliders.GetSize();
    m_arrSliders.Add(slider);
    return slider;
  }

  // The filled share is drawn from the Down image and the rest from Main, so a filled pixel reads
  // kDown.
  CSkinProgress* AddProgress(const char* name, const CRect& rect) {
    auto* progress = new CSkinProgress;
    progress->Create("", WS_VISIBLE, rect, this, 0);
    progress->SetSkin(rect, &m_main, &m_down);
    progress->SetTooltipText("progress", TRUE);
    progress->m_strName = name;
    progress->m_nIndex = m_arrProgress.GetSize();
    m_arrProgress.Add(progress);
    return progress;
  }

  // The four images are 240 by 120, the size the window is moved to, so every client pixel has an
  // image pixel.
  BOOL OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    auto screenImage = [](CBitmap* b, COLORREF c) {
      MakeBitmap(b, 240, 120, [c](int x, int y) {
        // Only the Main image gets the slider background; the other images stay flat.
        return (c == kMain && kSliderRect.PtInRect(POINT{x, y})) ? kSliderBack : c;
      });
    };
    screenImage(&m_main, kMain);
    screenImage(&m_over, kOver);
    screenImage(&m_down, kDown);
    screenImage(&m_disabled, kDisabled);
    MoveWindow(kOrigin.x, kOrigin.y, 240, 120);
    return TRUE;
  }

  // The Main image behind the controls, as the skinned dialog paints it.
  void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Without this the grabbed background would not be kMain, which the tests read around the
    // controls.
    BlitBitmap(&dc, m_main, client);
  }

  CBitmap m_main, m_over, m_down, m_disabled;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CSkinDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

class SkinControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    RegisterDialogTemplate(kTemplate, t);
  }
  // Both thumbs are 10 by 20; a pixel with x or y below 2 is the key colour, so (1, 5) is
  // kThumbKey and (5, 10) is the thumb colour.
  void SetUp() override {
    ASSERT_TRUE(dialog.Create(kTemplate));
    WriteBmp(folder.path + "/thumb.bmp", 10, 20, [](int x, int y) { return (x < 2 || y < 2) ? kThumbKey : kThumb; });
    WriteBmp(folder.path + "/pressed.bmp", 10, 20,
             [](int x, int y) { return (x < 2 || y < 2) ? kThumbKey : kThumbPressed; });
  }
  void TearDown() override {
    // Capture is released first, since a hovered control holds it and a test may end with the
    // mouse still over one.
    ReleaseCapture();
    dialog.DestroyWindow();
    PumpWaitingMessages();
  }
  // Grabs the whole window and reads a point relative to the control's corner; a negative x reads
  // the dialog just left of the control.
  COLORREF shownAt(const CRect& control, int x, int y) {
    HBITMAP picture = GrabWindow(dialog.m_hWnd);
    const COLORREF c = PixelReader(picture)(control.left + x, control.top + y);
    DeleteObject(picture);
    return c;
  }
  // Moving first puts the mouse over the control before the press, as a real click would.
  void click(const CRect& control, bool right = false) {
    SimulateMouseMove(screen(control, 5, 5));
    SimulateMouseDown(screen(control, 5, 5), right);
    SimulateMouseUp(screen(control, 5, 5), right);
  }
  TempFolder folder;
  TestDialog dialog;
};

struct StateCase {
  const char* name;
  BOOL toggle;
  BOOL checked;
  bool hover;
  bool press;
  bool disable;
  COLORREF expected;
};

class ButtonState : public SkinControls, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ButtonState, ShowsTheImageOfItsState) {
  const StateCase& c = GetParam();
  CSkinButton* button = dialog.AddButton("BTN_A", kButtonRect, "tip", c.toggle);
  button->SetCheck(c.checked);
  if (c.disable) button->EnableWindow(FALSE);
  if (c.hover || c.press) SimulateMouseMove(screen(kButtonRect, 20, 15));
  if (c.press) SimulateMouseDown(screen(kButtonRect, 20, 15));
  EXPECT_EQ(shownAt(kButtonRect, 20, 15), c.expected);
  EXPECT_EQ(shownAt(kButtonRect, 0, 0), c.expected) << "the whole button";
  EXPECT_EQ(shownAt(kButtonRect, -1, 15), kMain) << "the dialog around it";
  saveForReview(dialog.m_hWnd, std::string("button_") + c.name);
  if (c.press) SimulateMouseUp(screen(kButtonRect, 20, 15));
}

// A plain checked button shows Down but shows Over under the mouse; a toggle held while unchecked
// shows Over, a checked toggle under the mouse shows Down, and disabled wins over checked.
INSTANTIATE_TEST_SUITE_P(
    States, ButtonState,
    ::testing::Values(StateCase{"normal", FALSE, FALSE, false, false, false, kMain},
                      StateCase{"hover", FALSE, FALSE, true, false, false, kOver},
                      StateCase{"pressed", FALSE, FALSE, true, true, false, kDown},
                      StateCase{"checked", FALSE, TRUE, false, false, false, kDown},
                      StateCase{"checked_under_mouse", FALSE, TRUE, true, false, false, kOver},
                      StateCase{"disabled", FALSE, FALSE, false, false, true, kDisabled},
                      StateCase{"toggle_held_unchecked", TRUE, FALSE, true, true, false, kOver},
                      StateCase{"toggle_checked_under_mouse", TRUE, TRUE, true, false, false, kDown},
                      StateCase{"toggle_checked_disabled", TRUE, TRUE, false, false, true, kDisabled}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// A left click on the toggle and a right click on the plain button are both reported; a press
// dragged off and released outside adds nothing, so the lists are {1, 0} and {"BTN_T", "BTN_A"}.
TEST_F(SkinControls, ButtonClicksReachTheDialogByIndexAndName) {
  dialog.AddButton("BTN_A", kButtonRect, "first", FALSE);
  dialog.AddButton("BTN_T", kToggleRect, "second", TRUE);
  click(kToggleRect);
  click(kButtonRect, true);
  // Pressed, moved off and released outside: nothing.
  SimulateMouseMove(screen(kButtonRect, 5, 5));
  SimulateMouseDown(screen(kButtonRect, 5, 5));
  SimulateMouseMove(screen(kButtonRect, 100, 60));
  SimulateMouseUp(screen(kButtonRect, 100, 60));
  EXPECT_EQ(dialog.buttonIndexes, (std::vector<int>{1, 0}));
  EXPECT_EQ(dialog.buttonNames, (std::vector<CString>{"BTN_T", "BTN_A"}));
  EXPECT_FALSE(dialog.m_arrButtons[0]->m_bMouseOver) << "a click leaves the normal look";
}

// A move over the button is reported with button-relative coordinates, lights the button and gives
// it the capture. Leaving releases the capture and brings back the Main look.
TEST_F(SkinControls, HoverReportsTheMoveAndEndsWhenTheMouseLeaves) {
  CSkinButton* button = dialog.AddButton("BTN_A", kButtonRect, "tip", FALSE);
  SimulateMouseMove(screen(kButtonRect, 7, 9));
  ASSERT_FALSE(dialog.moves.empty());
  EXPECT_EQ(dialog.moves.back(), std::make_tuple(CString("BTN_A"), 7, 9));
  EXPECT_TRUE(button->m_bMouseOver);
  EXPECT_EQ(GetCapture(), button->m_hWnd);
  CString tip;
  button->m_wndTooltip.GetText(tip, button, 1);
  EXPECT_EQ(tip, "tip");
  SimulateMouseMove(screen(kButtonRect, 60, 50));  // over the dialog's background
  EXPECT_FALSE(button->m_bMouseOver);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(shownAt(kButtonRect, 5, 5), kMain);
  // Entering with the left button held does not light the button.
  SimulateMouseDown(screen(kButtonRect, 60, 50));
  SimulateMouseMove(screen(kButtonRect, 5, 5));
  SimulateMouseUp(screen(kButtonRect, 5, 5));
  EXPECT_FALSE(button->m_bMouseOver);
}

// The label reports a move with its own coordinates and a click by index, yet m_bMouseOver stays
// false.
TEST_F(SkinControls, ASkinTextReportsMovesAndClicksButNeverLightsUp) {
  CSkinText* label = dialog.AddText("TXT", kTextRect, "Hi");
  SimulateMouseMove(screen(kTextRect, 3, 4));
  EXPECT_EQ(dialog.moves.back(), std::make_tuple(CString("TXT"), 3, 4));
  EXPECT_FALSE(label->m_bMouseOver);
  click(kTextRect);
  EXPECT_EQ(dialog.textIndexes, std::vector<int>{0});
}

TEST_F(SkinControls, SliderDragReportsPositionsThenEndTrack) {
  CSkinSlider* slider =
      dialog.AddSlider("SLD", kSliderRect, folder.path + "\\thumb.bmp", folder.path + "\\pressed.bmp");
  CRect thumb;
  // The thumb rectangle has the size of the thumb bitmap, 10 by 20.
  slider->GetThumbImageRect(&thumb);
  EXPECT_EQ(thumb.Width(), 10);
  EXPECT_EQ(thumb.Height(), 20);
  // The key colour lets the background through; the rest is the thumb.
  EXPECT_EQ(shownAt(kSliderRect, thumb.left, thumb.top), kSliderBack);
  EXPECT_EQ(shownAt(kSliderRect, thumb.left + 5, thumb.top + 10), kThumb);
  saveForReview(dialog.m_hWnd, "slider_normal");

  // Hovering the thumb is only a move report; no slider event comes before a press.
  SimulateMouseMove(screen(kSliderRect, thumb.left + 5, 10));
  ASSERT_FALSE(dialog.moves.empty());
  EXPECT_EQ(std::get<0>(dialog.moves.back()), CString("SLD"));
  EXPECT_TRUE(dialog.sliderEvents.empty());

  SimulateMouseDown(screen(kSliderRect, thumb.left + 5, 10));
  EXPECT_TRUE(slider->m_bPressed);
  EXPECT_EQ(shownAt(kSliderRect, thumb.left + 5, thumb.top + 10), kThumbPressed);
  saveForReview(dialog.m_hWnd, "slider_pressed");
  // Moves at offsets 20, 60 and 100 give three TB_THUMBPOSITION events with rising positions; the
  // release adds TB_ENDTRACK at the last one, four events in all.
  for (int x = 20; x <= 100; x += 40) SimulateMouseMove(screen(kSliderRect, thumb.left + 5 + x, 10));
  SimulateMouseUp(screen(kSliderRect, thumb.left + 105, 10));
  ASSERT_EQ(dialog.sliderEvents.size(), 4u);
  int last = -1;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::get<0>(dialog.sliderEvents[i]), 0);
    EXPECT_EQ(std::get<1>(dialog.sliderEvents[i]), TB_THUMBPOSITION);
    EXPECT_GT(std::get<2>(dialog.sliderEvents[i]), last);
    last = std::get<2>(dialog.sliderEvents[i]);
  }
  EXPECT_EQ(dialog.sliderEvents[3], std::make_tuple(0, static_cast<int>(TB_ENDTRACK), last));
  EXPECT_EQ(slider->GetPos(), last);
  EXPECT_FALSE(slider->m_bPressed);
  EXPECT_FALSE(slider->m_bTracking);

  dialog.sliderEvents.clear();
  // One wheel notch down arrives as a single event whose code is the delta, -120, and whose
  // position is one above the last.
  SimulateMouseWheel(screen(kSliderRect, 50, 10), -120);
  ASSERT_EQ(dialog.sliderEvents.size(), 1u);
  EXPECT_EQ(dialog.sliderEvents[0], std::make_tuple(0, -120, last + 1));
}

TEST_F(SkinControls, ASliderWithoutThumbImagesShowsOnlyItsBackground) {
  // Neither thumb file exists, so no thumb bitmap loads, and every sampled point, every 7 pixels
  // across and 5 down, must show the slider background.
  CSkinSlider* slider = dialog.AddSlider("SLD", kSliderRect, folder.path + "/absent.bmp", folder.path + "/absent.bmp");
  EXPECT_EQ(slider->m_bmpThumb.GetSafeHandle(), nullptr);
  for (int x = 0; x < kSliderRect.Width(); x += 7)
    for (int y = 0; y < kSliderRect.Height(); y += 5)
      ASSERT_EQ(shownAt(kSliderRect, x, y), kSliderBack) << x << "," << y;
}

struct ProgressCase {
  const char* name;
  int percent;
  BOOL vertical;
  POINT filled;  // last pixel of the fill, or (-1, -1) for none
  POINT unfilled;
};

class ProgressFill : public SkinControls, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressFill, FillsItsShareFromTheDownImage) {
  const ProgressCase& c = GetParam();
  CSkinProgress* progress = dialog.AddProgress("PRG", kProgressRect);
  progress->m_nPercent = c.percent;
  progress->m_bVertical = c.vertical;
  progress->Invalidate();
  // The empty case has no filled pixel to check, marked by x = -1.
  if (c.filled.x >= 0) {
    EXPECT_EQ(shownAt(kProgressRect, c.filled.x, c.filled.y), kDown);
  }
  EXPECT_EQ(shownAt(kProgressRect, c.unfilled.x, c.unfilled.y), kMain);
  saveForReview(dialog.m_hWnd, std::string("progress_") + c.name);
  // A click on the bar must add neither a button report nor a move report.
  click(kProgressRect);
  EXPECT_TRUE(dialog.buttonIndexes.empty());
  EXPECT_TRUE(dialog.moves.empty()) << "a progress bar reports nothing";
}

// Half of 101 pixels across fills x 0 to 49 and leaves x 50 plain; half of 10 pixels high fills y
// 0 to 4 and leaves y 5 plain.
INSTANTIATE_TEST_SUITE_P(Shares, ProgressFill,
                         ::testing::Values(ProgressCase{"empty", 0, FALSE, {-1, -1}, {0, 0}},
                                           ProgressCase{"half", 50, FALSE, {49, 9}, {50, 0}},
                                           ProgressCase{"half_vertical", 50, TRUE, {100, 4}, {0, 5}}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                           return std::string(info.param.name);
                         });

// The number of characters a label of the test's width holds, as the label measures it.
int visibleChars(CWnd* label) {
  CDC* dc = label->GetDC();
  const int letter = dc->GetTextExtent("W", 1).cx;
  label->ReleaseDC(dc);
  CRect client;
  label->GetClientRect(&client);
  return (2 * client.Width()) / letter - 3;
}

TEST_F(SkinControls, AMarqueeCentresAFittingTextAndScrollsALongOne) {
  CSkinText* label = dialog.AddText("TXT", kTextRect, "Hi");
  const int fits = visibleChars(label);
  ASSERT_GT(fits, 2);
  EXPECT_EQ(label->m_nVisibleChars, fits);
  EXPECT_FALSE(label->m_bScrolling);
  saveForReview(dialog.m_hWnd, "text_fits");

  // A text of exactly fits characters stays still; one more starts scrolling.
  label->SetText(CString('x', fits));
  EXPECT_FALSE(label->m_bScrolling) << "exactly as many characters as fit";
  label->SetText(CString('x', fits + 1));
  EXPECT_TRUE(label->m_bScrolling);

  label->SetText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz");
  // The window is grabbed before the wait; pumping for up to 5 seconds lets the marquee timer move
  // the text at least two steps, and any changed pixel inside kTextRect shows that it moved.
  HBITMAP before = GrabWindow(dialog.m_hWnd);
  saveForReview(dialog.m_hWnd, "text_scroll_start");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (label->m_nScrollPos < 2 && std::chrono::steady_clock::now() < end) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(label->m_nScrollPos, 2);
  HBITMAP after = GrabWindow(dialog.m_hWnd);
  saveForReview(dialog.m_hWnd, "text_scrolled");
  int differing = 0;
  {
    PixelReader a(before), b(after);
    for (int y = kTextRect.top; y < kTextRect.bottom; ++y)
      for (int x = kTextRect.left; x < kTextRect.right; ++x) differing += a(x, y) != b(x, y);
  }
  EXPECT_GT(differing, 0) << "the text moved";
  DeleteObject(before);
  DeleteObject(after);

  // A long text after a short one starts again at position 0, and exactly one marquee timer is
  // running, since a second KillTimer finds none.
  label->SetText("ABC");
  label->SetText(CString('y', fits + 5));
  EXPECT_EQ(label->m_nScrollPos, 0) << "a new text starts from the beginning";
  EXPECT_TRUE(label->KillTimer(MARQUEE_TIMER_ID));
  EXPECT_FALSE(label->KillTimer(MARQUEE_TIMER_ID)) << "one timer only";
}

// OnTimer is called directly: for "abc" the position climbs to the text length, 3, then wraps to
// 0, giving 1, 2, 3, 0, 1.
TEST_F(SkinControls, TheScrollPositionRunsOverTheTextAndBack) {
  CSkinText* label = dialog.AddText("TXT", kTextRect, "Hi");
  label->SetText("abc");
  std::vector<int> positions;
  for (int i = 0; i < 5; ++i) {
    label->OnTimer(MARQUEE_TIMER_ID);
    positions.push_back(label->m_nScrollPos);
  }
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 0, 1}));
}

}  // namespace
