// The folder picker driven as a user drives it, by keys and clicks, in a scratch tree:
// completion, the Open button on every kind of path, Enter, and its captions.
#include "panel_support.h"

#include <folder_dialog.h>

#include <qlafx/common_controls.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh scratch folder under /tmp with a fixed set of entries, plus a visible
// owner window over which the picker runs modally.
class FolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ql-picker-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    // Camera and camel share a prefix, Delta has a child, v1.2 contains a dot, and locked and
    // readonly get restrictive modes below. beta.txt beside Beta and file.txt are files the picker
    // must not treat as folders.
    for (const char* folder : {"Alpha", "Beta", "Camera", "camel", "Delta/Inner", "locked", "readonly", "v1.2"})
      fs::create_directories(m_root / folder);
    std::ofstream(m_root / "beta.txt") << "not a folder";
    std::ofstream(m_root / "file.txt") << "not a folder";
    // Mode 0 makes locked impossible to list, and 0555 makes readonly impossible to create
    // anything in; the Open cases depend on both.
    chmod((m_root / "locked").c_str(), 0);
    chmod((m_root / "readonly").c_str(), 0555);
    m_hOwner = ::CreateWindowEx(0, WC_GENERIC, "owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, 0, nullptr,
                                nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(m_hOwner);
    // Both modes are restored before removal, because remove_all has to open each folder to empty
    // it.
    chmod((m_root / "locked").c_str(), 0755);
    chmod((m_root / "readonly").c_str(), 0755);
    fs::remove_all(m_root);
  }

  // Ends with the slash the path edit shows after a folder.
  std::string Root() const { return m_root.string() + "/"; }

  // Runs the picker; the steps start once its window is up and focused on the path edit.
  INT_PTR Run(CFolderDialog& dlg, std::vector<std::function<bool()>> steps) {
    // The first step waits for the dialog. It reports false while no window, or only the owner, is
    // active, then records the dialog and its path edit for the later steps.
    steps.insert(steps.begin(), [this] {
      HWND active = ::GetActiveWindow();
      if (!active || active == m_hOwner) return false;
      m_hDialog = active;
      m_hEdit = ::GetDlgItem(active, IDC_FOLDER_PATH);
      return m_hEdit != nullptr;
    });
    ModalScript script(std::move(steps));
    const INT_PTR result = dlg.DoModal();
    EXPECT_TRUE(script.Done());
    return result;
  }

  // Wraps a step that always finishes in one go into the bool form the script takes.
  static std::function<bool()> Do(std::function<void()> step) {
    return [step] {
      step();
      return true;
    };
  }

  std::string EditText() const { return WindowText(m_hEdit); }
  // EM_GETSEL writes the start and end character offsets; x holds the start and y the end.
  POINT Selection() const {
    DWORD start = 0, end = 0;
    ::SendMessage(m_hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return POINT{static_cast<LONG>(start), static_cast<LONG>(end)};
  }

  fs::path m_root;
  HWND m_hOwner = nullptr;
  HWND m_hDialog = nullptr;
  HWND m_hEdit = nullptr;
};

TEST_F(FolderPickerTest, ShowsItsCaptionsAndPathOverTheHiddenStandardControlsModalOverItsOwner) {
  CFolderDialog dlg(Root().c_str(), nullptr, CWnd::FromHandle(m_hOwner));
  dlg.SetTitle("\xE5\xBD\xB1\xE5\x83\x8F");
  dlg.SetLabel("Save in:");
  dlg.SetButtonText("Choose");
  // The caption, label and button text set before DoModal must show on the running dialog, and the
  // standard OK button and file-name box must be hidden behind the picker's own Open button and
  // path edit.
  const INT_PTR result = Run(dlg, {Do([&] {
                               EXPECT_EQ(WindowText(m_hDialog), "\xE5\xBD\xB1\xE5\x83\x8F");
                               EXPECT_EQ(ControlText(m_hDialog, stc3), "Save in:");
                               EXPECT_EQ(WindowText(::GetDlgItem(m_hDialog, IDC_FOLDER_OPEN)), "Choose");
                               EXPECT_EQ(EditText(), Root());
                               EXPECT_EQ(::GetFocus(), m_hEdit);
                               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(m_hDialog, IDOK)));
                               EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(m_hDialog, edt1)));
                               EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(m_hDialog, IDC_FOLDER_OPEN)));
                               // The owner is disabled while the picker is up and enabled again
                               // once it closes, which is checked after Run.
                               EXPECT_FALSE(::IsWindowEnabled(m_hOwner));
                               // Escape in the path edit cancels.
                               SimulateKey(VK_ESCAPE, 0x1B);
                             })});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(::IsWindowEnabled(m_hOwner));
}

