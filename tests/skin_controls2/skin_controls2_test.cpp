// The glyph text, the device tree and the flat combo box on a skinned dialog, drawn
// offscreen over a known skin and checked pixel by pixel; one PNG of each control is
// written to the build tree for review.
#include <gtest/gtest.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "../skin/test_images.h"
#include "skin/device_tree.h"
#include "skin/flat_combo_box.h"
#include "skin/glyph_text.h"
#include "skin/skin_dialog.h"
#include "test_dialogs.h"

namespace {

// Template identifier registered once per suite and used to create every dialog in this file.
constexpr UINT kTemplate = 4122;
// The skin's background colour; a control pixel that shows kMain was left transparent over the cut
// background.
constexpr COLORREF kMain = RGB(30, 60, 90);
// The key colour in each strip cell's top-left pixel, which the tests expect never to reach the
// screen.
constexpr COLORREF kKey = RGB(255, 0, 255);
// Screen position the dialog is moved to; Screen() adds it when turning combo coordinates into
// mouse positions.
constexpr POINT kOrigin{300, 200};
// The control rectangles are in dialog coordinates and are also where each control's background is
// cut from m_bmpMain.
const CRect kGlyphRect(10, 10, 60, 30);
const CRect kTreeRect(10, 40, 110, 120);
const CRect kComboRect(130, 10, 230, 110);
// Size of one glyph cell in the test strip.
constexpr int kCellWidth = 5;
constexpr int kCellHeight = 7;

// The colour that tells the glyph at (row, column) of the test strip apart.
COLORREF GlyphColour(int row, int column) { return RGB(20 + column * 15, 60 + row * 60, 200); }

// Polls condition, pumping messages between checks so timers and paints can run, and returns false
// once ten seconds pass without it holding.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Skinned dialog that records, in order, the combo indexes and names it is told about, and builds
// controls the way the section readers do.
class TestDialog : public CSkinDialog {
 public:
  TestDialog() : CSkinDialog(kTemplate, nullptr) {}

  std::vector<int> comboIndexes;
  std::vector<CString> comboNames;
  // The index is recorded and then passed on to the base class.
  void OnSkinComboIndex(int nIndex) override {
    comboIndexes.push_back(nIndex);
    CSkinDialog::OnSkinComboIndex(nIndex);
  }
  void OnSkinCombo(CString strName) override { comboNames.push_back(strName); }

  BOOL OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    // Main skin bitmap: 240 x 130 of kMain with a 3 x 3 block of RGB(1, 2, 3) at its top-left.
    MakeBitmap(&m_bmpMain, 240, 130, [](int x, int y) { return x < 3 && y < 3 ? RGB(1, 2, 3) : kMain; });
    // A fixed position makes the screen coordinates from Screen() predictable.
    MoveWindow(kOrigin.x, kOrigin.y, 240, 130);
    return TRUE;
  }

  // As the section readers build them.
  CGlyphText* AddGlyphText(const char* text) {
    auto* glyphs = new CGlyphText;
    glyphs->Create("", WS_VISIBLE, kGlyphRect, this, 0);
    // The index is the array size before Add, so it equals the glyph text's position in
    // m_arrGlyphTexts.
    glyphs->m_nIndex = m_arrGlyphTexts.GetSize();
    glyphs->m_strName = "Count";
    glyphs->SetBackground(kGlyphRect.left, kGlyphRect.top, kGlyphRect.right, kGlyphRect.bottom, &m_bmpMain);
    glyphs->SetPadMode(1, 1);
    glyphs->SetText(text, 1);
    m_arrGlyphTexts.Add(glyphs);
    return glyphs;
  }
  CDeviceTree* AddTree(const CRect& rect, COLORREF colour) {
    auto* tree = new CDeviceTree;
    tree->Create(WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, rect, this,
                 1025);
    tree->m_nIndex = m_arrTrees.GetSize();
    tree->m_strName = "Devices";
    tree->SetTextColor(colour);
    tree->SetBackground(rect.left, rect.top, rect.right, rect.bottom, &m_bmpMain, colour);
    m_arrTrees.Add(tree);
    return tree;
  }
  CFlatComboBox* AddCombo(const char* name, DWORD type = CBS_DROPDOWNLIST) {
    auto* combo = new CFlatComboBox;
    // The identifier is 10000 plus the combo's position: the first combo gets 10000, the second
    // 10001.
    combo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | type, kComboRect, this, 10000 + m_arrCombos.GetSize());
    combo->m_nIndex = m_arrCombos.GetSize();
    combo->m_strName = name;
    combo->SetBackground(kComboRect.left, kComboRect.top, kComboRect.right, kComboRect.bottom, &m_bmpMain);
    m_arrCombos.Add(combo);
    return combo;
  }
};

