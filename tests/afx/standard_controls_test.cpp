// The standard controls of dialog templates: edit boxes, combo boxes, check boxes and
// trees, with their messages and notifications.
#include <qlafx/cdialog.h>
#include <qlafx/controls.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests build one dialog template with two edit boxes, a number box, a drop-down list, a check
// box and a tree, and register it once for the suite. A fresh Panel is created from it before each
// test. Panel counts the command notifications its message map routes and records the codes of
// tree notifications, which it catches in OnNotify. Each test drives a control, then checks both
// the control's state and those counts, so a notification that must not fire shows as an unchanged
// count. DialogNumber reuses this fixture, one case per parameter.
constexpr UINT kTemplate = 130;
// Each identifier belongs to exactly one item of the template built in SetUpTestSuite, and the
// tests find their controls by these numbers.
enum { IDC_NAME = 1024, IDC_PASSWORD = 1026, IDC_SIZE = 1031, IDC_CHECK = 1000, IDC_NUMBER = 1013, IDC_TREE = 1025 };

class Panel : public CDialog {
 public:
  Panel() : CDialog(kTemplate) {}
  // The counts start at zero with each new fixture and are only read after a test has acted.
  int nameChanges = 0, checkClicks = 0, sizeChanges = 0;
  std::vector<UINT> treeCodes;

  void OnNameChange() { ++nameChanges; }
  void OnCheck() { ++checkClicks; }
  void OnSizeChange() { ++sizeChanges; }
  LRESULT OnNotifyTree(WPARAM, LPARAM lParam) {
    // For WM_NOTIFY, lParam points to an NMHDR whose code names the notification, such as
    // TVN_SELCHANGED.
    treeCodes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    return 0;
  }
  // Only notifications from IDC_TREE are taken here; returning TRUE keeps them from the base
  // class, and every other control's notification goes on to CDialog.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (reinterpret_cast<NMHDR*>(lParam)->idFrom == IDC_TREE) {
      *result = OnNotifyTree(wParam, lParam);
      return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Panel, CDialog)
ON_CONTROL(EN_CHANGE, IDC_NAME, OnNameChange)
ON_BN_CLICKED(IDC_CHECK, OnCheck)
ON_CBN_SELCHANGE(IDC_SIZE, OnSizeChange)
END_MESSAGE_MAP()