// Typing after the folder shown: text and selection afterwards.
struct TypingCase {
  const char* keys;      // '\b' is backspace
  const char* text;      // expected, after the root
  int selStart, selEnd;  // expected, counted after the root
};

TEST_F(FolderPickerTest, TypingCompletesAFolderNameOnlyWhenExactlyOneFolderMatches) {
  // Example "al": Alpha is the only folder starting with "al" in any case, so the edit shows root
  // + "Alpha" with "pha" (offsets 2 to 5) selected. The next key types over that tail, as "alx"
  // shows.
  const TypingCase cases[] = {
      {"al", "Alpha", 2, 5},  // any case matches; the real name goes in
      {"Be", "Beta", 2, 4},   // beta.txt is a file
      {"Cam", "Cam", 3, 3},   // Camera and camel: two matches
      {"alx", "Alx", 3, 3},   // typing over the completed tail
      {"al\b", "Al", 2, 2},   // backspace takes the tail and never completes
      {"Delta/In", "Delta/Inner", 8, 11},
      {"zz", "zz", 2, 2},
      {"v1.", "v1.2", 3, 4},  // a dot types, never deletes
  };
  // A fresh dialog for each case, so no case starts from another case's text.
  for (const TypingCase& c : cases) {
    CFolderDialog dlg(Root().c_str(), nullptr, CWnd::FromHandle(m_hOwner));
    Run(dlg, {Do([&] {
          for (const char* key = c.keys; *key; ++key) {
            if (*key == '\b') {
              SimulateKey(VK_BACK, '\b');
            } else {
              TypeText(std::string(1, *key));
            }
          }
          // The offsets in the cases count from the end of the root text the edit starts with.
          const int base = static_cast<int>(Root().size());
          EXPECT_EQ(EditText(), Root() + c.text) << c.keys;
          EXPECT_EQ(Selection().x, base + c.selStart) << c.keys;
          EXPECT_EQ(Selection().y, base + c.selEnd) << c.keys;
          SimulateKey(VK_ESCAPE, 0x1B);
        })});
  }
}

// Typing the slash after a full folder name moves into that folder, while the edit keeps the text
// and the focus.
TEST_F(FolderPickerTest, TypingAFolderNameWithItsSlashGoesIntoIt) {
  CFolderDialog dlg(Root().c_str(), nullptr, CWnd::FromHandle(m_hOwner));
  Run(dlg, {Do([&] {
        TypeText("Delta/");
        EXPECT_EQ(dlg.GetFolderPath(), m_root.string() + "/Delta");
        EXPECT_EQ(EditText(), Root() + "Delta/");
        EXPECT_EQ(::GetFocus(), m_hEdit);
        SimulateKey(VK_ESCAPE, 0x1B);
      })});
}

// The Open button on a typed path.
struct OpenCase {
  const char* name;
  const char* typed;  // after the root, or absolute when it begins with '/'
  // Replies handed, in order, to the message boxes the picker raises.
  std::vector<int> answers;
  std::vector<std::string> messages;  // "%" stands for the typed path
  // True when the dialog should close with IDOK; false when it should stay until Escape cancels
  // it.
  bool ends;
  const char* folder;  // the result, after the root, when it ends
};