// Registers the template once per suite and creates a fresh dialog for each test; TearDown pumps
// after destroying it so messages left for its windows are handled before the next test.
class SkinControls2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterPopupTemplate(kTemplate); }
  void SetUp() override { ASSERT_TRUE(dialog.Create(kTemplate)); }
  void TearDown() override {
    dialog.DestroyWindow();
    PumpWaitingMessages();
  }
  // The dialog as it shows; pixels at a control's client coordinates.
  class Shown {
   public:
    // The window is grabbed once, at construction, so later reads show the dialog as it was then.
    // m_bitmap is declared before m_pixels, so it is set before the PixelReader is made from it.
    explicit Shown(HWND window) : m_bitmap(GrabWindow(window)), m_pixels(std::make_unique<PixelReader>(m_bitmap)) {}
    ~Shown() {
      m_pixels.reset();  // a bitmap still selected cannot be deleted
      DeleteObject(m_bitmap);
    }
    // Adds the control's top-left corner, so tests pass coordinates relative to the control.
    COLORREF At(const CRect& control, int x, int y) const { return (*m_pixels)(control.left + x, control.top + y); }
    void Save(const std::string& name) const {
      // The PNG is written under QL_REVIEW_DIR as name.png.
      SaveBitmapAsPng(m_bitmap, (std::string(QL_REVIEW_DIR) + "/" + name + ".png").c_str());
    }

   private:
    HBITMAP m_bitmap;
    std::unique_ptr<PixelReader> m_pixels;
  };
  TestDialog dialog;
};

// The strip of the tests: every cell's top-left pixel is the key colour, the rest of
// the cell the glyph's own colour; cell 8 of row 0 has a black pixel at (2, 3).
void MakeStrip(CBitmap* strip) {
  // 13 columns by 3 rows of 5 x 7 cells make a 65 x 21 bitmap. Pixel (40, 0) is cell column 8 with
  // cx 0 and cy 0, so it is kKey; pixel (42, 3) is column 8, row 0, cx 2, cy 3, so it is black.
  MakeBitmap(strip, 13 * kCellWidth, 3 * kCellHeight, [](int x, int y) {
    const int column = x / kCellWidth;
    const int row = y / kCellHeight;
    const int cx = x % kCellWidth;
    const int cy = y % kCellHeight;
    if (cx == 0 && cy == 0) return kKey;
    if (row == 0 && column == 8 && cx == 2 && cy == 3) return RGB(0, 0, 0);
    return GlyphColour(row, column);
  });
}

// One placement case: the text, the pad mode, how many cells are drawn, and the strip cell
// expected in each drawn cell from left to right.
struct GlyphCase {
  const char* text;
  int padMode;
  int cells;
  std::vector<std::pair<int, int>> glyphs;  // row and column per cell
};

// Google Test prints a failing parameter with this instead of its raw bytes.
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << '"' << c.text << "\" pad " << c.padMode; }

class GlyphPlacement : public SkinControls2, public ::testing::WithParamInterface<GlyphCase> {};

