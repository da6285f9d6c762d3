// The skin file sections of GIF pictures, glyph texts, combo boxes and device trees,
// read into a skinned dialog: names, indexes, identifiers, colours and what each
// control was given; and reading them again.
#include <gtest/gtest.h>
#include <qlafx/message_loop.h>

#include <fstream>

#include "../skin/test_images.h"
#include "gif_writer.h"
#include "skin/device_tree.h"
#include "skin/flat_combo_box.h"
#include "skin/gif_picture.h"
#include "skin/glyph_text.h"
#include "skin/skin_dialog.h"
#include "test_dialogs.h"

namespace {

// This file's own template identifier, registered once per suite.
constexpr UINT kTemplate = 4105;
constexpr COLORREF kMain = RGB(30, 60, 90);

class ReaderDialog : public CSkinDialog {
 public:
  ReaderDialog() : CSkinDialog(kTemplate, nullptr) {}
};

// SetUp writes a kMain main bitmap, a black mask and anim.gif, an 8 x 6 picture of three solid
// frames alternating colour indexes 0 and 1; Open writes skin.ini naming them and then creates the
// dialog.
class SkinReaders2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterPopupTemplate(kTemplate); }
  void SetUp() override {
    WriteBmp(folder.path + "/main.bmp", 240, 160, [](int, int) { return kMain; });
    WriteBmp(folder.path + "/mask.bmp", 240, 160, [](int, int) { return RGB(0, 0, 0); });
    Bytes gif = GifHeader(8, 6, {RGB(255, 0, 0), RGB(0, 255, 0)});
    for (int i = 0; i < 3; ++i) {
      Append(gif, ControlBlock(5, 1));
      Append(gif, ImageBlock(SolidImage(0, 0, 8, 6, static_cast<BYTE>(i % 2)), 1));
    }
    Trailer(gif);
    std::ofstream(folder.path + "/anim.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  }
  void TearDown() override {
    dialog.DestroyWindow();
    PumpWaitingMessages();
  }
  void Open(const std::string& sections) {
    // The [Screen] section comes first, and each test's sections follow it.
    std::ofstream(folder.path + "/skin.ini") << "[Screen]\nMain=main.bmp\nMask=mask.bmp\n" << sections;
    dialog.SetSkinFile((folder.path + "/skin.ini").c_str());
    ASSERT_TRUE(dialog.Create(kTemplate));
  }
  TempFolder folder;
  ReaderDialog dialog;
};

// Entry 2 names a GIF that is never written. Tree colours are decimal COLORREFs with red in the
// low byte: 255 is red, 65280 (0x00FF00) green and 16711680 (0xFF0000) blue.
const char* const kAllSections =
    "[GIFIMGINFO]\n"
    "1=Anim,10,10,50,50,anim.gif\n"
    "2=Missing,70,10,20,20,nothere.gif\n"
    "[BMPTEXTINFO]\n"
    "1=Count,100,10,30,12,ignored,ignored,12\n"
    "[COMBOBOXINFO]\n"
    "1=ComboA,10,70,80,100\n"
    "2=ComboB,100,70,80,100\n"
    "[DEVICETREEINFO]\n"
    "1=Red,255,150,10,60,40\n"
    "2=Green,65280,150,60,60,40\n"
    "3=Blue,16711680,10,110,30,20\n";

// The animated picture is sized to the GIF's 8 x 6 rather than the skin's 50 x 50; the entry whose
// file is missing still gets index 1 but no surfaces and no background.
TEST_F(SkinReaders2, GifPicturesLoadTheirFilesBesideTheSkin) {
  Open(kAllSections);
  ASSERT_EQ(dialog.m_arrGifs.GetSize(), 2);
  CGifPicture* anim = dialog.m_arrGifs[0];
  EXPECT_EQ(anim->m_strName, "Anim");
  EXPECT_EQ(anim->m_nIndex, 0);
  EXPECT_TRUE(anim->IsAnimated());
  EXPECT_EQ(anim->m_frames.size(), 3u);
  EXPECT_NE(anim->m_hAnimThread, nullptr) << "the animation was started";
  EXPECT_TRUE(anim->m_bmpBack.GetSafeHandle()) << "the background was cut";
  CRect window;
  anim->GetWindowRect(&window);
  EXPECT_EQ(window.Size(), CSize(8, 6)) << "the picture's size, not the skin rectangle's";
  CGifPicture* missing = dialog.m_arrGifs[1];
  EXPECT_EQ(missing->m_nIndex, 1);
  EXPECT_FALSE(missing->m_bSurfacesReady);
  EXPECT_FALSE(missing->m_bmpBack.GetSafeHandle());
}

// Of "Count,100,10,30,12,ignored,ignored,12" the eighth token, "12", becomes the text.
TEST_F(SkinReaders2, GlyphTextTakesTheEighthToken) {
  Open(kAllSections);
  ASSERT_EQ(dialog.m_arrGlyphTexts.GetSize(), 1);
  CGlyphText* glyphs = dialog.m_arrGlyphTexts[0];
  EXPECT_EQ(glyphs->m_strName, "Count");
  EXPECT_EQ(glyphs->m_strText, "12");
  EXPECT_EQ(glyphs->m_nPadMode, 1);
  EXPECT_FALSE(glyphs->m_bBlank);
  EXPECT_TRUE(glyphs->m_bmpBack.GetSafeHandle());
}

TEST_F(SkinReaders2, CombosNumberedByEntryAndEmpty) {
  Open(kAllSections);
  ASSERT_EQ(dialog.m_arrCombos.GetSize(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    CFlatComboBox* combo = dialog.m_arrCombos[i];
    EXPECT_EQ(combo->m_nIndex, i);
    EXPECT_EQ(combo->GetDlgCtrlID(), 10000 + i);
    // The low two style bits hold the combo type; both readers' combos are drop-down lists.
    EXPECT_EQ(combo->GetStyle() & 0x3, CBS_DROPDOWNLIST);
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_TRUE(combo->m_bmpBack.GetSafeHandle());
  }
  EXPECT_EQ(dialog.m_arrCombos[1]->m_strName, "ComboB");
}

TEST_F(SkinReaders2, TreesTakeTheirDecimalColours) {
  Open(kAllSections);
  ASSERT_EQ(dialog.m_arrTrees.GetSize(), 3);
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  const char* names[] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CDeviceTree* tree = dialog.m_arrTrees[i];
    EXPECT_EQ(tree->m_strName, names[i]);
    EXPECT_EQ(tree->m_nIndex, i);
    // Every tree shares the identifier 1025, so trees are told apart by m_nIndex, not by
    // identifier.
    EXPECT_EQ(tree->GetDlgCtrlID(), 1025);
    EXPECT_EQ(tree->GetTextColor(), colours[i]);
    EXPECT_EQ(tree->m_crText, colours[i]);
    EXPECT_FALSE(tree->m_bPopulated);
    EXPECT_EQ(tree->GetCount(), 0u);
  }
  // Each tree takes the focus as it is made; the dialog then gives it to its first tab stop.
  const CWnd* focus = CWnd::GetFocus();
  EXPECT_TRUE(focus == dialog.m_arrTrees[0] || focus == dialog.m_arrTrees[1] || focus == dialog.m_arrTrees[2]);
}

// The empty entry 1 makes no combo, yet the one made still takes 10001 from its entry number while
// its index is 0; sections that are absent leave their arrays empty.
TEST_F(SkinReaders2, EmptyEntriesAreSkippedAndShortLinesRepeatTheirLastToken) {
  Open(
      "[COMBOBOXINFO]\n1=\n2=Second,10,10,50,80\n"
      "[BMPTEXTINFO]\n1=Short,10,40,30,12,a,b,77\n");
  ASSERT_EQ(dialog.m_arrCombos.GetSize(), 1);
  EXPECT_EQ(dialog.m_arrCombos[0]->m_nIndex, 0);
  EXPECT_EQ(dialog.m_arrCombos[0]->GetDlgCtrlID(), 10001) << "the identifier follows the entry";
  ASSERT_EQ(dialog.m_arrGlyphTexts.GetSize(), 1);
  EXPECT_EQ(dialog.m_arrGlyphTexts[0]->m_strText, "77");
  EXPECT_EQ(dialog.m_arrGifs.GetSize(), 0);
  EXPECT_EQ(dialog.m_arrTrees.GetSize(), 0);
}

TEST_F(SkinReaders2, LoadingAgainReplacesEveryControl) {
  Open(kAllSections);
  // Loading again on a created dialog leaves the same counts as one load, not twice as many.
  dialog.LoadSkin();
  EXPECT_EQ(dialog.m_arrGifs.GetSize(), 2);
  EXPECT_EQ(dialog.m_arrGlyphTexts.GetSize(), 1);
  EXPECT_EQ(dialog.m_arrCombos.GetSize(), 2);
  EXPECT_EQ(dialog.m_arrTrees.GetSize(), 3);
  EXPECT_EQ(dialog.m_arrCombos[1]->GetDlgCtrlID(), 10001);
  // Pumping before ReleaseSkin handles the messages left for the new controls; the release then
  // empties the arrays.
  PumpWaitingMessages();
  dialog.ReleaseSkin();
  EXPECT_EQ(dialog.m_arrGifs.GetSize(), 0);
  EXPECT_EQ(dialog.m_arrTrees.GetSize(), 0);
}

}  // namespace
