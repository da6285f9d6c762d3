// A request to quit, made from another thread while a real message box is up over a
// modal dialog: the box ends first with its cancel answer, then the dialog's loop closes
// the dialog, whose own close handling then sees no loop above it; a loop opened while
// the quit waits ends at once, and the application's loop takes the quit.
#include <qlafx/cdialog.h>
#include <qlafx/dialog_template.h>
#include <qlafx/message_box.h>
#include <qlafx/message_loop.h>
#include <qlafx/messages.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr UINT kTemplate = 9101;
constexpr int kExitCode = 5;
constexpr INT_PTR kClosedResult = 42;

void registerTemplate() {
  if (FindDialogTemplate(kTemplate)) return;
  DialogTemplate t;
  t.cx = 100;
  t.cy = 50;
  t.title = "Quit";
  RegisterDialogTemplate(kTemplate, t);
}

// What the timers, plain functions, share with the test.
struct Scene {
  HWND dialog = nullptr;
  UINT boxType = MB_OK;
  int boxAnswer = 0;
  BOOL loopAboveInBox = FALSE;
  BOOL loopAboveInDialog = TRUE;
};
Scene scene;

// A dialog that records its close. The window system's close ends it with its own
// result; with bKeepOpen it refuses to end, as the main window refuses Escape.
class ClosingDialog : public CDialog {
 public:
  explicit ClosingDialog(bool bKeepOpen = false) : CDialog(kTemplate), m_bKeepOpen(bKeepOpen) {}
  int closes = 0;
  BOOL loopAboveAtClose = TRUE;

 protected:
  BOOL OnInitDialog() override {
    scene.dialog = m_hWnd;
    return CDialog::OnInitDialog();
  }
  LRESULT OnClose(WPARAM, LPARAM) {
    ++closes;
    loopAboveAtClose = IsModalLoopAbove(m_hWnd);
    if (!m_bKeepOpen) EndDialog(static_cast<int>(kClosedResult));
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool m_bKeepOpen;
};

BEGIN_MESSAGE_MAP(ClosingDialog, CDialog)
ON_MESSAGE(WM_CLOSE, OnClose)
END_MESSAGE_MAP()

constexpr UINT_PTR kOpenBox = 1, kQuitInBox = 2;

// Runs in the box's loop: the request comes from another thread.
void QuitInBox(HWND window, UINT, UINT_PTR, DWORD) {
  KillTimer(window, kQuitInBox);
  scene.loopAboveInBox = IsModalLoopAbove(scene.dialog);
  std::thread([] { PostQuitMessage(kExitCode); }).join();
}

// Runs in the dialog's loop.
void OpenBox(HWND window, UINT, UINT_PTR, DWORD) {
  KillTimer(window, kOpenBox);
  scene.loopAboveInDialog = IsModalLoopAbove(scene.dialog);
  SetTimer(window, kQuitInBox, 1, &QuitInBox);
  scene.boxAnswer = MessageBox(nullptr, "Stop remote monitoring.", "quorbel-live", scene.boxType);
}

struct BoxCase {
  UINT type;
  int cancelAnswer;
};

TEST(Quit, EndsTheBoxAsCancelledThenClosesTheDialogThenTheApplicationLoopTakesIt) {
  registerTemplate();
  for (const BoxCase& c :
       {BoxCase{MB_OK, IDOK}, BoxCase{MB_YESNO | MB_ICONQUESTION, IDNO}, BoxCase{MB_OKCANCEL, IDCANCEL}}) {
    SCOPED_TRACE(c.type);
    scene = Scene{};
    scene.boxType = c.type;
    HWND helper = CreateWindowEx(0, WC_GENERIC, "", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(helper, nullptr);
    SetTimer(helper, kOpenBox, 1, &OpenBox);
    ClosingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kClosedResult);
    EXPECT_EQ(scene.boxAnswer, c.cancelAnswer);
    EXPECT_FALSE(scene.loopAboveInDialog);
    EXPECT_TRUE(scene.loopAboveInBox);
    EXPECT_EQ(dialog.closes, 1);
    EXPECT_FALSE(dialog.loopAboveAtClose) << "the box's loop had ended before the dialog was closed";

    // While the quit waits, a loop opened ends at once; a dialog that refuses to close
    // is cancelled all the same.
    ClosingDialog stubborn(true);
    EXPECT_EQ(stubborn.DoModal(), IDCANCEL);
    EXPECT_EQ(stubborn.closes, 1);
    EXPECT_EQ(MessageBox(nullptr, "Later", "quorbel-live", c.type), c.cancelAnswer);

    // The application's loop takes the quit, and loops run again afterwards.
    EXPECT_EQ(RunMessageLoop(), kExitCode);
    SetTimer(helper, kOpenBox, 1, [](HWND window, UINT, UINT_PTR, DWORD) {
      KillTimer(window, kOpenBox);
      EndDialog(scene.dialog, 7);
    });
    ClosingDialog later;
    EXPECT_EQ(later.DoModal(), 7);
    EXPECT_EQ(later.closes, 0);
    DestroyWindow(helper);
  }
}

TEST(Quit, ModalLoopAboveTellsWhetherALoopRunsInsideTheWindowsOwn) {
  registerTemplate();
  HWND plain = CreateWindowEx(0, WC_GENERIC, "", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr);
  // No loop at all: nothing above any window.
  EXPECT_FALSE(IsModalLoopAbove(plain));
  scene = Scene{};
  SetTimer(plain, kOpenBox, 1, [](HWND window, UINT, UINT_PTR, DWORD) {
    KillTimer(window, kOpenBox);
    scene.loopAboveInDialog = IsModalLoopAbove(scene.dialog);
    // A window that runs no loop of its own has every running loop above it.
    scene.loopAboveInBox = IsModalLoopAbove(window);
    EndDialog(scene.dialog, 1);
  });
  ClosingDialog dialog;
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_FALSE(scene.loopAboveInDialog);
  EXPECT_TRUE(scene.loopAboveInBox);
  DestroyWindow(plain);
}

}  // namespace
