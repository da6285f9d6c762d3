// The skinned dialog loaded from skins made here: size and outline from the mask, the
// screen images, the by-name button operations, clicks reported by name, moving by the
// background, and skins with parts missing.
#include "skin/skin_controls.h"

#include "skin_test_dialog.h"
#include "test_images.h"

#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

// Each screen image is painted in one colour of its own, so a pixel read from the window or from a
// button's image shows which file it came from.
constexpr COLORREF kMain = RGB(90, 100, 110);
constexpr COLORREF kOver = RGB(0, 200, 0);
constexpr COLORREF kDown = RGB(200, 0, 0);
constexpr COLORREF kDisabled = RGB(60, 60, 60);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// A paint context's background colour, which the background starts with.
constexpr COLORREF kPaintBackground = RGB(255, 255, 255);
// Every full-size image and the mask have this size, and the skinned window is expected to take
// it; the bare dialog's size must differ from it for the resize check to mean anything.
constexpr int kWidth = 120, kHeight = 80;

// Client rectangles of the buttons in kButtons as left, top, right, bottom; the INI gives left,
// top, width, height, so 20,20,30,20 becomes right 50 and bottom 40.
const CRect kOk(20, 20, 50, 40);
const CRect kTwo(60, 20, 90, 40);
const CRect kDupFirst(20, 50, 50, 70);
const CRect kDupSecond(60, 50, 90, 70);

// The last two buttons share the name BTN_Dup, so the by-name operations can be checked to touch
// only the first button of a name.
const char* const kButtons =
    "[BUTTONINFO]\n1=BTN_OK,20,20,30,20,ok\n2=BTN_Two,60,20,30,20,two,T\n"
    "3=BTN_Dup,20,50,30,20,first\n4=BTN_Dup,60,50,30,20,second\n";

// The defaults name a complete screen section, and each test changes only the fields it is about;
// position starts empty, so its key is left out unless a test sets it.
struct ScreenFiles {
  std::string main = "main.bmp", mask = "mask.bmp", over = "over.bmp", down = "down.bmp", disabled = "disabled.bmp";
  std::string position;
};

// Each test gets a fresh temporary folder of images, a recorder that takes message boxes in place
// of showing them, and the dialogs it opened, which TearDown destroys.
class SkinDialog : public ::testing::Test {
 protected:
  // The template must be registered before any Create, and once for the whole suite is enough.
  static void SetUpTestSuite() { TestSkinDialog::RegisterTemplate(); }

  // Every picture but the mask is a single colour, so where a colour shows is enough to tell which
  // image was drawn.
  void SetUp() override {
    // The mask's top-left 10 x 10 pixels are white: outside the window.
    WriteBmp(folder.path + "/mask.bmp", kWidth, kHeight,
             [](int x, int y) { return x < 10 && y < 10 ? kWhite : RGB(0, 0, 0); });
    // white.bmp is a mask with every pixel outside the window, and black.bmp one with every pixel
    // inside.
    WriteBmp(folder.path + "/white.bmp", kWidth, kHeight, [](int, int) { return kWhite; });
    WriteBmp(folder.path + "/black.bmp", kWidth, kHeight, [](int, int) { return RGB(0, 0, 0); });
    WriteBmp(folder.path + "/main.bmp", kWidth, kHeight, [](int, int) { return kMain; });
    // Half the window's size in each direction, for the test of what shows beyond the main image.
    WriteBmp(folder.path + "/small.bmp", 60, 40, [](int, int) { return kMain; });
    WriteBmp(folder.path + "/over.bmp", kWidth, kHeight, [](int, int) { return kOver; });
    WriteBmp(folder.path + "/down.bmp", kWidth, kHeight, [](int, int) { return kDown; });
    WriteBmp(folder.path + "/disabled.bmp", kWidth, kHeight, [](int, int) { return kDisabled; });
    // Text under a picture's name, for the case of a file that exists but holds no picture.
    WriteTextFile(folder.path + "/junk.bmp", "not a picture");
  }

