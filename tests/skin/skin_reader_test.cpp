// The skin file readers: tokens, numbers, rectangles, folders, the INI reader and the
// four section readers against small hand-written skin files.
#include "skin/ini_reader.h"
#include "skin/skin_controls.h"

#include "skin_test_dialog.h"
#include "test_images.h"

#include <qlafx/message_loop.h>

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line and the tokens NextToken should return from it, call by call.
struct TokenCase {
  const char* line;
  std::vector<const char*> tokens;  // taken one after the other
  const char* rest;                 // the line afterwards
};

class Tokens : public ::testing::TestWithParam<TokenCase> {};

// Each NextToken call takes the first token off the line. Blanks after a comma are dropped. Once
// only the last token is left, the line keeps it and further calls return it again.
TEST_P(Tokens, ComeOffTheLineInOrder) {
  const TokenCase& c = GetParam();
  CString line = c.line;
  for (const char* expected : c.tokens) EXPECT_EQ(NextToken(line), expected);
  EXPECT_EQ(line, c.rest);
}

// "a," yields "a" and then an empty token for good. An empty line yields "" on every call.
INSTANTIATE_TEST_SUITE_P(Lines, Tokens,
                         ::testing::Values(TokenCase{"a,b,c", {"a", "b", "c"}, "c"},
                                           // Blanks after a comma go, blanks before one stay.
                                           TokenCase{"OK ,1", {"OK ", "1"}, "1"},
                                           TokenCase{"a,  b  ,c  ", {"a", "b  ", "c"}, "c"},
                                           // The last token comes again and again.
                                           TokenCase{"BTN_A,40", {"BTN_A", "40", "40", "40"}, "40"},
                                           TokenCase{"", {"", ""}, ""}, TokenCase{"a,,b", {"a", "", "b"}, "b"},
                                           TokenCase{"a,", {"a", "", ""}, ""}));

// 5000 characters, so the token must not be copied through any fixed-size buffer.
TEST(Tokens, ALineLongerThanAnyBufferComesThroughWhole) {
  const std::string longToken(5000, 'x');
  CString line = ("a," + longToken + ",b").c_str();
  EXPECT_EQ(NextToken(line), "a");
  EXPECT_EQ(NextToken(line), longToken.c_str());
  EXPECT_EQ(NextToken(line), "b");
}

struct IntCase {
  const char* text;
  int value;
};

class Integers : public ::testing::TestWithParam<IntCase> {};

// The expected values show how ParseInt reads: leading blanks are skipped and one sign is taken,
// then reading stops at the first non-digit. With no digits, including a blank after the sign as
// in "- 3", the result is 0. Values past the range of int stop at INT_MAX or INT_MIN.
TEST_P(Integers, ReadAsDecimal) { EXPECT_EQ(ParseInt(GetParam().text), GetParam().value) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Texts, Integers,
                         ::testing::Values(IntCase{"12", 12}, IntCase{"  -7x", -7}, IntCase{"+5", 5}, IntCase{"abc", 0},
                                           IntCase{"", 0}, IntCase{"- 3", 0}, IntCase{"007", 7},
                                           IntCase{"2147483647", INT_MAX}, IntCase{"99999999999999999999", INT_MAX},
                                           IntCase{"-99999999999999999999", INT_MIN}));

// Four tokens are read as left, top, width and height. Right is left + width and bottom is top +
// height, so 10,20,30,40 gives (10, 20, 40, 60). The line is left holding what follows the fourth
// token.
TEST(Rectangles, AreLeftTopWidthHeight) {
  CString line = "10,20,30,40,rest";
  EXPECT_EQ(ParseRect(line), CRect(10, 20, 40, 60));
  EXPECT_EQ(line, "rest");
  CString noDigits = "x,y,w,h";
  EXPECT_EQ(ParseRect(noDigits), CRect(0, 0, 0, 0));
  // INT_MAX + 100 stays INT_MAX and INT_MIN - 100 stays INT_MIN, rather than wrapping.
  CString huge = "2147483647,-2147483648,100,-100";
  EXPECT_EQ(ParseRect(huge), CRect(INT_MAX, INT_MIN, INT_MAX, INT_MIN)) << "sums stop at the ends of int";
}