// The strip and cell sizes are set after AddGlyphText, and Invalidate makes the grab show a paint
// that uses them.
TEST_P(GlyphPlacement, DrawsEachCellFromTheStrip) {
  const GlyphCase& c = GetParam();
  CGlyphText* glyphs = dialog.AddGlyphText(c.text);
  glyphs->SetPadMode(c.padMode, 1);
  MakeStrip(&glyphs->m_bmpGlyphs);
  glyphs->m_nGlyphWidth = kCellWidth;
  glyphs->m_nGlyphHeight = kCellHeight;
  glyphs->m_nCells = c.cells;
  glyphs->Invalidate(TRUE);
  Shown shown(dialog.m_hWnd);
  for (size_t i = 0; i < c.glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    const int x = static_cast<int>(i) * kCellWidth;
    // Pixel (1, 1) of each cell avoids the key corner at (0, 0).
    EXPECT_EQ(shown.At(kGlyphRect, x + 1, 1), GlyphColour(c.glyphs[i].first, c.glyphs[i].second));
    EXPECT_EQ(shown.At(kGlyphRect, x, 0), kMain) << "the key colour is transparent";
  }
  // The column just past the last cell and the row just below the first show kMain, so nothing is
  // drawn beyond the cells.
  EXPECT_EQ(shown.At(kGlyphRect, c.cells * kCellWidth + 1, 1), kMain) << "only the cells are drawn";
  EXPECT_EQ(shown.At(kGlyphRect, 1, kCellHeight + 1), kMain);
}

// The expected cells show the mapping: digits come from row 0 at their own column ("123" gives
// columns 1 and 2), A to M from row 1 and N to Z from row 2 ("NZ" gives columns 0 and 12). With
// pad mode 1, "7" over 2 cells is led by (0, 0); with pad mode 0 it is led by (0, 10); "4" over 4
// cells gives three (0, 0) cells and then (0, 4).
INSTANTIATE_TEST_SUITE_P(
    Texts, GlyphPlacement,
    ::testing::Values(GlyphCase{"7", 1, 2, {{0, 0}, {0, 7}}}, GlyphCase{"7", 0, 2, {{0, 10}, {0, 7}}},
                      GlyphCase{"ab", 1, 2, {{1, 0}, {1, 1}}}, GlyphCase{"NZ", 1, 2, {{2, 0}, {2, 12}}},
                      GlyphCase{"M-.", 1, 3, {{1, 12}, {0, 11}, {0, 10}}}, GlyphCase{"123", 1, 2, {{0, 1}, {0, 2}}},
                      GlyphCase{"1 |", 1, 2, {{0, 1}, {0, 11}}},
                      GlyphCase{"4", 1, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 4}}}));

// Text is stored in capitals; FormatText drops the space before the bar and writes that back. With
// the text empty it formats the value: " 0" for 0, and "34", the last two digits, for 1234.
TEST_F(SkinControls2, GlyphTextStoresCapitalsAndFormats) {
  CGlyphText* glyphs = dialog.AddGlyphText("ab |c");
  EXPECT_EQ(glyphs->m_strText, "AB |C");
  EXPECT_EQ(glyphs->FormatText(), "AB|C");
  EXPECT_EQ(glyphs->m_strText, "AB|C") << "the stored text loses the space before the bar";
  glyphs->m_strText.Empty();
  EXPECT_EQ(glyphs->FormatText(), " 0");
  glyphs->m_nValue = 1234;
  EXPECT_EQ(glyphs->FormatText(), "34");
}

// A bar sets m_bBlank but keeps the stored text and asks for no repaint; redraw flag 2 does not
// invalidate either. Only an explicit Invalidate shows both cells as kMain.
TEST_F(SkinControls2, GlyphTextBlanksAtTheNextRepaintOnly) {
  CGlyphText* glyphs = dialog.AddGlyphText("12");
  MakeStrip(&glyphs->m_bmpGlyphs);
  glyphs->m_nGlyphWidth = kCellWidth;
  glyphs->m_nGlyphHeight = kCellHeight;
  glyphs->Invalidate(TRUE);
  // Pumping finishes the first paint, so the update region is empty before GetUpdateRect is
  // checked.
  PumpWaitingMessages();
  glyphs->SetText("|", 1);
  EXPECT_TRUE(glyphs->m_bBlank);
  EXPECT_EQ(glyphs->m_strText, "12");
  RECT update;
  EXPECT_FALSE(GetUpdateRect(glyphs->m_hWnd, &update, FALSE)) << "blanking asks for no repaint";
  glyphs->SetText("34", 2);
  EXPECT_FALSE(GetUpdateRect(glyphs->m_hWnd, &update, FALSE)) << "a redraw flag of 2 does not invalidate";
  glyphs->SetText("", 1);
  glyphs->Invalidate(TRUE);
  Shown shown(dialog.m_hWnd);
  EXPECT_EQ(shown.At(kGlyphRect, 1, 1), kMain);
  EXPECT_EQ(shown.At(kGlyphRect, kCellWidth + 1, 1), kMain);
  shown.Save("glyph_text_blank");
}