  // Capture is released first so that a drag left unfinished by a failing test does not hold the
  // mouse into the next test.
  void TearDown() override {
    ReleaseCapture();
    for (auto& d : dialogs) d->DestroyWindow();
    // Handles the messages the destruction queued while the dialog objects still exist, since the
    // vector owning them is destroyed only after TearDown.
    PumpWaitingMessages();
  }

  // Writes a skin with the screen section given by the files (an empty name leaves
  // its key out, "-" writes it empty) and the sections given, and opens a dialog on it.
  TestSkinDialog& Open(const ScreenFiles& files, const std::string& sections = kButtons) {
    std::string screen = "[Screen]\n";
    // An empty value writes no key, and "-" writes the key with nothing after it; for example over
    // = "-" gives the line "Over=".
    auto key = [&screen](const char* name, const std::string& value) {
      if (value.empty()) return;
      screen += std::string(name) + "=" + (value == "-" ? "" : value) + "\n";
    };
    key("Main", files.main);
    key("Mask", files.mask);
    key("Over", files.over);
    key("Down", files.down);
    key("Disabled", files.disabled);
    key("Position", files.position);
    // Numbering the file by the count of open dialogs gives each Open a new file, so an earlier
    // dialog's skin is never overwritten.
    const std::string path = folder.path + "/skin" + std::to_string(dialogs.size()) + ".ini";
    WriteTextFile(path, screen + sections);
    return OpenFile(path);
  }

  TestSkinDialog& OpenFile(const std::string& path) {
    // Each dialog lives on the heap behind a unique_ptr, so the reference returned stays valid
    // when later pushes grow the vector.
    dialogs.push_back(std::make_unique<TestSkinDialog>(path));
    EXPECT_TRUE(dialogs.back()->Create(TestSkinDialog::kTemplate));
    // Lets the dialog's initialisation and first painting run before the test looks at it.
    PumpWaitingMessages();
    return *dialogs.back();
  }

  static CRect WindowRect(const CWnd& w) {
    CRect rc;
    w.GetWindowRect(&rc);
    return rc;
  }

  // Simulated mouse events take screen points, so client coordinates are converted through the
  // window.
  static POINT OnScreen(const CWnd& w, int x, int y) {
    CPoint p(x, y);
    w.ClientToScreen(&p);
    return p;
  }

  // Grabs the window's current picture, reads one pixel from it and deletes the bitmap, so
  // repeated calls leave no GDI object behind.
  static COLORREF Shown(const CWnd& w, int x, int y) {
    HBITMAP picture = GrabWindow(w.m_hWnd);
    const COLORREF c = PixelReader(picture)(x, y);
    DeleteObject(picture);
    return c;
  }

  // Aims five pixels inside the control's top-left corner and moves there before pressing so the
  // control sees the pointer arrive; the pump delivers the click's report before the test checks
  // it.
  static void Click(const CWnd& w, const CRect& control) {
    const POINT p = OnScreen(w, control.left + 5, control.top + 5);
    SimulateMouseMove(p);
    SimulateMouseDown(p);
    SimulateMouseUp(p);
    PumpWaitingMessages();
  }

  TempFolder folder;
  MessageBoxRecorder boxes;
  std::vector<std::unique_ptr<TestSkinDialog>> dialogs;
};

// The dialog opened on a missing file keeps the template's size and serves as the baseline; the
// skinned one must keep the same top-left corner and take the mask's size.
TEST_F(SkinDialog, TakesTheMaskSizeKeepsItsCornerAndItsOutline) {
  TestSkinDialog& bare = OpenFile(folder.path + "/absent.ini");
  TestSkinDialog& d = Open({});
  EXPECT_TRUE(boxes.shown.empty());
  const CRect before = WindowRect(bare);
  const CRect after = WindowRect(d);
  EXPECT_EQ(after.TopLeft(), before.TopLeft());
  EXPECT_EQ(after.Size(), CSize(kWidth, kHeight));
  EXPECT_FALSE(before.Size() == after.Size());

  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  // Only the 10 x 10 square is cut out, so (10,9) and (9,10) just beside it are inside, and the
  // outline is not a plain rectangle.
  ASSERT_EQ(GetWindowRgn(d.m_hWnd, region), COMPLEXREGION);
  EXPECT_FALSE(region.PtInRegion(0, 0));
  EXPECT_FALSE(region.PtInRegion(9, 9));
  EXPECT_TRUE(region.PtInRegion(10, 9));
  EXPECT_TRUE(region.PtInRegion(9, 10));
  EXPECT_TRUE(region.PtInRegion(kWidth - 1, kHeight - 1));
  EXPECT_FALSE(d.m_bChild);
  // (100,10) lies outside every button, so it shows the main image itself.
  EXPECT_EQ(Shown(d, 100, 10), kMain);
  EXPECT_EQ(Shown(d, kOk.left + 3, kOk.top + 3), kMain) << "a button in its normal look";
}