// Runs each test with the temporary folder as the working directory, so relative skin paths
// resolve inside it. The previous directory is restored afterwards.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    m_previous = cwd;
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(m_previous.c_str()), 0); }
  TempFolder folder;

 private:
  std::string m_previous;
};

// Relative paths are made absolute against the working directory. Separators are kept as given,
// the file name is cut off and one backslash is appended. A trailing slash gives no second
// separator, and a file at the root gives just "\\".
TEST_F(Folders, AreAbsoluteWithOneBackslashAtTheEnd) {
  EXPECT_EQ(GetFolderOfPath("Skins\\Main.ini"), (folder.path + "/Skins\\").c_str());
  EXPECT_EQ(GetFolderOfPath("Main.ini"), (folder.path + "\\").c_str());
  EXPECT_EQ(GetFolderOfPath("/a/b/c.ini"), "/a/b\\");
  EXPECT_EQ(GetFolderOfPath("/a/b/"), "/a/b\\");
  EXPECT_EQ(GetFolderOfPath("/c.ini"), "\\");
}

// Each of the two folder names is 300 characters, so the folder path is over 600 characters.
TEST_F(Folders, MayBeLongerThanTheUsualPathLimit) {
  const std::string deep = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
  EXPECT_EQ(GetFolderOfPath((deep + "/Main.ini").c_str()), (deep + "\\").c_str());
}

class IniFiles : public ::testing::Test {
 protected:
  // Each call overwrites the same skin.ini.
  std::string Write(const std::string& text) {
    const std::string path = folder.path + "/skin.ini";
    WriteTextFile(path, text);
    return path;
  }
  TempFolder folder;
};

// Blanks around keys and values are trimmed. An empty value returns "" rather than the default,
// while a missing key, a missing section or a missing file returns the default. Values are cut to
// 2047 characters: 3000 w's come back as 2047.
TEST_F(IniFiles, ValuesDefaultsAndTheLongestValue) {
  const std::string value2047(2047, 'v');
  const std::string value3000(3000, 'w');
  CIniReader ini(Write("[S]\nA = one \nB=\nLong=" + value2047 + "\nLonger=" + value3000 + "\n").c_str());
  EXPECT_EQ(ini.GetString("S", "A", "d"), "one");
  EXPECT_EQ(ini.GetString("S", "B", "d"), "");
  EXPECT_EQ(ini.GetString("S", "C", "d"), "d");
  EXPECT_EQ(ini.GetString("T", "A", "d"), "d");
  EXPECT_EQ(ini.GetString("S", "Long", ""), value2047.c_str());
  EXPECT_EQ(ini.GetString("S", "Longer", ""), value3000.substr(0, 2047).c_str());
  CIniReader missing((folder.path + "/absent.ini").c_str());
  EXPECT_EQ(missing.GetString("S", "A", "d"), "d");
}

// Only keys of [S] are listed, in file order. The comment line is skipped, but "Note", which has
// no '=', still counts as a key. The array is emptied first, so "stale" disappears, and a missing
// section returns false with the array left empty.
TEST_F(IniFiles, KeyNamesInFileOrder) {
  CIniReader ini(Write("[S]\n2=b\n; 9=comment\n1=a\nNote\nx=1\n[Other]\n3=c\n").c_str());
  CStringArray names;
  names.Add("stale");
  ASSERT_TRUE(ini.GetKeyNames("S", names));
  ASSERT_EQ(names.GetSize(), 4);
  EXPECT_EQ(names[0], "2");
  EXPECT_EQ(names[1], "1");
  EXPECT_EQ(names[2], "Note");
  EXPECT_EQ(names[3], "x");
  EXPECT_FALSE(ini.GetKeyNames("Missing", names));
  EXPECT_EQ(names.GetSize(), 0);
}