// On the first paint the strip's black pixel in cell 8 is drawn; after a second paint it is
// transparent while the cell's own colour still shows.
TEST_F(SkinControls2, GlyphBlackPixelsOpaqueFirstThenTransparent) {
  CGlyphText* glyphs = dialog.AddGlyphText("8");
  MakeStrip(&glyphs->m_bmpGlyphs);
  glyphs->m_nGlyphWidth = kCellWidth;
  glyphs->m_nGlyphHeight = kCellHeight;
  glyphs->m_nCells = 1;
  glyphs->Invalidate(TRUE);
  {
    // The block ends first's life, so its bitmap is deleted before the second grab.
    Shown first(dialog.m_hWnd);
    EXPECT_EQ(first.At(kGlyphRect, 2, 3), RGB(0, 0, 0));
    first.Save("glyph_text");
  }
  glyphs->Invalidate(TRUE);
  Shown second(dialog.m_hWnd);
  EXPECT_EQ(second.At(kGlyphRect, 2, 3), kMain) << "the blackened key now matches black";
  EXPECT_EQ(second.At(kGlyphRect, 1, 1), GlyphColour(0, 8));
}

TEST_F(SkinControls2, GlyphTextWithoutStripDrawsNothingOfItsOwn) {
  dialog.AddGlyphText("12");
  Shown shown(dialog.m_hWnd);
  EXPECT_EQ(shown.At(kGlyphRect, 1, 1), GetSysColor(COLOR_BTNFACE)) << "what the erasing leaves";
}

// The busy bar of a tree whose whole client area was painted.
struct BusyBar {
  CRect frame;
  CRect block;
};

// The frame is half the client width, centred, starting 3 pixels below the middle and 20 high; the
// block is a fifth of the frame less 2 pixels each side, shifted by step fifths. For a 100 x 80
// client: frame (25, 43, 75, 63), inner (27, 45, 73, 61) of width 46, and at step 2 the block is
// (45, 45, 54, 61), since 2 * 46 / 5 = 18 and 46 / 5 = 9.
BusyBar BusyBarOf(const CRect& client, int step) {
  const int w = client.Width();
  const int h = client.Height();
  BusyBar bar;
  bar.frame = CRect(w / 4, h / 2 + 3, client.right - w / 4, h / 2 + 3 + 20);
  CRect inner = bar.frame;
  inner.DeflateRect(2, 2);
  const int left = inner.left + step * inner.Width() / 5;
  bar.block = CRect(left, inner.top, left + inner.Width() / 5, inner.bottom);
  return bar;
}