// With no white pixel nothing is cut away: the region is the whole rectangle, whose right and
// bottom edges are exclusive, so (kWidth, kHeight) falls outside.
TEST_F(SkinDialog, AMaskWithoutWhiteLeavesTheWindowRectangular) {
  ScreenFiles files;
  files.mask = "black.bmp";
  TestSkinDialog& d = Open(files);
  EXPECT_TRUE(boxes.shown.empty());
  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetWindowRgn(d.m_hWnd, region), SIMPLEREGION);
  EXPECT_TRUE(region.PtInRegion(0, 0));
  EXPECT_TRUE(region.PtInRegion(kWidth - 1, kHeight - 1));
  EXPECT_FALSE(region.PtInRegion(kWidth, kHeight));
}

// Each case is a Mask value from which no outline can be made.
struct RegionFailure {
  const char* name;
  const char* mask;  // the Mask value; "" leaves it out
  bool resized;      // the window takes the mask's size
};

class RegionMessage : public SkinDialog, public ::testing::WithParamInterface<RegionFailure> {};

// Whatever the failure, one message box owned by the dialog appears, no region is set, and the
// four buttons are still loaded.
TEST_P(RegionMessage, IsShownOnceAndTheWindowStaysRectangular) {
  TestSkinDialog& bare = OpenFile(folder.path + "/absent.ini");
  ScreenFiles files;
  files.mask = GetParam().mask;
  TestSkinDialog& d = Open(files);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Resimden Region Olu\xFEturulama");
  EXPECT_EQ(boxes.shown[0].caption, "Hata");
  EXPECT_EQ(boxes.shown[0].codePage, 1254u);
  EXPECT_EQ(boxes.shown[0].type, MB_OK);
  EXPECT_EQ(boxes.shown[0].owner, d.m_hWnd);
  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(d.m_hWnd, region), ERROR) << "no outline set";
  // Only the all-white mask is a readable picture, so only it resizes the window; the region it
  // gives is still refused. The other cases keep the bare dialog's size.
  EXPECT_EQ(WindowRect(d).Size(), GetParam().resized ? CSize(kWidth, kHeight) : WindowRect(bare).Size());
  EXPECT_EQ(d.m_arrButtons.GetSize(), 4) << "loading goes on";
}

// The name lambda turns each case's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Masks, RegionMessage,
    ::testing::Values(RegionFailure{"all_white", "white.bmp", true}, RegionFailure{"absent_key", "", false},
                      RegionFailure{"empty_value", "-", false}, RegionFailure{"missing_file", "nothing.bmp", false},
                      RegionFailure{"not_a_picture", "junk.bmp", false}),
    [](const ::testing::TestParamInfo<RegionFailure>& info) { return std::string(info.param.name); });

// Initialisation still succeeds, with no message, no controls and no main bitmap; the by-name
// operations find no button to act on and read 0, even for an empty name.
TEST_F(SkinDialog, AMissingSkinFileLeavesTheBareDialog) {
  TestSkinDialog& d = OpenFile(folder.path + "/absent.ini");
  EXPECT_TRUE(d.initResult);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(d.m_arrButtons.GetSize() + d.m_arrTexts.GetSize() + d.m_arrSliders.GetSize() + d.m_arrProgress.GetSize(),
            0);
  EXPECT_EQ(d.m_bmpMain.GetSafeHandle(), nullptr);
  d.EnableButton("BTN_OK", FALSE);
  d.SetButtonCheck("BTN_OK", TRUE);
  d.EnableAllButtons(FALSE);
  d.SetAllButtonsCheck(TRUE);
  EXPECT_EQ(d.GetButtonCheck("BTN_OK"), 0);
  EXPECT_EQ(d.GetButtonCheck(""), 0);
}