// With 3000 keys the list is cut off somewhere between 1000 and 3000 names. key0 is still first,
// so the names lost are at the end.
TEST_F(IniFiles, AKeyListBeyondItsBufferIsCutNotOverrun) {
  std::string text = "[S]\n";
  for (int i = 0; i < 3000; ++i) text += "key" + std::to_string(i) + "=1\n";
  CIniReader ini(Write(text).c_str());
  CStringArray names;
  ASSERT_TRUE(ini.GetKeyNames("S", names));
  EXPECT_GT(names.GetSize(), 1000);
  EXPECT_LT(names.GetSize(), 3000);
  EXPECT_EQ(names[0], "key0");
}

// Section readers, run by loading a skin file without images into a dialog.
class SectionReaders : public ::testing::Test {
 protected:
  // The dialog template is registered once for the whole suite.
  static void SetUpTestSuite() { TestSkinDialog::RegisterTemplate(); }
  // After the window is destroyed, the messages it left queued are handled before the next test.
  void TearDown() override {
    if (dialog) dialog->DestroyWindow();
    PumpWaitingMessages();
  }
  // Every skin file gets a [Screen] section with Position=child ahead of the given sections. The
  // returned reference lives until the next Load or the end of the test.
  TestSkinDialog& Load(const std::string& sections) {
    const std::string path = folder.path + "/Skin.ini";
    WriteTextFile(path, "[Screen]\nPosition=child\n" + sections);
    dialog = std::make_unique<TestSkinDialog>(path);
    EXPECT_TRUE(dialog->Create(TestSkinDialog::kTemplate));
    return *dialog;
  }
  // The window rectangle is turned into client coordinates of the parent, the same coordinates the
  // skin file gives.
  static CRect WindowRect(CWnd* control) {
    CRect rc;
    control->GetWindowRect(&rc);
    control->GetParent()->ScreenToClient(&rc);
    return rc;
  }
  // The tooltip text is read back as tool 1 registered on the button itself.
  static CString Tooltip(CSkinButton* button) {
    CString tip;
    button->m_wndTooltip.GetText(tip, button, 1);
    return tip;
  }

  TempFolder folder;
  // Members are destroyed in reverse order: the dialog first, then the recorder, then the folder
  // holding the skin file.
  MessageBoxRecorder boxes;
  std::unique_ptr<TestSkinDialog> dialog;
};

struct ButtonCase {
  const char* name;
  std::string section;
  struct Expected {
    const char* name;
    CRect rect;
    std::string tooltip;
    BOOL toggle;
  };
  std::vector<Expected> buttons;
};

class ButtonSections : public SectionReaders, public ::testing::WithParamInterface<ButtonCase> {};

