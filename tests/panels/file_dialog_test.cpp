// The dialog layer's standard file dialog and the typing it relies on: the list by
// filter, the file-name box taking folders, files and missing paths, a derived dialog's
// veto, the owner held disabled; keys typed into a one-line box.
#include "panel_support.h"

#include <qlafx/cfiledialog.h>
#include <qlafx/common_controls.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Counts the files offered and turns away the first one.
class CPickyDialog : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  int offered = 0;
  int folderChanges = 0;

 protected:
  void OnFolderChange() override { ++folderChanges; }
  BOOL OnFileNameOK() override { return ++offered == 1; }
};

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ql-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    fs::create_directories(m_root / "Tunes");
    for (const char* name : {"a.WAV", "b.wav", "c.wma", "notes.txt", "Tunes/d.wav"})
      std::ofstream(m_root / name) << "x";
    m_hOwner =
        ::CreateWindowEx(0, WC_GENERIC, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr, nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(m_hOwner);
    fs::remove_all(m_root);
  }

  HWND ActiveDialog() const {
    HWND active = ::GetActiveWindow();
    return active != m_hOwner ? active : nullptr;
  }

  fs::path m_root;
  HWND m_hOwner = nullptr;
};

TEST_F(FileDialogTest, ListsFoldersAndTheFilesOfTheChosenTypeAndTakesTypedNames) {
  BoxRecorder boxes;
  CPickyDialog dlg(TRUE, nullptr, (m_root / "b.wav").c_str(), OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                   "Wave (*.wav)|*.wav|All (*.*)|*.*||", CWnd::FromHandle(m_hOwner));
  ModalScript script({[&] {
    HWND w = ActiveDialog();
    if (!w) return false;
    EXPECT_EQ(WindowText(w), "Open");
    EXPECT_FALSE(::IsWindowEnabled(m_hOwner));
    EXPECT_EQ(ControlText(w, edt1), "b.wav");
    EXPECT_EQ(ControlText(w, stc4), m_root.string());
    EXPECT_EQ(ListedNames(w), (std::vector<std::string>{"..", "Tunes/", "a.WAV", "b.wav"}));
    EXPECT_EQ(dlg.folderChanges, 1);
    // A folder typed into the box is changed into, and the box empties.
    ReplaceText(::GetDlgItem(w, edt1), "Tunes");
    SimulateKey(VK_RETURN, '\r');
    EXPECT_EQ(dlg.GetFolderPath().str(), (m_root / "Tunes").string());
    EXPECT_EQ(ControlText(w, edt1), "");
    EXPECT_EQ(ListedNames(w), (std::vector<std::string>{"..", "d.wav"}));
    EXPECT_EQ(dlg.folderChanges, 2);
    // A path whose folder is missing is refused with a message; the dialog stays.
    ReplaceText(::GetDlgItem(w, edt1), "gone/x.wav");
    SimulateKey(VK_RETURN, '\r');
    EXPECT_TRUE(::IsWindowVisible(w));
    // The first file offered is turned away by the derived dialog, the second taken.
    ReplaceText(::GetDlgItem(w, edt1), "../c.wma");
    ClickWindow(::GetDlgItem(w, IDOK));
    EXPECT_TRUE(::IsWindowVisible(w));
    ClickWindow(::GetDlgItem(w, IDOK));
    return true;
  }});
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(dlg.offered, 2);
  EXPECT_EQ(dlg.GetPathName().str(), (m_root / "c.wma").string());
  EXPECT_EQ(dlg.GetFileName().str(), "c.wma");
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"gone/x.wav\nPath does not exist.\nCheck the path and try again."}));
  EXPECT_TRUE(::IsWindowEnabled(m_hOwner));
}

TEST_F(FileDialogTest, TheFileTypeListChangesWhatIsListedAndEscapeCancels) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "Wave (*.wav)|*.wav|Text or WMA|*.txt;*.WMA|", nullptr);
  // Without an initial folder or file the dialog opens in the current directory.
  ASSERT_EQ(::chdir(m_root.c_str()), 0);
  ModalScript script({[&] {
    HWND w = ActiveDialog();
    if (!w) return false;
    HWND types = ::GetDlgItem(w, cmb1);
    EXPECT_EQ(::SendMessage(types, CB_GETCOUNT, 0, 0), 2);
    ::SendMessage(types, CB_SETCURSEL, 1, 0);
    ::SendMessage(w, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    EXPECT_EQ(ListedNames(w), (std::vector<std::string>{"..", "Tunes/", "c.wma", "notes.txt"}));
    SimulateKey(VK_ESCAPE, 0x1B);
    return true;
  }});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(::chdir("/"), 0);
}

TEST(TypedKeys, AOneLineBoxEditsItsTextKeyByKey) {
  HWND owner =
      ::CreateWindowEx(0, WC_GENERIC, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr, nullptr);
  HWND edit = ::CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner, 7, nullptr, nullptr);
  HWND digits =
      ::CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | ES_NUMBER, 0, 30, 100, 20, owner, 8, nullptr, nullptr);
  ::SetFocus(edit);
  TypeText("abcd");
  SimulateKey(VK_BACK, '\b');
  SimulateKey(VK_HOME);
  SimulateKey(VK_DELETE);
  SimulateKey(VK_END);
  TypeText(".!");
  EXPECT_EQ(WindowText(edit), "bc.!");
  ::SetFocus(digits);
  TypeText("4a2");
  EXPECT_EQ(WindowText(digits), "42");
  ::DestroyWindow(owner);
}

}  // namespace