TEST_F(FolderPickerTest, TheOpenButtonAcceptsOnlyAFolderItReaches) {
  // 300 characters is longer than the 255 bytes common file systems allow for one name, so
  // creating it fails even after the reply yes.
  const std::string tooLong(300, 'n');
  const OpenCase cases[] = {
      {"existing folder", "Delta", {}, {}, true, "Delta/"},
      {"trailing slash", "Delta/", {}, {}, true, "Delta/"},
      {"empty: the folder shown", "", {}, {}, true, ""},
      {"file", "file.txt", {}, {"%\nThis is a file not a directory."}, false, nullptr},
      {"below a file", "file.txt/sub", {}, {"%\nThe drive is invalid."}, false, nullptr},
      {"missing, created",
       "New/Sub",
       {IDYES},
       {"%\nThis folder does not exist.\n\nDo you want to create it?"},
       true,
       "New/Sub/"},
      {"missing, not wanted",
       "Later",
       {IDNO},
       {"%\nThis folder does not exist.\n\nDo you want to create it?"},
       false,
       nullptr},
      {"cannot be created",
       "readonly/x",
       {IDYES},
       {"%\nThis folder does not exist.\n\nDo you want to create it?",
        "You do not have permission\nto create this folder."},
       false,
       nullptr},
      {"cannot be listed", "locked", {}, {"%\nThis folder cannot be opened."}, false, nullptr},
      {"name too long",
       tooLong.c_str(),
       {IDYES},
       {"%\nThis folder does not exist.\n\nDo you want to create it?",
        "You do not have permission\nto create this folder."},
       false,
       nullptr},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedNoFileOverride asAUser;
    BoxRecorder boxes;
    // The replies are queued before the dialog runs, so each box it raises takes the next one.
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    // Relative cases get the root prepended. The empty case stays empty, and Open takes that as
    // the folder shown.
    const std::string typed = c.typed[0] == '/' || !*c.typed ? c.typed : Root() + c.typed;
    CFolderDialog dlg(Root().c_str(), nullptr, CWnd::FromHandle(m_hOwner));
    bool stayed = false;
    const INT_PTR result = Run(dlg, {Do([&] {
                                 ::SetWindowText(m_hEdit, typed.c_str());
                                 ClickWindow(::GetDlgItem(m_hDialog, IDC_FOLDER_OPEN));
                                 // If the dialog is still visible after the click, Open refused.
                                 // The step then checks that the text and focus were left as
                                 // typed, and cancels.
                                 stayed = ::IsWindowVisible(m_hDialog);
                                 if (!stayed) return;
                                 EXPECT_EQ(EditText(), typed);
                                 EXPECT_EQ(::GetFocus(), m_hEdit);
                                 SimulateKey(VK_ESCAPE, 0x1B);
                               })});
    std::vector<std::string> expected;
    for (std::string message : c.messages) {
      const size_t mark = message.find('%');
      if (mark != std::string::npos)
        message.replace(mark, 1, typed.back() == '/' ? typed.substr(0, typed.size() - 1) : typed);
      expected.push_back(message);
    }
    EXPECT_EQ(boxes.texts, expected);
    EXPECT_EQ(result, c.ends ? IDOK : IDCANCEL);
    EXPECT_EQ(stayed, !c.ends);
    if (c.ends) {
      // Accepted folders come back with a trailing slash, so typing "Delta" gives root + "Delta/",
      // and the empty case gives the root itself.
      EXPECT_EQ(dlg.GetSelectedFolder().str(), Root() + c.folder);
    }
  }
  // Only the missing folder answered yes, with permission to create it, leaves anything behind.
  EXPECT_TRUE(fs::is_directory(m_root / "New/Sub"));
  EXPECT_FALSE(fs::exists(m_root / "Later"));
  EXPECT_FALSE(fs::exists(m_root / "readonly/x"));
}

// Enter never closes the picker. It moves into an existing folder, stays put on a file without
// raising a box, and offers to create a missing folder; that offer is answered by the queued
// IDYES.
TEST_F(FolderPickerTest, EnterGoesToTheTypedFolderAndKeepsTheDialogOpen) {
  BoxRecorder boxes;
  boxes.answers = {IDYES};
  CFolderDialog dlg(Root().c_str(), nullptr, CWnd::FromHandle(m_hOwner));
  const INT_PTR result = Run(dlg, {Do([&] {
                               ::SetWindowText(m_hEdit, (Root() + "Beta").c_str());
                               SimulateKey(VK_RETURN, '\r');
                               EXPECT_EQ(dlg.GetFolderPath(), m_root.string() + "/Beta");
                               EXPECT_EQ(EditText(), Root() + "Beta/");
                               EXPECT_TRUE(::IsWindowVisible(m_hDialog));
                               // An existing file: the dialog just stays where it was.
                               ::SetWindowText(m_hEdit, (Root() + "file.txt").c_str());
                               SimulateKey(VK_RETURN, '\r');
                               EXPECT_EQ(dlg.GetFolderPath(), m_root.string() + "/Beta");
                               EXPECT_TRUE(boxes.texts.empty());
                               // A missing folder is created on request and shown.
                               ::SetWindowText(m_hEdit, (Root() + "Brand/New/").c_str());
                               SimulateKey(VK_RETURN, '\r');
                               EXPECT_EQ(dlg.GetFolderPath(), m_root.string() + "/Brand/New");
                               EXPECT_TRUE(::IsWindowVisible(m_hDialog));
                               // Then the Open button with the text as Enter left it.
                               ClickWindow(::GetDlgItem(m_hDialog, IDC_FOLDER_OPEN));
                             })});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.GetSelectedFolder().str(), Root() + "Brand/New/");
  ASSERT_EQ(boxes.texts.size(), 1u);
  // The box names the folder without the trailing slash that was typed.
  EXPECT_EQ(boxes.texts[0], Root() + "Brand/New\nThis folder does not exist.\n\nDo you want to create it?");
}