TEST_F(SkinControls2, EmptyTreeShowsTheBackgroundAndTheBusyBar) {
  constexpr COLORREF kText = RGB(255, 0, 0);
  CDeviceTree* tree = dialog.AddTree(kTreeRect, kText);
  // Six rounds cover all five steps and one wrap back to 0.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    tree->Invalidate(TRUE);
    Shown shown(dialog.m_hWnd);
    const BusyBar bar = BusyBarOf(CRect(0, 0, kTreeRect.Width(), kTreeRect.Height()), tree->m_nBusyStep);
    EXPECT_EQ(shown.At(kTreeRect, 0, 0), kMain) << "the tree's white is transparent";
    EXPECT_EQ(shown.At(kTreeRect, kTreeRect.Width() - 1, kTreeRect.Height() - 1), kMain);
    EXPECT_EQ(shown.At(kTreeRect, bar.frame.left, bar.frame.top), kText);
    EXPECT_EQ(shown.At(kTreeRect, bar.frame.right - 1, bar.frame.bottom - 1), kText);
    EXPECT_EQ(shown.At(kTreeRect, bar.frame.left - 1, bar.frame.top), kMain);
    EXPECT_EQ(shown.At(kTreeRect, bar.frame.left, bar.frame.bottom), kMain) << "20 pixels high";
    EXPECT_EQ(shown.At(kTreeRect, bar.block.left, bar.block.top), kText);
    EXPECT_EQ(shown.At(kTreeRect, bar.block.right - 1, bar.block.bottom - 1), kText);
    EXPECT_EQ(shown.At(kTreeRect, bar.block.right, bar.block.top + 3), kMain);
    // At step 0 the block starts at the inner edge, so its left neighbour lies in the 2-pixel
    // margin inside the frame rather than in the gap; the check is skipped there.
    if (bar.block.left > bar.frame.left + 2) {
      EXPECT_EQ(shown.At(kTreeRect, bar.block.left - 1, bar.block.top + 3), kMain);
    }
    if (round == 0) shown.Save("device_tree_busy");
  }
}

// UpdateWindow paints at once, so each iteration is exactly one paint; consecutive steps differ by
// one modulo 5, for example 3, 4, 0, 1, 2, 3.
TEST_F(SkinControls2, BusyStepAdvancesOncePerPaintAndWraps) {
  CDeviceTree* tree = dialog.AddTree(kTreeRect, RGB(0, 0, 255));
  // Pumping first keeps a pending initial paint from advancing the step inside the loop.
  PumpWaitingMessages();
  std::vector<int> steps;
  for (int i = 0; i < 6; ++i) {
    tree->Invalidate(TRUE);
    tree->UpdateWindow();
    steps.push_back(tree->m_nBusyStep);
  }
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i], (steps[i - 1] + 1) % 5);
}

TEST_F(SkinControls2, PopulatedTreeShowsItsItemsOverTheBackground) {
  constexpr COLORREF kText = RGB(255, 255, 0);
  CDeviceTree* tree = dialog.AddTree(kTreeRect, kText);
  tree->InsertItem("Camera A");
  tree->InsertItem("Camera B");
  // m_bPopulated is set directly here, so the tree draws its items instead of the busy bar.
  tree->m_bPopulated = TRUE;
  tree->Invalidate(TRUE);
  Shown shown(dialog.m_hWnd);
  shown.Save("device_tree_items");
  // Non-kMain pixels in the top 30 rows are taken as the two item texts; the lower half, sampled
  // every seventh column, must be plain background.
  int drawn = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < kTreeRect.Width(); ++x)
      if (shown.At(kTreeRect, x, y) != kMain) ++drawn;
  EXPECT_GT(drawn, 20) << "the item texts";
  for (int y = kTreeRect.Height() / 2; y < kTreeRect.Height(); ++y)
    for (int x = 0; x < kTreeRect.Width(); x += 7) ASSERT_EQ(shown.At(kTreeRect, x, y), kMain) << x << "," << y;
}

TEST_F(SkinControls2, SmallerBackgroundSitsInTheBottomRightCorner) {
  CDeviceTree* tree = dialog.AddTree(kTreeRect, RGB(255, 0, 0));
  tree->m_bPopulated = TRUE;
  // A background cut of 30 x 20 pixels whose top-left pixel is marked.
  CBitmap screen;
  MakeBitmap(&screen, 240, 130,
             [](int x, int y) { return x == kTreeRect.left && y == kTreeRect.top ? RGB(1, 2, 3) : kMain; });
  // The cut is 30 x 20, and the bitmap's mark sits at the cut's top-left, so the mark locates
  // where the background is drawn.
  tree->SetBackground(kTreeRect.left, kTreeRect.top, kTreeRect.left + 30, kTreeRect.top + 20, &screen, RGB(255, 0, 0));
  EXPECT_EQ(tree->m_cxBack, 30);
  EXPECT_EQ(tree->m_cyBack, 20);
  tree->Invalidate(TRUE);
  Shown shown(dialog.m_hWnd);
  EXPECT_EQ(shown.At(kTreeRect, kTreeRect.Width() - 1, kTreeRect.Height() - 1), kMain);
  // In the 100 x 80 client the 30 x 20 background begins at (70, 60), the bottom-right corner.
  EXPECT_EQ(shown.At(kTreeRect, kTreeRect.Width() - 30, kTreeRect.Height() - 20), RGB(1, 2, 3))
      << "the background's top-left corner";
  EXPECT_NE(shown.At(kTreeRect, 5, 5), kMain) << "outside the background";
}