// For each button, the checks cover its name, its index equal to its position in the array, its
// rectangle, tooltip and toggle flag, and whether it is visible.
TEST_P(ButtonSections, CreateTheirButtonsInEntryOrder) {
  TestSkinDialog& d = Load(GetParam().section);
  const auto& expected = GetParam().buttons;
  ASSERT_EQ(d.m_arrButtons.GetSize(), static_cast<int>(expected.size()));
  for (int i = 0; i < d.m_arrButtons.GetSize(); ++i) {
    CSkinButton* button = d.m_arrButtons[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(button->m_strName, expected[i].name);
    EXPECT_EQ(button->m_nIndex, i);
    EXPECT_EQ(WindowRect(button), expected[i].rect);
    EXPECT_EQ(Tooltip(button), expected[i].tooltip.c_str());
    EXPECT_EQ(button->m_bToggle, expected[i].toggle);
    EXPECT_TRUE(button->IsWindowVisible());
  }
}

// Entries read name, left, top, width, height, tooltip and toggle. With no tooltip token, the
// repeated last token "40" becomes the tooltip. "T" or "True" makes a toggle, while lowercase "t"
// does not. The section name matches "[buttoninfo]" regardless of case, and other sections are
// ignored. Width 100000, a negative height and left 99999999 each drop their entry.
INSTANTIATE_TEST_SUITE_P(
    Skins, ButtonSections,
    ::testing::Values(
        ButtonCase{"repeated_last_token",
                   "[BUTTONINFO]\n1=BTN_A,10,20,30,40\n",
                   {{"BTN_A", CRect(10, 20, 40, 60), "40", FALSE}}},
        ButtonCase{"empty_tooltip_toggle",
                   "[BUTTONINFO]\n1=BTN_A,10,20,30,40,,T\n",
                   {{"BTN_A", CRect(10, 20, 40, 60), "", TRUE}}},
        ButtonCase{
            "true_is_toggle", "[BUTTONINFO]\n1=Play,1,2,3,4,Tip,True\n", {{"Play", CRect(1, 2, 4, 6), "Tip", TRUE}}},
        ButtonCase{
            "lower_case_is_no_toggle", "[BUTTONINFO]\n1=B,1,2,3,4,Tip,t\n", {{"B", CRect(1, 2, 4, 6), "Tip", FALSE}}},
        ButtonCase{"blank_before_comma_stays",
                   "[BUTTONINFO]\n1=OK ,1,2,3,4,Tip,F\n",
                   {{"OK ", CRect(1, 2, 4, 6), "Tip", FALSE}}},
        // Keys 1, 2 and 4: entry 3 is absent, entry 4 never read.
        ButtonCase{"gap_in_numbers",
                   "[BUTTONINFO]\n1=A,0,0,5,5,a\n2=B,5,0,5,5,b\n4=D,10,0,5,5,d\n",
                   {{"A", CRect(0, 0, 5, 5), "a", FALSE}, {"B", CRect(5, 0, 10, 5), "b", FALSE}}},
        // A foreign key counts: keys 1, 2 and Note read 1 to 3.
        ButtonCase{"foreign_key_counts",
                   "[BUTTONINFO]\n1=A,0,0,5,5,a\nNote=x\n3=C,5,0,5,5,c\n",
                   {{"A", CRect(0, 0, 5, 5), "a", FALSE}, {"C", CRect(5, 0, 10, 5), "c", FALSE}}},
        // An empty entry 1: the button of entry 2 is the first, index 0.
        ButtonCase{"empty_entry_skipped", "[BUTTONINFO]\n1=\n2=B,5,0,5,5,b\n", {{"B", CRect(5, 0, 10, 5), "b", FALSE}}},
        ButtonCase{"comment_and_line_without_equals",
                   "[BUTTONINFO]\n; 1=X,0,0,9,9,x\n1=A,0,0,5,5,a\nstray line\n2=B,5,0,5,5,b\n",
                   {{"A", CRect(0, 0, 5, 5), "a", FALSE}, {"B", CRect(5, 0, 10, 5), "b", FALSE}}},
        // A duplicate key: the first wins, and the second counts toward the number of keys.
        ButtonCase{"duplicate_key",
                   "[BUTTONINFO]\n1=A,0,0,5,5,a\n1=Z,0,0,5,5,z\n2=B,5,0,5,5,b\n",
                   {{"A", CRect(0, 0, 5, 5), "a", FALSE}, {"B", CRect(5, 0, 10, 5), "b", FALSE}}},
        ButtonCase{"duplicate_section_first_wins",
                   "[BUTTONINFO]\n1=A,0,0,5,5,a\n[BUTTONINFO]\n1=Z,0,0,5,5,z\n2=Y,0,0,5,5,y\n",
                   {{"A", CRect(0, 0, 5, 5), "a", FALSE}}},
        ButtonCase{"unknown_sections_ignored",
                   "[Extra]\n1=X,0,0,5,5,x\n[buttoninfo]\n1=A,0,0,5,5,a\n",
                   {{"A", CRect(0, 0, 5, 5), "a", FALSE}}},
        ButtonCase{"no_digits_zero_size", "[BUTTONINFO]\n1=A,x,y,w,h,tip\n", {{"A", CRect(0, 0, 0, 0), "tip", FALSE}}},
        // Rectangles no window could have make no control.
        ButtonCase{"broken_rectangles_skipped",
                   "[BUTTONINFO]\n1=A,0,0,100000,5,a\n2=B,0,0,5,-5,b\n3=C,99999999,0,5,5,c\n4=D,1,1,5,5,d\n",
                   {{"D", CRect(1, 1, 6, 6), "d", FALSE}}},
        ButtonCase{"missing_section", "[TEXTINFO]\n", {}}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

// Far beyond the 255 characters a fixed token buffer would hold.
TEST_F(SectionReaders, AValueOfTheLongestLengthComesThroughWhole) {
  // Prefix, text and ",T" together make 2047 characters, the longest value the INI reader returns.
  const std::string prefix = "TXT,Arial,N,N,12,255255255,0,0,50,15,";
  const std::string text(2047 - prefix.size() - 2, 'q');
  TestSkinDialog& d = Load("[TEXTINFO]\n1=" + prefix + text + ",T\n");
  ASSERT_EQ(d.m_arrTexts.GetSize(), 1);
  EXPECT_EQ(d.m_arrTexts[0]->m_strText, text.c_str());
  EXPECT_TRUE(d.m_arrTexts[0]->m_bCentre);
}

struct TextCase {
  const char* line;
  COLORREF colour;
  LONG weight;
  BYTE italic;
  BOOL centre;
};

class TextSections : public SectionReaders, public ::testing::WithParamInterface<TextCase> {};

// A text entry reads name, face, bold, italic, height, colour, left, top, width, height, text and
// centre. Rect 5,6,100,20 becomes (5, 6, 105, 26), and height 17 goes into lfHeight unchanged.
TEST_P(TextSections, SetColourFontAndPlacement) {
  TestSkinDialog& d = Load(std::string("[TEXTINFO]\n1=") + GetParam().line + "\n");
  ASSERT_EQ(d.m_arrTexts.GetSize(), 1);
  CSkinText* label = d.m_arrTexts[0];
  EXPECT_EQ(label->m_strName, "TXT");
  EXPECT_EQ(label->m_strText, "Hello");
  EXPECT_EQ(WindowRect(label), CRect(5, 6, 105, 26));
  EXPECT_EQ(label->m_crText, GetParam().colour);
  EXPECT_EQ(label->m_bCentre, GetParam().centre);
  LOGFONT lf{};
  ASSERT_NE(label->m_font.GetSafeHandle(), nullptr);
  label->m_font.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, 17);
  EXPECT_EQ(lf.lfWeight, GetParam().weight);
  EXPECT_EQ(lf.lfItalic, GetParam().italic);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
}

// Bold "T" gives weight 700, and any other flag 400. Colour 255000000 is read as three decimal
// groups, giving RGB(255, 0, 0), and a group of 300 is held at 255.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextSections,
    ::testing::Values(TextCase{"TXT,Arial,T,N,17,255000000,5,6,100,20,Hello,T", RGB(255, 0, 0), 700, 0, TRUE},
                      TextCase{"TXT,Arial,F,F,17,000000255,5,6,100,20,Hello,F", RGB(0, 0, 255), 400, 1, FALSE},
                      TextCase{"TXT,Arial,N,False,17,300128000,5,6,100,20,Hello,N", RGB(255, 128, 0), 400, 1, FALSE},
                      TextCase{"TXT,Arial,N,T,17,12,5,6,100,20,Hello,T", RGB(12, 0, 12), 400, 0, TRUE},
                      TextCase{"TXT,Arial,N,T,17,-01128064,5,6,100,20,Hello,T", RGB(255, 128, 64), 400, 0, TRUE}));

// Thumb paths are resolved against the skin file's folder, Skins, so "..\\img\\thumb.bmp" reaches
// the img folder next to it. An entry reads name, thumb, pressed thumb, rectangle, V or H,
// position and an ignored extra token.
TEST_F(SectionReaders, SlidersTakeThumbsBesideTheSkinFileAndTheirPosition) {
  ASSERT_EQ(mkdir((folder.path + "/img").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder.path + "/common").c_str(), 0755), 0);
  WriteBmp(folder.path + "/img/thumb.bmp", 6, 8, [](int, int) { return RGB(0, 0, 200); });
  WriteBmp(folder.path + "/common/held.bmp", 6, 9, [](int, int) { return RGB(0, 200, 0); });
  // The skin file sits in a subfolder, so that "..\" leads back to the thumbs' folders.
  ASSERT_EQ(mkdir((folder.path + "/Skins").c_str(), 0755), 0);
  const std::string path = folder.path + "/Skins/Skin.ini";
  WriteTextFile(path,
                "[Screen]\nPosition=CHILD\n[TRACKBARINFO]\n"
                "1=SLD_V,..\\img\\thumb.bmp,..\\common\\held.bmp,10,10,20,80,V,7,x\n"
                "2=SLD_H,..\\img\\thumb.bmp,..\\common\\held.bmp,40,10,100,20,H,3\n");
  dialog = std::make_unique<TestSkinDialog>(path);
  ASSERT_TRUE(dialog->Create(TestSkinDialog::kTemplate));
  ASSERT_EQ(dialog->m_arrSliders.GetSize(), 2);
  CSkinSlider* vertical = dialog->m_arrSliders[0];
  CSkinSlider* horizontal = dialog->m_arrSliders[1];
  EXPECT_EQ(vertical->m_strName, "SLD_V");
  EXPECT_EQ(horizontal->m_nIndex, 1);
  // 10,10,20,80 becomes (10, 10, 30, 90).
  EXPECT_EQ(WindowRect(vertical), CRect(10, 10, 30, 90));
  EXPECT_TRUE(vertical->GetStyle() & TBS_VERT);
  EXPECT_FALSE(horizontal->GetStyle() & TBS_VERT);
  EXPECT_EQ(vertical->GetPos(), 7);
  EXPECT_EQ(horizontal->GetPos(), 3) << "the tenth token may be absent";
  BITMAP thumb{}, held{};
  ASSERT_NE(vertical->m_bmpThumb.GetSafeHandle(), nullptr);
  ASSERT_NE(vertical->m_bmpThumbPressed.GetSafeHandle(), nullptr);
  vertical->m_bmpThumb.GetObject(sizeof thumb, &thumb);
  vertical->m_bmpThumbPressed.GetObject(sizeof held, &held);
  // The two thumbs are 8 and 9 pixels high, so their heights show which file went into which
  // bitmap.
  EXPECT_EQ(thumb.bmHeight, 8);
  EXPECT_EQ(held.bmHeight, 9);
}