class StandardControls : public ::testing::Test {
 protected:
  // Runs once before the suite, so kTemplate holds the same template for every test here and for
  // DialogNumber's.
  static void SetUpTestSuite() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200;
    t.cy = 150;
    t.fontFace = "System";
    t.pointSize = 10;
    // Each item gives class, text, identifier, x, y, width and height in dialog units, style and,
    // for the first, an extended style.
    t.items = {
        {"Edit", "", IDC_NAME, 70, 50, 81, 10, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_STATICEDGE},
        {"Edit", "", IDC_PASSWORD, 70, 90, 81, 10, ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP},
        {"Edit", "", IDC_NUMBER, 106, 137, 30, 10, ES_NUMBER},
        {"ComboBox", "", IDC_SIZE, 70, 109, 81, 56, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {"Button", "Region 1", IDC_CHECK, 5, 5, 50, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
        {"SysTreeView32", "", IDC_TREE, 5, 20, 60, 60, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT},
    };
    RegisterDialogTemplate(kTemplate, t);
  }
  // A failed Create ends the test at once, before any control is looked up.
  void SetUp() override {
    ASSERT_TRUE(panel.Create(kTemplate));
    panel.MoveWindow(100, 100, 400, 300);
  }
  Panel panel;
};

TEST_F(StandardControls, EditBoxesKeepTheirTextAndReportChanges) {
  panel.SetDlgItemText(IDC_NAME, "viewer");
  CString text;
  panel.GetDlgItemText(IDC_NAME, text);
  EXPECT_EQ(text, "viewer");
  // Exactly one EN_CHANGE must reach OnNameChange for a single SetDlgItemText.
  EXPECT_EQ(panel.nameChanges, 1) << "setting the text of a one-line box is a change";
  panel.SetDlgItemText(IDC_PASSWORD, " secret ");
  panel.GetDlgItemText(IDC_PASSWORD, text);
  EXPECT_EQ(text, " secret ") << "kept exactly as given";
  auto* number = static_cast<CEdit*>(panel.GetDlgItem(IDC_NUMBER));
  number->SetWindowText("12345");
  number->SetSel(1, 3);
  const DWORD selection = number->GetSel();
  EXPECT_EQ(LOWORD(selection), 1);
  EXPECT_EQ(HIWORD(selection), 3);
}

TEST_F(StandardControls, ComboBoxesHoldItemsAndSelectByMessageWithoutNotifying) {
  CComboBox* combo = static_cast<CComboBox*>(panel.GetDlgItem(IDC_SIZE));
  EXPECT_EQ(combo->AddString("640 * 480"), 0);
  EXPECT_EQ(combo->AddString("320 * 240"), 1);
  EXPECT_EQ(combo->AddString("352 * 288"), 2);
  EXPECT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetCurSel(), 0) << "the first item shows after adding";
  EXPECT_EQ(combo->SetCurSel(2), 2);
  EXPECT_EQ(combo->GetCurSel(), 2);
  // An index past the three items fails and also clears the current selection.
  EXPECT_EQ(combo->SetCurSel(7), CB_ERR);
  EXPECT_EQ(combo->GetCurSel(), CB_ERR);
  CString text;
  combo->GetLBText(1, text);
  EXPECT_EQ(text, "320 * 240");
  // A start of -1 searches the whole list, and an exact search does not match the prefix "352".
  EXPECT_EQ(combo->FindStringExact(-1, "352 * 288"), 2);
  EXPECT_EQ(combo->FindStringExact(-1, "352"), CB_ERR);
  // SelectString matches a prefix from the start: "32" finds "320 * 240" at index 1 and not "352 *
  // 288", and selecting this way raises no CBN_SELCHANGE.
  EXPECT_EQ(combo->SelectString(-1, "32"), 1);
  EXPECT_EQ(panel.sizeChanges, 0);
  CRect rect;
  combo->GetWindowRect(&rect);
  const SIZE units = GetDialogBaseUnits(*FindDialogTemplate(kTemplate));
  // The template's 56 units of height turn into pixels as 56 * cy / 8; with a cy of 16 that is 112
  // pixels, which the closed box must stay below.
  EXPECT_LT(rect.Height(), MulDiv(56, units.cy, 8)) << "one line high; the rest is the dropped list";
  combo->ResetContent();
  EXPECT_EQ(combo->GetCount(), 0);
}