// The heading's pixels as the dialog shows them now.
std::vector<COLORREF> HeadingPicture(HWND dialog) {
  HWND heading = ::GetDlgItem(dialog, stc4);
  RECT rect;
  ::GetWindowRect(heading, &rect);
  POINT origin{rect.left, rect.top};
  ::ScreenToClient(dialog, &origin);
  HBITMAP picture = GrabWindow(dialog);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, picture);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < rect.bottom - rect.top; ++y)
    for (int x = 0; x < rect.right - rect.left; ++x) pixels.push_back(::GetPixel(dc, origin.x + x, origin.y + y));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(picture);
  return pixels;
}

int Differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  // A size mismatch counts as the larger size, so two pictures of different sizes never compare as
  // equal.
  if (a.size() != b.size()) return static_cast<int>(std::max(a.size(), b.size()));
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The second way types relative to the folder the first way reached, so the order of ways matters,
// and Beta/Inner has to exist before the dialog starts.
TEST_F(FolderPickerTest, TheHeadingShowsTheFolderThatATypedPathLeadsTo) {
  // Each way of typing a path into the field, and the folder the list then shows.
  const std::pair<std::function<void(HWND)>, const char*> ways[] = {
      {[this](HWND edit) {
         ::SetWindowText(edit, (Root() + "Beta").c_str());
         SimulateKey(VK_RETURN, '\r');
       },
       "/Beta"},
      {[](HWND) { TypeText("Inner/"); }, "/Beta/Inner"},
  };
  fs::create_directories(m_root / "Beta/Inner");
  CFolderDialog dlg(Root().c_str(), nullptr, CWnd::FromHandle(m_hOwner));
  Run(dlg, {Do([&] {
        std::vector<COLORREF> before = HeadingPicture(m_hDialog);
        for (const auto& [type, folder] : ways) {
          type(m_hEdit);
          EXPECT_EQ(dlg.GetFolderPath(), m_root.string() + folder);
          EXPECT_EQ(ControlText(m_hDialog, stc4), m_root.string() + folder);
          const std::vector<COLORREF> shown = HeadingPicture(m_hDialog);
          // A changed picture shows the heading was repainted after the move to the new folder.
          EXPECT_GT(Differing(shown, before), 0) << folder << ": the heading still shows the folder before";
          ::InvalidateRect(::GetDlgItem(m_hDialog, stc4), nullptr, TRUE);
          EXPECT_EQ(Differing(shown, HeadingPicture(m_hDialog)), 0) << folder << ": the heading is not what it holds";
          // The next way is compared against this folder's picture.
          before = shown;
        }
        SaveReview(m_hDialog, "folder-picker-typed-path");
        SimulateKey(VK_ESCAPE, 0x1B);
      })});
}

// Tab from the path edit reaches the Open button, and Enter on that button accepts the typed
// folder just as a click does.
TEST_F(FolderPickerTest, TabMovesToTheOpenButtonAndEnterThereOpens) {
  CFolderDialog dlg(Root().c_str(), nullptr, CWnd::FromHandle(m_hOwner));
  const INT_PTR result = Run(dlg, {Do([&] {
                               ::SetWindowText(m_hEdit, (Root() + "Alpha").c_str());
                               SimulateKey(VK_TAB, '\t');
                               EXPECT_EQ(::GetFocus(), ::GetDlgItem(m_hDialog, IDC_FOLDER_OPEN));
                               SimulateKey(VK_RETURN, '\r');
                             })});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.GetSelectedFolder().str(), Root() + "Alpha/");
}

}  // namespace