// Pictures that cannot be found give no message: the window still takes the mask's size, the
// buttons are made without images, and the background shows the paint context's colour.
TEST_F(SkinDialog, MissingImagesGiveControlsWithoutPictures) {
  ScreenFiles files;
  files.main = files.over = files.down = files.disabled = "nothing.bmp";
  TestSkinDialog& d = Open(files);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(WindowRect(d).Size(), CSize(kWidth, kHeight));
  ASSERT_EQ(d.m_arrButtons.GetSize(), 4);
  EXPECT_EQ(d.m_arrButtons[0]->m_imgNormal.GetSafeHandle(), nullptr);
  EXPECT_EQ(Shown(d, 100, 10), kPaintBackground);
}

// A damaged skin is named on standard error, with what is wrong, once for each image
// however many states it stands for; the window shows as before, the region box included.
TEST_F(SkinDialog, ADamagedSkinNamesTheFileAndTheReason) {
  // A bitmap cut short in its header, and one whose header is not a bitmap's.
  std::ifstream in(folder.path + "/main.bmp", std::ios::binary);
  // The whole of main.bmp is read so that damaged copies of a valid bitmap can be written from it.
  const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  WriteTextFile(folder.path + "/cut.bmp", whole.substr(0, 30));
  // The first two bytes are replaced by "BX" and everything after them is kept.
  WriteTextFile(folder.path + "/header.bmp", "BX" + whole.substr(2));
  WriteTextFile(folder.path + "/empty.bmp", "");
  const std::string noPicture = "no picture can be read from it (damaged, cut short or of a kind that is not read)";
  // Each case gives a skin's text, the lines expected after the file's path, and how many message
  // boxes it produces.
  const struct {
    const char* name;
    std::string skin;                // the skin file's text
    std::vector<std::string> lines;  // after "skin file <path>: "
    size_t boxes;
  } cases[] = {
      {"empty skin file", "", {"the file is empty"}, 1},
      {"no Main image",
       "[Screen]\nMask=mask.bmp\n" + std::string(kButtons),
       {"its [Screen] section names no Main image"},
       0},
      {"cut-short Main image standing for every state",
       "[Screen]\nMain=cut.bmp\nMask=mask.bmp\n" + std::string(kButtons),
       {"its image " + folder.path + "/cut.bmp cannot be used: " + noPicture},
       0},
      {"Main with a bad header, an empty mask and a missing Over image",
       "[Screen]\nMain=header.bmp\nMask=empty.bmp\nOver=absent.bmp\n" + std::string(kButtons),
       {"its image " + folder.path + "/header.bmp cannot be used: " + noPicture,
        "its image " + folder.path + "/empty.bmp cannot be used: the file is empty",
        "its image " + folder.path + "/absent.bmp cannot be used: No such file or directory"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.path + "/damaged" + std::to_string(dialogs.size()) + ".ini";
    WriteTextFile(path, c.skin);
    // The recorder keeps boxes from earlier cases, so it is emptied before each one.
    boxes.shown.clear();
    ::testing::internal::CaptureStderr();
    TestSkinDialog& d = OpenFile(path);
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> expected;
    // Each expected line is the program's prefix, the skin file's path and one reason, in the
    // order the images are named.
    for (const std::string& line : c.lines) expected.push_back("quorbel-live: skin file " + path + ": " + line);
    std::vector<std::string> lines;
    // The window system may add notes of its own.
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
      if (said.compare(at, 13, "quorbel-live:") == 0) lines.push_back(said.substr(at, end - at));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(boxes.shown.size(), c.boxes);
    // None of the damaged skins leaves a main bitmap in place.
    EXPECT_EQ(d.m_bmpMain.GetSafeHandle(), nullptr);
  }
}

// An Over key with an empty value and a missing Down key both fall back to the main image, while
// Disabled has its own file; pixel (1,1) of each button image shows which file it came from.
TEST_F(SkinDialog, StateImagesThatAreAbsentOrEmptyAreTheMainImage) {
  ScreenFiles files;
  files.over = "-";
  files.down = "";
  TestSkinDialog& d = Open(files);
  ASSERT_EQ(d.m_arrButtons.GetSize(), 4);
  CSkinButton* button = d.m_arrButtons[0];
  EXPECT_EQ(PixelReader(button->m_imgOver)(1, 1), kMain);
  EXPECT_EQ(PixelReader(button->m_imgDown)(1, 1), kMain);
  EXPECT_EQ(PixelReader(button->m_imgDisabled)(1, 1), kDisabled);
  EXPECT_EQ(PixelReader(button->m_imgNormal)(1, 1), kMain);
}

// small.bmp is 60 x 40 inside a 120 x 80 window, and the empty sections string leaves no buttons
// over it: (59,39) is the image's last pixel, while (60,20) to its right and (20,40) below it show
// the background.
TEST_F(SkinDialog, BeyondTheMainImageShowsTheBackgroundColour) {
  ScreenFiles files;
  files.main = "small.bmp";
  TestSkinDialog& d = Open(files, "");
  EXPECT_EQ(Shown(d, 59, 39), kMain);
  EXPECT_EQ(Shown(d, 60, 20), kPaintBackground);
  EXPECT_EQ(Shown(d, 20, 40), kPaintBackground);
}

using Operation = std::function<void(TestSkinDialog&)>;

// enabled and checked are indexed by button order 0 to 3, matching the lines of kButtons.
struct ByNameCase {
  const char* name;
  Operation operation;
  std::vector<BOOL> enabled;  // the four buttons afterwards
  std::vector<BOOL> checked;
};

class ByName : public SkinDialog, public ::testing::WithParamInterface<ByNameCase> {};

TEST_P(ByName, ActsOnTheFirstButtonOfThatExactName) {
  TestSkinDialog& d = Open({});
  ASSERT_EQ(d.m_arrButtons.GetSize(), 4);
  GetParam().operation(d);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.m_arrButtons[i]->IsWindowEnabled(), GetParam().enabled[i]);
    EXPECT_EQ(d.m_arrButtons[i]->m_bChecked, GetParam().checked[i]);
  }
}