TEST_F(StandardControls, CheckBoxesToggleWhenClicked) {
  CButton* check = static_cast<CButton*>(panel.GetDlgItem(IDC_CHECK));
  CRect rect;
  check->GetWindowRect(&rect);
  // Screen coordinates from GetWindowRect, three pixels inside the box's top-left corner.
  SimulateMouseDown(POINT{rect.left + 3, rect.top + 3});
  SimulateMouseUp(POINT{rect.left + 3, rect.top + 3});
  EXPECT_EQ(check->GetCheck(), BST_CHECKED);
  EXPECT_EQ(panel.checkClicks, 1);
  check->SetCheck(BST_UNCHECKED);
  EXPECT_EQ(check->GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(panel.checkClicks, 1) << "setting the check is no click";
}

TEST_F(StandardControls, TreesHoldItemsReportSelectionAndDrawIntoAContext) {
  CTreeCtrl* tree = static_cast<CTreeCtrl*>(panel.GetDlgItem(IDC_TREE));
  HTREEITEM cameras = tree->InsertItem("Cameras");
  HTREEITEM first = tree->InsertItem("USB Camera", cameras);
  tree->InsertItem("Capture Card", cameras);
  EXPECT_EQ(tree->GetCount(), 3u);
  EXPECT_EQ(tree->GetRootItem(), cameras);
  EXPECT_EQ(tree->GetChildItem(cameras), first);
  EXPECT_EQ(tree->GetItemText(tree->GetNextSiblingItem(first)), "Capture Card");
  tree->SelectItem(first);
  EXPECT_EQ(tree->GetSelectedItem(), first);
  ASSERT_FALSE(panel.treeCodes.empty());
  EXPECT_EQ(panel.treeCodes.back(), TVN_SELCHANGED);
  tree->SetTextColor(RGB(255, 0, 0));
  EXPECT_EQ(tree->GetTextColor(), RGB(255, 0, 0));
  tree->Expand(cameras, TVE_EXPAND);

  CRect client;
  tree->GetClientRect(&client);
  HDC dc = CreateCompatibleDC(nullptr);
  // A 32-bit bitmap of the client size gives every pixel of the tree a readable colour.
  HBITMAP image = CreateBitmap(client.Width(), client.Height(), 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  // The memory context goes in wParam, so the tree paints into the bitmap and not onto the screen.
  tree->SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(dc));
  int red = 0;
  for (int y = 0; y < client.Height(); ++y)
    for (int x = 0; x < client.Width(); ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // The thresholds count reddish blended pixels of the text as well as pure red ones.
      red += GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100;
    }
  EXPECT_GT(red, 5) << "the item texts, in the tree's text colour";
  // The old bitmap is selected back before the context and the bitmap are deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(image);

  EXPECT_TRUE(tree->DeleteAllItems());
  EXPECT_EQ(tree->GetCount(), 0u);
}

}  // namespace

namespace {

struct NumberCase {
  const char* text;
  // Whether GetDlgItemInt reads the text as signed.
  BOOL isSigned;
  UINT value;
  BOOL translated;
};

class DialogNumber : public StandardControls, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(DialogNumber, ReadsTheDecimalNumberOfTheBox) {
  const NumberCase& c = GetParam();
  panel.SetDlgItemText(IDC_NAME, c.text);
  // Starts as the opposite of the expected flag, so the check fails unless GetDlgItemInt writes
  // it.
  BOOL translated = !c.translated;
  EXPECT_EQ(panel.GetDlgItemInt(IDC_NAME, &translated, c.isSigned), c.value);
  EXPECT_EQ(translated, c.translated);
}

// "4294967295" is the largest unsigned 32-bit value and "4294967296" one past it; "2147483648" is
// one past the largest signed value, so a signed read refuses it; "-5" read signed yields
// 4294967291 as a UINT.
INSTANTIATE_TEST_SUITE_P(Texts, DialogNumber,
                         ::testing::Values(NumberCase{"352", FALSE, 352, TRUE}, NumberCase{"  7", FALSE, 7, TRUE},
                                           NumberCase{"-5", TRUE, static_cast<UINT>(-5), TRUE},
                                           NumberCase{"-5", FALSE, 0, FALSE}, NumberCase{"12a", FALSE, 0, FALSE},
                                           NumberCase{"", FALSE, 0, FALSE},
                                           NumberCase{"4294967295", FALSE, 4294967295u, TRUE},
                                           NumberCase{"4294967296", FALSE, 0, FALSE},
                                           NumberCase{"2147483648", TRUE, 0, FALSE}));

TEST_F(StandardControls, NumbersAndChecksByIdentifier) {
  // The cast makes 4294967284, which the signed flag turns back into "-12".
  panel.SetDlgItemInt(IDC_NUMBER, static_cast<UINT>(-12), TRUE);
  CString text;
  panel.GetDlgItemText(IDC_NUMBER, text);
  EXPECT_EQ(text, "-12");
  panel.CheckDlgButton(IDC_CHECK, BST_CHECKED);
  EXPECT_EQ(panel.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_CHECKED));
  // No control has identifier 4711, so the answer is zero.
  EXPECT_EQ(panel.IsDlgButtonChecked(4711), 0u);
}

}  // namespace