// With a background, a line scroll, an expansion and a wheel turn each leave an update region;
// ValidateRect before each clears it, so GetUpdateRect reflects that step alone.
TEST_F(SkinControls2, TreeRepaintsWhollyOnScrollAndExpansionOnlyWithABackground) {
  CDeviceTree* tree = dialog.AddTree(kTreeRect, RGB(255, 0, 0));
  HTREEITEM parent = tree->InsertItem("Cameras");
  tree->InsertItem("Camera A", parent);
  PumpWaitingMessages();
  RECT update;
  ValidateRect(tree->m_hWnd, nullptr);
  tree->SendMessage(WM_VSCROLL, 1 /* one line down */, 0);
  EXPECT_TRUE(GetUpdateRect(tree->m_hWnd, &update, FALSE));
  ValidateRect(tree->m_hWnd, nullptr);
  tree->Expand(parent, TVE_EXPAND);
  EXPECT_TRUE(GetUpdateRect(tree->m_hWnd, &update, FALSE)) << "the expansion repaints";
  ValidateRect(tree->m_hWnd, nullptr);
  // The high word of wParam is the wheel delta; -120 is one notch towards the user.
  tree->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_TRUE(GetUpdateRect(tree->m_hWnd, &update, FALSE));

  auto* plain = new CDeviceTree;
  // Made without SetBackground, unlike AddTree, with the same identifier 1025.
  plain->Create(WS_VISIBLE, CRect(120, 40, 200, 120), &dialog, 1025);
  dialog.m_arrTrees.Add(plain);
  PumpWaitingMessages();
  ValidateRect(plain->m_hWnd, nullptr);
  plain->SendMessage(WM_VSCROLL, 1 /* one line down */, 0);
  EXPECT_FALSE(GetUpdateRect(plain->m_hWnd, &update, FALSE)) << "without a background only the default scrolling";
  Shown shown(dialog.m_hWnd);
  // (40, 70) is a client point of the plain tree well away from its edges.
  EXPECT_EQ(shown.At(CRect(120, 40, 200, 120), 40, 70), RGB(255, 255, 255)) << "a plain tree keeps its white";
}

// The flat frame's pixels: the outer edges and the button area's outline.
struct FrameLook {
  COLORREF outerTopLeft, outerBottomRight;
  int buttonLeft;  // x of the button outline's left edge, from the right
  COLORREF buttonLeftColour;
};

// Adds one drop-down-list combo with two items, records its client rectangle and pumps so its
// first paint is done before each test.
class FlatCombo : public SkinControls2 {
 protected:
  void SetUp() override {
    SkinControls2::SetUp();
    combo = dialog.AddCombo("ComboA");
    combo->AddString("Alpha");
    combo->AddString("Beta");
    combo->GetClientRect(&client);
    PumpWaitingMessages();
  }
  // Turns combo client coordinates into screen coordinates by adding kOrigin and kComboRect's
  // corner.
  POINT Screen(int x, int y) const { return POINT{kOrigin.x + kComboRect.left + x, kOrigin.y + kComboRect.top + y}; }
  COLORREF At(int x, int y) {
    Shown shown(dialog.m_hWnd);
    return shown.At(kComboRect, x, y);
  }
  // Compares the left edge and one button-edge column on the middle row; each call grabs anew, so
  // WaitFor sees later paints.
  bool Shows(COLORREF outer, COLORREF buttonEdge, int buttonEdgeX) {
    Shown shown(dialog.m_hWnd);
    const int mid = client.Height() / 2;
    return shown.At(kComboRect, 0, mid) == outer && shown.At(kComboRect, buttonEdgeX, mid) == buttonEdge;
  }
  CFlatComboBox* combo = nullptr;
  CRect client;
};