// Names are matched case-sensitively, only the first BTN_Dup (index 2) is touched, and a by-name
// call after an all-buttons call overrides it for that button alone.
INSTANTIATE_TEST_SUITE_P(
    Operations, ByName,
    ::testing::Values(
        ByNameCase{
            "enable_off", [](TestSkinDialog& d) { d.EnableButton("BTN_Two", FALSE); }, {1, 0, 1, 1}, {0, 0, 0, 0}},
        ByNameCase{"enable_case_matters",
                   [](TestSkinDialog& d) { d.EnableButton("btn_two", FALSE); },
                   {1, 1, 1, 1},
                   {0, 0, 0, 0}},
        ByNameCase{
            "enable_unknown", [](TestSkinDialog& d) { d.EnableButton("BTN_None", FALSE); }, {1, 1, 1, 1}, {0, 0, 0, 0}},
        ByNameCase{"enable_duplicate_first_only",
                   [](TestSkinDialog& d) { d.EnableButton("BTN_Dup", FALSE); },
                   {1, 1, 0, 1},
                   {0, 0, 0, 0}},
        ByNameCase{"enable_all_off", [](TestSkinDialog& d) { d.EnableAllButtons(FALSE); }, {0, 0, 0, 0}, {0, 0, 0, 0}},
        ByNameCase{"enable_all_off_then_one_on",
                   [](TestSkinDialog& d) {
                     d.EnableAllButtons(FALSE);
                     d.EnableButton("BTN_OK", TRUE);
                   },
                   {1, 0, 0, 0},
                   {0, 0, 0, 0}},
        ByNameCase{"check", [](TestSkinDialog& d) { d.SetButtonCheck("BTN_OK", TRUE); }, {1, 1, 1, 1}, {1, 0, 0, 0}},
        ByNameCase{"check_case_matters",
                   [](TestSkinDialog& d) { d.SetButtonCheck("btn_ok", TRUE); },
                   {1, 1, 1, 1},
                   {0, 0, 0, 0}},
        ByNameCase{"check_duplicate_first_only",
                   [](TestSkinDialog& d) { d.SetButtonCheck("BTN_Dup", TRUE); },
                   {1, 1, 1, 1},
                   {0, 0, 1, 0}},
        ByNameCase{"check_all_then_one_off",
                   [](TestSkinDialog& d) {
                     d.SetAllButtonsCheck(TRUE);
                     d.SetButtonCheck("BTN_Two", FALSE);
                   },
                   {1, 1, 1, 1},
                   {1, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<ByNameCase>& info) { return std::string(info.param.name); });

// A checked button is read as 1; changing the two BTN_Dup buttons directly shows that only the
// first of the name is read, since checking the second still gives 0.
TEST_F(SkinDialog, CheckStatesAreReadByExactName) {
  TestSkinDialog& d = Open({});
  d.SetButtonCheck("BTN_OK", TRUE);
  d.SetButtonCheck("BTN_Dup", TRUE);
  EXPECT_EQ(d.GetButtonCheck("BTN_OK"), 1);
  EXPECT_EQ(d.GetButtonCheck("btn_ok"), 0);
  EXPECT_EQ(d.GetButtonCheck("BTN_Two"), 0);
  EXPECT_EQ(d.GetButtonCheck("BTN_Dup"), 1);
  EXPECT_EQ(d.GetButtonCheck("BTN_None"), 0);
  EXPECT_EQ(Shown(d, kOk.left + 3, kOk.top + 3), kDown) << "a checked button shows the Down image";
  d.m_arrButtons[2]->SetCheck(FALSE);
  d.m_arrButtons[3]->SetCheck(TRUE);
  EXPECT_EQ(d.GetButtonCheck("BTN_Dup"), 0) << "only the first of a name is read";
}

// The reports follow the order of the clicks, and the two BTN_Dup buttons report the same name.
TEST_F(SkinDialog, ClicksAreReportedByTheButtonsName) {
  TestSkinDialog& d = Open({});
  Click(d, kTwo);
  Click(d, kOk);
  Click(d, kDupSecond);
  Click(d, kDupFirst);
  EXPECT_EQ(d.buttons, (std::vector<CString>{"BTN_Two", "BTN_OK", "BTN_Dup", "BTN_Dup"}));
  d.EnableButton("BTN_OK", FALSE);
  Click(d, kOk);
  EXPECT_EQ(d.buttons.size(), 4u) << "a disabled button reports nothing";
}

// A move is recorded as the name under the pointer and its coordinates: client coordinates with an
// empty name over the background, and coordinates within the button over a button, so kTwo.left +
// 4 is reported as 4.
TEST_F(SkinDialog, MovingOverTheBackgroundIsReportedWithAnEmptyName) {
  TestSkinDialog& d = Open({});
  SimulateMouseMove(OnScreen(d, 100, 70));
  ASSERT_FALSE(d.moves.empty());
  EXPECT_EQ(d.moves.back(), std::make_tuple(CString(""), 100, 70));
  SimulateMouseMove(OnScreen(d, kTwo.left + 4, kTwo.top + 6));
  EXPECT_EQ(d.moves.back(), std::make_tuple(CString("BTN_Two"), 4, 6));
}

struct DragCase {
  const char* name;
  const char* position;
  bool moves;
};

class Drag : public SkinDialog, public ::testing::WithParamInterface<DragCase> {};

// The drag starts once on the background at (100,70) and once inside the label's rectangle from x
// 95 to 115 and y 20 to 60. A Position of CHILD, in any case, marks the skin as a child and stops
// the window from moving.
TEST_P(Drag, ByTheBackgroundOrATextLabelMovesAllButChildSkins) {
  ScreenFiles files;
  files.position = GetParam().position;
  TestSkinDialog& d =
      Open(files, std::string(kButtons) + "[TEXTINFO]\n1=TXT_Title,Arial,N,N,12,255255255,95,20,20,40,Title,T\n");
  EXPECT_EQ(d.m_bChild, GetParam().moves ? FALSE : TRUE);
  for (const POINT from : {POINT{100, 70}, POINT{100, 30}}) {
    SCOPED_TRACE(from.y == 70 ? "from the background" : "from the label");
    const CRect before = WindowRect(d);
    const POINT start = OnScreen(d, from.x, from.y);
    SimulateMouseMove(start);
    SimulateMouseDown(start);
    SimulateMouseMove(POINT{start.x + 1, start.y + 1});
    PumpWaitingMessages();
    SimulateMouseMove(POINT{start.x + 16, start.y + 11});
    SimulateMouseMove(POINT{start.x + 31, start.y + 21});
    SimulateMouseUp(POINT{start.x + 31, start.y + 21});
    PumpWaitingMessages();
    const CRect after = WindowRect(d);
    if (GetParam().moves) {
      // The pointer travels 31,21 in all, but the expected shift is 30,20: the travel after the
      // first one-pixel move, which only starts the drag.
      EXPECT_EQ(after.TopLeft(), CPoint(before.left + 30, before.top + 20));
    } else {
      EXPECT_EQ(after.TopLeft(), before.TopLeft());
    }
    EXPECT_EQ(after.Size(), before.Size());
    // Releasing the button must end the capture, or later mouse input would keep going to this
    // window.
    EXPECT_EQ(::GetCapture(), nullptr);
  }
  EXPECT_TRUE(d.buttons.empty());
}

// A click on a label reports the label's name, and the window neither moves nor keeps the capture.
TEST_F(SkinDialog, AClickOnATextLabelStaysTheLabels) {
  TestSkinDialog& d =
      Open({}, std::string(kButtons) + "[TEXTINFO]\n1=TXT_Title,Arial,N,N,12,255255255,95,20,20,40,Title,T\n");
  const CRect before = WindowRect(d);
  Click(d, CRect(95, 20, 115, 60));
  EXPECT_EQ(d.texts, std::vector<CString>{"TXT_Title"});
  EXPECT_EQ(WindowRect(d), before);
  EXPECT_EQ(::GetCapture(), nullptr);
}

// CHILD is matched in any case, and any other value, such as TOP, still lets the window be
// dragged.
INSTANTIATE_TEST_SUITE_P(Positions, Drag,
                         ::testing::Values(DragCase{"none", "", true}, DragCase{"child", "CHILD", false},
                                           DragCase{"child_lower_case", "child", false},
                                           DragCase{"child_mixed_case", "ChIlD", false},
                                           DragCase{"other_value", "TOP", true}),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// Loading the same skin again rebuilds the controls in place of adding to them: the counts stay
// the same, the check state is reset, and the indexes run 0 to 3 again.
TEST_F(SkinDialog, LoadingAgainReplacesEveryControl) {
  TestSkinDialog& d = Open({}, std::string(kButtons) + "[TEXTINFO]\n1=TXT,Arial,N,N,12,255255255,0,0,50,15,Hi,T\n");
  ASSERT_EQ(d.m_arrButtons.GetSize(), 4);
  d.SetButtonCheck("BTN_OK", TRUE);
  d.LoadSkin();
  ASSERT_EQ(d.m_arrButtons.GetSize(), 4);
  EXPECT_EQ(d.m_arrTexts.GetSize(), 1);
  EXPECT_EQ(d.GetButtonCheck("BTN_OK"), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.m_arrButtons[i]->m_nIndex, i);

  // Another skin with one button: the old buttons' windows are gone with them.
  const std::string other = folder.path + "/other.ini";
  WriteTextFile(other, "[Screen]\nMain=main.bmp\nMask=black.bmp\n[BUTTONINFO]\n1=BTN_New,20,20,30,20,new\n");
  d.SetSkinFile(other.c_str());
  d.LoadSkin();
  ASSERT_EQ(d.m_arrButtons.GetSize(), 1);
  EXPECT_EQ(d.m_arrTexts.GetSize(), 0);
  // The new skin's only button sits where BTN_OK was, so a click where BTN_Two was reports
  // nothing; this shows the old buttons' windows are gone.
  Click(d, kTwo);
  Click(d, kOk);
  EXPECT_EQ(d.buttons, std::vector<CString>{"BTN_New"});
}

}  // namespace