// A progress entry reads name, tooltip, rectangle and orientation. 10,20,100,8 becomes (10, 20,
// 110, 28), and the tooltip is stored as tool 1 on the control.
TEST_F(SectionReaders, ProgressBarsTakeNameTooltipAndOrientation) {
  TestSkinDialog& d = Load("[PROGRESSINFO]\n1=PRG_A,Level,10,20,100,8,H\n2=PRG_B,Other,10,40,100,8,V\n");
  ASSERT_EQ(d.m_arrProgress.GetSize(), 2);
  EXPECT_EQ(d.m_arrProgress[0]->m_strName, "PRG_A");
  EXPECT_EQ(WindowRect(d.m_arrProgress[0]), CRect(10, 20, 110, 28));
  EXPECT_TRUE(d.m_arrProgress[0]->m_bVertical);
  EXPECT_FALSE(d.m_arrProgress[1]->m_bVertical);
  EXPECT_EQ(d.m_arrProgress[1]->m_nIndex, 1);
  CString tip;
  d.m_arrProgress[0]->m_wndTooltip.GetText(tip, d.m_arrProgress[0], 1);
  EXPECT_EQ(tip, "Level");
}

// Each of the four sections adds exactly one control. The skin file names no mask image, and
// exactly one message box is expected.
TEST_F(SectionReaders, EveryKindInOneFileAndTheRegionMessageWithoutAMask) {
  TestSkinDialog& d = Load(
      "[BUTTONINFO]\n1=BTN_A,0,0,10,10,a\n[TEXTINFO]\n1=TXT,Arial,N,N,12,255255255,0,20,50,15,Hi,T\n"
      "[TRACKBARINFO]\n1=SLD,t.bmp,t.bmp,0,40,80,20,H,0\n[PROGRESSINFO]\n1=PRG,p,0,70,80,6,V\n");
  EXPECT_EQ(d.m_arrButtons.GetSize(), 1);
  EXPECT_EQ(d.m_arrTexts.GetSize(), 1);
  EXPECT_EQ(d.m_arrSliders.GetSize(), 1);
  EXPECT_EQ(d.m_arrProgress.GetSize(), 1);
  // Without a mask the outline cannot be made: the one message of the skin engine.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Resimden Region Olu\xFEturulama");
}

}  // namespace