// Flat at rest, raised while the mouse is over it, pressed after a button press, flat again once
// the mouse leaves; the button's left edge is expected at w - 2 - cx when flat, w - 1 - cx when
// raised and w - cx when pressed.
TEST_F(FlatCombo, FlatRaisedAndPressedLooks) {
  const int w = client.Width();
  const int h = client.Height();
  const int cx = combo->m_cxButton;
  const COLORREF face = combo->m_crFace, shadow = combo->m_crShadow, light = combo->m_crHighlight;
  {
    Shown flat(dialog.m_hWnd);
    flat.Save("flat_combo_normal");
    EXPECT_EQ(flat.At(kComboRect, 0, h / 2), face);
    EXPECT_EQ(flat.At(kComboRect, w - 1, h / 2), face);
    EXPECT_EQ(flat.At(kComboRect, 1, 1), face);
    EXPECT_EQ(flat.At(kComboRect, w - 2 - cx, h / 2), light) << "the flat button outline";
    EXPECT_EQ(flat.At(kComboRect, w - 4, h / 2), light);
  }
  SimulateMouseMove(Screen(w / 2, h / 2));
  {
    Shown raised(dialog.m_hWnd);
    raised.Save("flat_combo_raised");
    EXPECT_EQ(raised.At(kComboRect, 0, h / 2), shadow);
    EXPECT_EQ(raised.At(kComboRect, w / 2, 0), shadow);
    EXPECT_EQ(raised.At(kComboRect, w - 1, h / 2), light);
    EXPECT_EQ(raised.At(kComboRect, w / 2, h - 1), light);
    EXPECT_EQ(raised.At(kComboRect, w - 1 - cx, h / 2), light) << "the raised button's left edge";
    EXPECT_EQ(raised.At(kComboRect, w - 4, h / 2), shadow) << "and its right edge";
  }
  SimulateMouseDown(Screen(w / 2, h / 2));
  // The pressed look is only checked after WaitFor, so it may appear on a later timer tick rather
  // than at once.
  EXPECT_TRUE(WaitFor([&] { return Shows(shadow, shadow, w - cx); })) << "pressed at the next tick";
  EXPECT_TRUE(combo->m_bMouseDown);
  EXPECT_FALSE(combo->m_bHotDrawn);
  {
    Shown pressed(dialog.m_hWnd);
    pressed.Save("flat_combo_pressed");
    EXPECT_EQ(pressed.At(kComboRect, w - 3, h / 2), light) << "the pressed button's right edge";
  }
  SimulateMouseUp(Screen(w / 2, h / 2));
  EXPECT_FALSE(combo->m_bMouseDown);
  // Releasing the capture keeps the next move from going to a window still holding it.
  ReleaseCapture();
  SimulateMouseMove(Screen(w + 50, h / 2));
  EXPECT_TRUE(WaitFor([&] { return Shows(face, light, w - 2 - cx); })) << "flat again once the mouse is away";
}

// While the combo has the focus the raised look survives the mouse leaving and twenty rounds of
// pumping; once the dialog takes the focus the combo returns to flat.
TEST_F(FlatCombo, FocusKeepsTheRaisedLookAndTheTimerPolling) {
  const int w = client.Width();
  combo->SetFocus();
  EXPECT_TRUE(combo->m_bFocused);
  SimulateMouseMove(Screen(w / 2, 5));
  SimulateMouseMove(Screen(w + 50, 5));
  for (int i = 0; i < 20; ++i) PumpWaitingMessages();
  EXPECT_TRUE(combo->m_bHotDrawn);
  EXPECT_TRUE(Shows(combo->m_crShadow, combo->m_crHighlight, w - 1 - combo->m_cxButton));
  dialog.SetFocus();
  EXPECT_FALSE(combo->m_bFocused);
  EXPECT_TRUE(WaitFor([&] { return !combo->m_bHotDrawn; }));
  EXPECT_TRUE(Shows(combo->m_crFace, combo->m_crHighlight, w - 2 - combo->m_cxButton));
}

// Disabled, the combo shows the highlight outline at x = 1 while the button columns stay in the
// face colour.
TEST_F(FlatCombo, DisabledShowsOnlyTheOutlines) {
  const int w = client.Width();
  const int h = client.Height();
  combo->EnableWindow(FALSE);
  combo->Invalidate(TRUE);
  Shown shown(dialog.m_hWnd);
  shown.Save("flat_combo_disabled");
  EXPECT_EQ(shown.At(kComboRect, 1, h / 2), combo->m_crHighlight) << "the inner highlight outline";
  EXPECT_EQ(shown.At(kComboRect, w - 2 - combo->m_cxButton, h / 2), combo->m_crFace) << "no flat button look";
  EXPECT_EQ(shown.At(kComboRect, w - 1 - combo->m_cxButton, h / 2), combo->m_crFace);
  EXPECT_EQ(shown.At(kComboRect, w - 4, h / 2), combo->m_crFace) << "no raised or flat button edge";
}

// Selection changes are sent for 10001 and then 10000, so the dialog records index 1 then 0 and
// names ComboB then ComboA, in the order sent.
TEST_F(FlatCombo, SelectionReachesTheDialogByIndexAndName) {
  CFlatComboBox* second = dialog.AddCombo("ComboB");
  EXPECT_EQ(second->GetDlgCtrlID(), 10001);
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(10001, CBN_SELCHANGE), reinterpret_cast<LPARAM>(second->m_hWnd));
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(10000, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
  EXPECT_EQ(dialog.comboIndexes, (std::vector<int>{1, 0}));
  EXPECT_EQ(dialog.comboNames, (std::vector<CString>{"ComboB", "ComboA"}));
}

// PreTranslateMessage returns TRUE for WM_SYSCHAR and FALSE for WM_CHAR; WM_SYSCOLORCHANGE reloads
// the three colours from the system, overwriting the RGB(1, 1, 1) set here.
TEST_F(FlatCombo, SwallowsAltCharactersAndRereadsSystemColours) {
  MSG alt{combo->m_hWnd, WM_SYSCHAR, 'a', 0, 0, POINT{0, 0}};
  EXPECT_TRUE(combo->PreTranslateMessage(&alt));
  MSG plain{combo->m_hWnd, WM_CHAR, 'a', 0, 0, POINT{0, 0}};
  EXPECT_FALSE(combo->PreTranslateMessage(&plain));
  combo->m_crFace = combo->m_crShadow = combo->m_crHighlight = RGB(1, 1, 1);
  combo->SendMessage(WM_SYSCOLORCHANGE);
  EXPECT_EQ(combo->m_crFace, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(combo->m_crShadow, GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(combo->m_crHighlight, GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(SkinControls2, EditableComboCompletesFromItsList) {
  CFlatComboBox* combo = dialog.AddCombo("Edit", CBS_DROPDOWN);
  combo->AddString("Alpha");
  combo->AddString("Beta");
  const struct {
    const char* typed;
    int selStart, selEnd;
    int item;
    DWORD selection;
  } cases[] = {{"Al", 2, 2, 0, MAKELONG(2, 5)}, {"b", 1, 1, 1, MAKELONG(1, 4)}, {"Alp", 1, 2, 0, MAKELONG(1, 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clearing the selection first makes each case start with no item chosen.
    combo->SetCurSel(-1);
    combo->SetWindowText(c.typed);
    combo->SetEditSel(c.selStart, c.selEnd);
    combo->OnReflectEditUpdate();
    EXPECT_EQ(combo->GetCurSel(), c.item);
    EXPECT_EQ(combo->GetEditSel(), c.selection);
  }
  combo->SetCurSel(-1);
  combo->SetWindowText("Zed");
  // "Zed" prefixes no item, so the selection stays CB_ERR and the typed text is left as is.
  combo->OnReflectEditUpdate();
  EXPECT_EQ(combo->GetCurSel(), CB_ERR);
  CString text;
  combo->GetWindowText(text);
  EXPECT_EQ(text, "Zed") << "no match keeps the typed text";
}

}  // namespace
