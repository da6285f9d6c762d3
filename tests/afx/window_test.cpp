// Windows and messages: message maps, default processing, posting from other
// threads, timers, capture, reflection, regions, dialogs and dragging.
#include <qlafx/cdialog.h>
#include <qlafx/controls.h>
#include <qlafx/message_box.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

void pumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

template <typename Done>
bool pumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

constexpr UINT WM_RECORD = WM_APP + 1;

// A top-level window that records what reaches its handlers.
class RecordingWnd : public CWnd {
 public:
  BOOL CreateTop(int x, int y, int w, int h) {
    return CreateEx(0, WC_GENERIC, "top", WS_POPUP | WS_VISIBLE, CRect(x, y, x + w, y + h), nullptr, 0);
  }
  std::vector<UINT> messages;
  std::vector<WPARAM> recorded;
  std::vector<UINT_PTR> timers;
  std::vector<CPoint> points;
  std::vector<HWND> captureChanges;
  int paints = 0;
  CRect paintBox;
  bool dragOnPress = false;

  void OnLButtonDown(UINT flags, CPoint p) {
    messages.push_back(WM_LBUTTONDOWN);
    points.push_back(p);
    if (dragOnPress) PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    CWnd::OnLButtonDown(flags, p);
  }
  void OnMouseMove(UINT, CPoint p) {
    messages.push_back(WM_MOUSEMOVE);
    points.push_back(p);
  }
  void OnTimer(UINT_PTR id) { timers.push_back(id); }
  void OnCaptureChanged(CWnd* next) { captureChanges.push_back(next ? next->m_hWnd : nullptr); }
  void OnPaint() {
    CPaintDC dc(this);
    ++paints;
    dc.GetClipBox(&paintBox);
    dc.FillSolidRect(0, 0, 10, 10, RGB(0, 128, 0));
  }
  LRESULT OnRecord(WPARAM wParam, LPARAM) {
    recorded.push_back(wParam);
    return 42;
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RecordingWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_CAPTURECHANGED()
ON_WM_PAINT()
ON_MESSAGE(WM_RECORD, OnRecord)
END_MESSAGE_MAP()

TEST(MessageMap, RoutesMappedMessagesAndDefaultsTheRest) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(0, 0, 50, 40));
  EXPECT_EQ(w.SendMessage(WM_RECORD, 7), 42);
  EXPECT_EQ(w.recorded, std::vector<WPARAM>{7});
  w.SetWindowText("caption");
  CString text;
  w.GetWindowText(text);
  EXPECT_EQ(text, "caption") << "an unmapped message reaches the default procedure";
  w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 5));
  ASSERT_EQ(w.points.size(), 1u);
  EXPECT_EQ(w.points[0], CPoint(-3, 5)) << "coordinates are signed";
}

TEST(MessageMap, PaintsOnlyTheInvalidArea) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(0, 0, 50, 40));
  w.UpdateWindow();
  const int before = w.paints;
  w.UpdateWindow();
  EXPECT_EQ(w.paints, before) << "nothing invalid, nothing painted";
  CRect part(5, 6, 15, 16);
  w.InvalidateRect(part, FALSE);
  w.UpdateWindow();
  EXPECT_EQ(w.paints, before + 1);
  EXPECT_EQ(w.paintBox, part);
  HBITMAP picture = GrabWindow(w.m_hWnd);
  ASSERT_NE(picture, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  EXPECT_EQ(GetPixel(dc, 7, 7), RGB(0, 128, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
}

// Every pixel of a window's image reaches the screen as it is, whatever the window's size
// against the strips in which the image is handed over.
TEST(Painting, TheShownPictureIsTheWindowsImagePixelForPixel) {
  const struct { int width, height; } sizes[] = {{1, 1}, {37, 15}, {37, 16}, {53, 17}, {160, 121}};
  for (const auto& size : sizes) {
    RecordingWnd w;
    ASSERT_TRUE(w.CreateTop(0, 0, size.width, size.height));
    w.UpdateWindow();
    const auto colourAt = [](int x, int y) { return RGB(x * 7 + y, y * 13 + 1, (x ^ y) * 3); };
    HDC dc = GetDC(w.m_hWnd);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) SetPixel(dc, x, y, colourAt(x, y));
    }
    ReleaseDC(w.m_hWnd, dc);
    HBITMAP picture = GrabWindow(w.m_hWnd);
    ASSERT_NE(picture, nullptr);
    HDC grab = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(grab, picture);
    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) wrong += GetPixel(grab, x, y) != colourAt(x, y);
    }
    EXPECT_EQ(wrong, 0) << size.width << "x" << size.height;
    SelectObject(grab, old);
    DeleteDC(grab);
    DeleteObject(picture);
  }
}

TEST(PostMessage, ArrivesInOrderFromAnotherThread) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(0, 0, 20, 20));
  HWND target = w.m_hWnd;
  // The loop runs while the other thread posts, as it does for a streaming thread.
  std::thread poster([target] {
    for (WPARAM i = 0; i < 200; ++i) PostMessage(target, WM_RECORD, i, 0);
  });
  const bool bAll = pumpUntil([&] { return w.recorded.size() == 200; });
  poster.join();
  ASSERT_TRUE(bAll);
  for (WPARAM i = 0; i < 200; ++i) EXPECT_EQ(w.recorded[i], i);
}

TEST(PostMessage, ToADestroyedWindowIsDroppedAndRefused) {
  auto w = std::make_unique<RecordingWnd>();
  ASSERT_TRUE(w->CreateTop(0, 0, 20, 20));
  HWND handle = w->m_hWnd;
  EXPECT_TRUE(PostMessage(handle, WM_RECORD, 1, 0));
  w->DestroyWindow();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_FALSE(PostMessage(handle, WM_RECORD, 2, 0));
  PumpWaitingMessages();
  EXPECT_TRUE(w->recorded.empty());
}

TEST(Timers, TickWithTheirNumberAndRestartWhenSetAgain) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(0, 0, 20, 20));
  EXPECT_EQ(w.SetTimer(99, 5, nullptr), 99u);
  w.SetTimer(100, 5, nullptr);
  w.SetTimer(7, 5, nullptr);
  w.SetTimer(7, 600000, nullptr);  // the same number, a new period
  EXPECT_EQ(GetTimerPeriod(w, 7), 600000u);
  EXPECT_EQ(GetTimerPeriod(w, 99), 5u);
  EXPECT_EQ(GetTimerPeriod(w, 8), 0u);
  ASSERT_TRUE(pumpUntil([&] {
    return std::count(w.timers.begin(), w.timers.end(), 99) >= 2 &&
           std::count(w.timers.begin(), w.timers.end(), 100) >= 2;
  }));
  EXPECT_EQ(std::count(w.timers.begin(), w.timers.end(), 7), 0);
  EXPECT_TRUE(w.KillTimer(99));
  EXPECT_FALSE(w.KillTimer(99));
  EXPECT_EQ(GetTimerPeriod(w, 99), 0u);
  w.timers.clear();
  pumpFor(std::chrono::milliseconds(40));
  EXPECT_EQ(std::count(w.timers.begin(), w.timers.end(), 99), 0);
  EXPECT_GT(std::count(w.timers.begin(), w.timers.end(), 100), 0);
}

TEST(Capture, ChangesAreReportedAndInputFollowsTheCapture) {
  RecordingWnd a, b;
  ASSERT_TRUE(a.CreateTop(0, 0, 30, 30));
  ASSERT_TRUE(b.CreateTop(100, 100, 30, 30));
  a.SetCapture();
  b.SetCapture();
  ASSERT_EQ(a.captureChanges.size(), 1u);
  EXPECT_EQ(a.captureChanges[0], b.m_hWnd);
  SimulateMouseMove(POINT{10, 12});  // over a, captured by b
  ASSERT_FALSE(b.points.empty());
  EXPECT_EQ(b.points.back(), CPoint(-90, -88));
  EXPECT_TRUE(a.points.empty());
  ReleaseCapture();
  ASSERT_EQ(b.captureChanges.size(), 1u);
  EXPECT_EQ(b.captureChanges[0], nullptr);
  SimulateMouseMove(POINT{11, 12});
  ASSERT_FALSE(a.points.empty());
  EXPECT_EQ(a.points.back(), CPoint(11, 12));
}

TEST(Input, ADisabledChildPassesItsInputToItsParent) {
  RecordingWnd parent;
  ASSERT_TRUE(parent.CreateTop(0, 0, 60, 60));
  CButton button;
  ASSERT_TRUE(button.Create("b", WS_VISIBLE, CRect(10, 10, 30, 30), &parent, 5));
  SimulateMouseMove(POINT{15, 15});
  EXPECT_TRUE(parent.points.empty());
  button.EnableWindow(FALSE);
  SimulateMouseMove(POINT{16, 15});
  ASSERT_FALSE(parent.points.empty());
  EXPECT_EQ(parent.points.back(), CPoint(16, 15));
}

TEST(WindowRegion, ShapesHitTesting) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(200, 200, 40, 40));
  HRGN shape = CreateRectRgn(10, 10, 40, 40);
  EXPECT_TRUE(w.SetWindowRgn(shape, TRUE));
  EXPECT_EQ(WindowFromPoint(POINT{205, 205}), nullptr);
  EXPECT_EQ(WindowFromPoint(POINT{215, 215}), w.m_hWnd);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(w.m_hWnd, copy), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(copy, 10, 10));
  DeleteObject(copy);
  w.SetWindowRgn(nullptr, TRUE);
  EXPECT_EQ(WindowFromPoint(POINT{205, 205}), w.m_hWnd);
}

TEST(CaptionDrag, MovesTheWindowWithTheMouse) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(300, 300, 40, 40));
  w.dragOnPress = true;
  SimulateMouseDown(POINT{310, 310});
  PumpWaitingMessages();  // the posted WM_NCLBUTTONDOWN starts the move
  SimulateMouseMove(POINT{350, 330});
  SimulateMouseUp(POINT{350, 330});
  CRect rect;
  w.GetWindowRect(&rect);
  EXPECT_EQ(rect.TopLeft(), CPoint(340, 320));
  SimulateMouseMove(POINT{360, 360});
  w.GetWindowRect(&rect);
  EXPECT_EQ(rect.TopLeft(), CPoint(340, 320)) << "the move ends with the release";
}

// A disabled control gives its press to its window, which asks for a move by its caption
// as a skinned window does: the press moves nothing. A press beside it still does.
TEST(CaptionDrag, APressOnADisabledControlMovesNothing) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(300, 300, 80, 40));
  w.dragOnPress = true;
  CButton button;
  ASSERT_TRUE(button.Create("Send", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, CRect(40, 0, 80, 40), &w, 7));
  const struct {
    const char* name;
    POINT press;
    CPoint topLeftAfter;
  } cases[] = {{"the disabled control", POINT{360, 310}, CPoint(300, 300)},
               {"beside it", POINT{310, 310}, CPoint(320, 310)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulateMouseDown(c.press);
    PumpWaitingMessages();
    SimulateMouseMove(POINT{c.press.x + 20, c.press.y + 10});
    SimulateMouseUp(POINT{c.press.x + 20, c.press.y + 10});
    CRect rect;
    w.GetWindowRect(&rect);
    EXPECT_EQ(rect.TopLeft(), c.topLeftAfter);
  }
}

// A button that handles its own click notification.
class SelfClickButton : public CButton {
 public:
  int clicks = 0;
  void OnClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfClickButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class OwnerDrawnButton : public CButton {
 public:
  std::vector<UINT> states;
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    states.push_back(item->itemState);
    CDC* dc = CDC::FromHandle(item->hDC);
    dc->FillSolidRect(&item->rcItem, (item->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
  }
};

class ParentWnd : public RecordingWnd {
 public:
  int parentClicks = 0;
  void OnButton() { ++parentClicks; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ParentWnd, RecordingWnd)
ON_BN_CLICKED(11, OnButton)
ON_BN_CLICKED(12, OnButton)
END_MESSAGE_MAP()

TEST(Reflection, NotificationsReachTheControlBeforeTheParent) {
  ParentWnd parent;
  ASSERT_TRUE(parent.CreateTop(0, 400, 100, 40));
  SelfClickButton self;
  ASSERT_TRUE(self.Create("self", WS_VISIBLE, CRect(0, 0, 40, 20), &parent, 11));
  CButton plain;
  ASSERT_TRUE(plain.Create("plain", WS_VISIBLE, CRect(50, 0, 90, 20), &parent, 12));
  SimulateMouseDown(POINT{10, 410});
  SimulateMouseUp(POINT{10, 410});
  EXPECT_EQ(self.clicks, 1);
  EXPECT_EQ(parent.parentClicks, 0) << "a reflected notification is consumed";
  SimulateMouseDown(POINT{60, 410});
  SimulateMouseMove(POINT{60, 435});  // off the button before release: no click
  SimulateMouseUp(POINT{60, 435});
  EXPECT_EQ(parent.parentClicks, 0);
  SimulateMouseDown(POINT{60, 410});
  SimulateMouseUp(POINT{60, 410});
  EXPECT_EQ(parent.parentClicks, 1);
}

TEST(Reflection, OwnerDrawnButtonsDrawThemselvesWithTheirState) {
  RecordingWnd parent;
  ASSERT_TRUE(parent.CreateTop(0, 500, 60, 40));
  OwnerDrawnButton button;
  ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 20, 20), &parent, 0));
  button.UpdateWindow();
  ASSERT_FALSE(button.states.empty());
  EXPECT_FALSE(button.states.back() & ODS_SELECTED);
  SimulateMouseDown(POINT{5, 505});
  button.UpdateWindow();
  EXPECT_TRUE(button.states.back() & ODS_SELECTED);
  HBITMAP picture = GrabWindow(parent.m_hWnd);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
  SimulateMouseUp(POINT{5, 505});
  button.EnableWindow(FALSE);
  button.UpdateWindow();
  EXPECT_TRUE(button.states.back() & ODS_DISABLED);
}

constexpr UINT kTemplate = 9001;

class KeyDialog : public CDialog {
 public:
  KeyDialog() : CDialog(kTemplate) {}
  int oks = 0, cancels = 0;
  bool inited = false;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    inited = true;
    return TRUE;
  }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
};

void registerTemplate() {
  DialogTemplate t;
  t.cx = 100;
  t.cy = 50;
  t.title = "Keys";
  t.items.push_back(DialogItemTemplate{"Button", "OK", IDOK, 10, 10, 40, 14, WS_TABSTOP | BS_DEFPUSHBUTTON});
  t.items.push_back(DialogItemTemplate{"Static", "label", 100, 10, 30, 40, 10, SS_LEFT});
  RegisterDialogTemplate(kTemplate, t);
}

TEST(Dialog, TemplateControlsAndEnterEscapeRouting) {
  registerTemplate();
  KeyDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  dialog.ShowWindow(SW_SHOW);
  EXPECT_TRUE(dialog.inited);
  CWnd* ok = dialog.GetDlgItem(IDOK);
  ASSERT_NE(ok, nullptr);
  CRect okRect;
  ok->GetWindowRect(&okRect);
  const SIZE units = GetDialogBaseUnits(*FindDialogTemplate(kTemplate));
  EXPECT_EQ(okRect.Width(), MulDiv(40, units.cx, 4));
  EXPECT_EQ(okRect.Height(), MulDiv(14, units.cy, 8));
  SimulateKey(VK_RETURN, '\r');
  SimulateKey(VK_ESCAPE, 0x1B);
  SimulateKey(VK_ESCAPE, 0x1B);
  EXPECT_EQ(dialog.oks, 1);
  EXPECT_EQ(dialog.cancels, 2);
  EXPECT_TRUE(dialog.IsWindowVisible()) << "the overrides do not end the dialog";
}

HWND modalOwner = nullptr;
bool ownerDisabledInLoop = false;

TEST(Dialog, ModalLoopDisablesTheOwnerUntilEndDialog) {
  registerTemplate();
  RecordingWnd owner;
  ASSERT_TRUE(owner.CreateTop(0, 0, 50, 50));
  modalOwner = owner.m_hWnd;
  // The dialog is ended from within its own loop.
  SetTimer(owner.m_hWnd, 1, 1, [](HWND, UINT, UINT_PTR, DWORD) {
    ownerDisabledInLoop = !IsWindowEnabled(modalOwner);
    if (HWND active = GetActiveWindow(); active && active != modalOwner) EndDialog(active, 77);
  });
  CDialog dialog(kTemplate, &owner);
  EXPECT_EQ(dialog.DoModal(), 77);
  KillTimer(owner.m_hWnd, 1);
  EXPECT_TRUE(ownerDisabledInLoop);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(dialog.m_hWnd, nullptr) << "the modal window is gone afterwards";
}

}  // namespace

namespace {

TEST(MessageBox, GoesThroughTheHookWithItsBytesWhileTheOwnerWaits) {
  RecordingWnd owner;
  ASSERT_TRUE(owner.CreateTop(0, 0, 30, 30));
  MessageBoxRequest seen{};
  bool ownerEnabledDuringBox = true;
  MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& request) {
    seen = request;
    ownerEnabledDuringBox = owner.IsWindowEnabled();
    return (request.type & MB_YESNO) ? IDNO : IDOK;
  });
  EXPECT_EQ(owner.MessageBox("Resimden Region Olu\xFEturulama", "Hata", MB_OK, 1254), IDOK);
  EXPECT_EQ(seen.owner, owner.m_hWnd);
  EXPECT_EQ(seen.text, "Resimden Region Olu\xFEturulama") << "the bytes as stored";
  EXPECT_EQ(seen.caption, "Hata");
  EXPECT_EQ(seen.codePage, 1254u);
  EXPECT_FALSE(ownerEnabledDuringBox);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(AfxMessageBox("Create it?", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(seen.type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(seen.owner, nullptr);
  SetMessageBoxHook(previous);
}

}  // namespace

namespace {

class SelfNotifyingTree : public CTreeCtrl {
 public:
  int selections = 0;
  void OnSelChanged(NMHDR*, LRESULT* result) {
    ++selections;
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfNotifyingTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
END_MESSAGE_MAP()

class NotifiedParent : public RecordingWnd {
 public:
  int notifications = 0;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (CWnd::OnNotify(wParam, lParam, result)) return TRUE;
    ++notifications;
    return TRUE;
  }
};

TEST(Reflection, NotifyMessagesReachTheControlThatMapsThem) {
  NotifiedParent parent;
  ASSERT_TRUE(parent.CreateTop(0, 600, 100, 100));
  SelfNotifyingTree self;
  ASSERT_TRUE(self.Create(WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 1));
  CTreeCtrl plain;
  ASSERT_TRUE(plain.Create(WS_VISIBLE, CRect(50, 0, 100, 50), &parent, 2));
  self.SelectItem(self.InsertItem("a"));
  plain.SelectItem(plain.InsertItem("b"));
  EXPECT_EQ(self.selections, 1);
  EXPECT_EQ(parent.notifications, 1) << "only the tree without a reflected handler reaches the parent";
}

}  // namespace

#include <qlafx/cwinapp.h>

namespace {

// A dialog-based program: InitInstance runs the main dialog modally and ends the program.
class DialogProgram : public CWinApp {
 public:
  INT_PTR dialogResult = 0;
  BOOL InitInstance() override {
    registerTemplate();
    CDialog main(kTemplate);
    m_pMainWnd = &main;
    // Escape, pressed as a user would, ends the dialog.
    HWND helper = CreateWindowEx(0, WC_GENERIC, "", WS_POPUP, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr);
    ::SetTimer(helper, 5, 1, [](HWND, UINT, UINT_PTR, DWORD) { SimulateKey(VK_ESCAPE, 0x1B); });
    dialogResult = main.DoModal();
    DestroyWindow(helper);
    m_pMainWnd = nullptr;
    return FALSE;
  }
  int ExitInstance() override { return 3; }
};

TEST(Application, ADialogProgramEndsWhenItsMainDialogCloses) {
  DialogProgram program;
  EXPECT_EQ(AfxGetApp(), &program);
  char name[] = "quorbel-live";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(AfxWinMain(1, argv), 3);
  EXPECT_EQ(program.dialogResult, IDCANCEL);
}

}  // namespace

#include <qlafx/ui_thread_call.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>

namespace {

// Input as the toolkit delivers it to a window's widget, not through the test routing.
TEST(ToolkitInput, MouseAndKeyEventsOfTheWidgetsBecomeMessages) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(40, 700, 60, 40));
  PumpWaitingMessages();
  QWidget* widget = QApplication::widgetAt(QPoint(45, 705));
  ASSERT_NE(widget, nullptr);
  const QPointF local(5, 6), global(45, 706);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
  QMouseEvent move(QEvent::MouseMove, QPointF(7, 8), QPointF(47, 708), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  ASSERT_EQ(w.messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE}));
  EXPECT_EQ(w.points[0], CPoint(5, 6));
  EXPECT_EQ(w.points[1], CPoint(7, 8));

  registerTemplate();
  KeyDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  dialog.ShowWindow(SW_SHOW);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  CRect rect;
  dialog.GetWindowRect(&rect);
  PumpWaitingMessages();
  QWidget* dialogWidget = QApplication::widgetAt(QPoint(rect.left + 1, rect.bottom - 2));
  ASSERT_NE(dialogWidget, nullptr);
  QApplication::sendEvent(dialogWidget, &enter);
  EXPECT_EQ(dialog.oks, 1);
}

// Return typed into an edit box as the toolkit delivers it: a box of several lines makes a
// new line there, Enter and Shift with Return too; a one-line box and a read-only box of
// several lines leave it to the dialog, whose default button it presses.
TEST(ToolkitInput, ReturnMakesANewLineInABoxOfSeveralLinesAndPressesTheDefaultButtonElsewhere) {
  constexpr UINT kEditsTemplate = 9002;
  enum { kLines = 1100, kLine = 1101, kReadOnlyLines = 1102 };
  DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 200;
  t.cy = 150;
  t.fontFace = "System";
  t.pointSize = 10;
  t.items = {{"Button", "OK", IDOK, 10, 130, 40, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
             {"Edit", "", kLines, 10, 10, 140, 50, ES_MULTILINE | WS_BORDER | WS_TABSTOP},
             {"Edit", "", kLine, 10, 70, 140, 10, ES_AUTOHSCROLL | WS_TABSTOP},
             {"Edit", "kept", kReadOnlyLines, 10, 90, 140, 30, ES_MULTILINE | ES_READONLY}};
  RegisterDialogTemplate(kEditsTemplate, t);
  class EditsDialog : public CDialog {
   public:
    EditsDialog() : CDialog(kEditsTemplate) {}
    void OnOK() override { ++oks; }
    int oks = 0;
  } dialog;
  ASSERT_TRUE(dialog.Create(kEditsTemplate));
  dialog.MoveWindow(100, 100, 400, 300);
  dialog.ShowWindow(SW_SHOW);
  PumpWaitingMessages();
  const auto widgetOf = [&](int id) {
    CRect rect;
    dialog.GetDlgItem(id)->GetWindowRect(&rect);
    return QApplication::widgetAt(rect.CenterPoint().x, rect.CenterPoint().y);
  };
  const auto textOf = [&](int id) {
    CString text;
    dialog.GetDlgItemText(id, text);
    return text.str();
  };
  const struct {
    const char* name;
    int id;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* textAfter;
    int oksAfter;
  } cases[] = {
      {"Return in the box of several lines", kLines, Qt::Key_Return, Qt::NoModifier, "one\r\n", 0},
      {"Enter in the box of several lines", kLines, Qt::Key_Enter, Qt::KeypadModifier, "one\r\n\r\n", 0},
      {"Shift and Return in the box of several lines", kLines, Qt::Key_Return, Qt::ShiftModifier, "one\r\n\r\n\r\n", 0},
      {"Return in the one-line box", kLine, Qt::Key_Return, Qt::NoModifier, "", 1},
      {"Return in the read-only box of several lines", kReadOnlyLines, Qt::Key_Return, Qt::NoModifier, "kept", 2},
  };
  dialog.SetDlgItemText(kLines, "one");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = widgetOf(c.id);
    ASSERT_NE(widget, nullptr);
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget->parentWidget())) widget = box;
    widget->setFocus();
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) box->moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
    PumpWaitingMessages();
    EXPECT_EQ(textOf(c.id), c.textAfter);
    EXPECT_EQ(dialog.oks, c.oksAfter);
  }
}

// The colour the screen shows at a point: what reached the window system, not what a
// window's own picture holds.
COLORREF ScreenPixel(int x, int y) {
  const QColor colour = QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixelColor(0, 0);
  return RGB(colour.red(), colour.green(), colour.blue());
}

// A pause of the user-interface thread runs what another thread hands over for drawing
// and puts it on the screen at once; messages and timers wait until the pause is over.
TEST(UserInterfacePause, DrawingHandedOverReachesTheScreenWhileMessagesWait) {
  constexpr COLORREF kRed = RGB(255, 0, 0);
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(300, 600, 40, 30));
  PumpWaitingMessages();
  ASSERT_NE(ScreenPixel(325, 620), kRed);
  w.PostMessage(WM_RECORD, 1);
  w.SetTimer(7, 1, nullptr);

  const HWND hwnd = w.m_hWnd;
  std::atomic<bool> handed{false};
  std::thread other([&] {
    EXPECT_TRUE(PostToUserInterfaceThread([hwnd, kRed] {
      HDC dc = ::GetDC(hwnd);
      const RECT all{0, 0, 40, 30};
      HBRUSH brush = CreateSolidBrush(kRed);
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      ::ReleaseDC(hwnd, dc);
    }));
    handed = true;
  });
  const auto start = std::chrono::steady_clock::now();
  while (!handed && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) Sleep(10);
  // The call is queued by now, unless a pause has run it already.
  const auto pause = std::chrono::steady_clock::now();
  Sleep(50);
  EXPECT_GE(std::chrono::steady_clock::now() - pause, std::chrono::milliseconds(50));
  other.join();

  EXPECT_EQ(ScreenPixel(325, 620), kRed);
  EXPECT_TRUE(w.recorded.empty());
  EXPECT_TRUE(w.timers.empty());
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (w.timers.empty() && std::chrono::steady_clock::now() < end) PumpWaitingMessages();
  EXPECT_FALSE(w.timers.empty());
  EXPECT_EQ(w.recorded, std::vector<WPARAM>{1});
}

}  // namespace

namespace {

// A handler that deletes its own object, as a window may when it closes itself.
class SelfDeleting : public CWnd {
 public:
  explicit SelfDeleting(bool* deleted) : m_deleted(deleted) {}
  ~SelfDeleting() override { *m_deleted = true; }
  LRESULT OnGoAway(WPARAM, LPARAM) {
    delete this;
    return 5;
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool* m_deleted;
};
BEGIN_MESSAGE_MAP(SelfDeleting, CWnd)
ON_MESSAGE(WM_APP + 9, OnGoAway)
END_MESSAGE_MAP()

TEST(MessageMap, AHandlerMayDeleteItsOwnWindowObject) {
  bool deleted = false;
  auto* w = new SelfDeleting(&deleted);
  ASSERT_TRUE(w->CreateEx(0, WC_GENERIC, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  HWND handle = w->m_hWnd;
  EXPECT_EQ(SendMessage(handle, WM_APP + 9, 0, 0), 5);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace

#include <QWindow>

namespace {

// The toolkit window of a top-level window, found by its place on the screen.
QWidget* toolkitWindowOf(CWnd& window) {
  CRect rect;
  window.GetWindowRect(&rect);
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->geometry() == QRect(rect.left, rect.top, rect.Width(), rect.Height())) return widget;
  return nullptr;
}

QWindow* windowSystemOwnerOf(CWnd& window) {
  QWidget* widget = toolkitWindowOf(window);
  return widget && widget->windowHandle() ? widget->windowHandle()->transientParent() : nullptr;
}

QWindow* windowSystemWindowOf(CWnd& window) {
  QWidget* widget = toolkitWindowOf(window);
  return widget ? widget->windowHandle() : nullptr;
}

// A top-level window owned by another.
BOOL createOwned(CWnd& window, CWnd& owner, CRect rect, DWORD style = WS_VISIBLE) {
  return window.CreateEx(0, WC_GENERIC, "owned", WS_POPUP | style, rect, &owner, 0);
}

TEST(OwnedWindows, TellTheWindowSystemTheirOwnerAndStayAboveItWhenItIsRaised) {
  RecordingWnd owner, owned, ownedByOwned;
  ASSERT_TRUE(owner.CreateTop(500, 500, 60, 60));
  ASSERT_TRUE(createOwned(owned, owner, CRect(510, 510, 530, 530)));
  ASSERT_TRUE(createOwned(ownedByOwned, owned, CRect(520, 520, 525, 525)));
  PumpWaitingMessages();
  ASSERT_NE(windowSystemWindowOf(owner), nullptr);
  EXPECT_EQ(windowSystemOwnerOf(owned), windowSystemWindowOf(owner));
  EXPECT_EQ(windowSystemOwnerOf(ownedByOwned), windowSystemWindowOf(owned));
  EXPECT_EQ(windowSystemOwnerOf(owner), nullptr);

  // Raised by a show or a move to the top, the owner stays below what it owns.
  owner.ShowWindow(SW_SHOW);
  EXPECT_EQ(WindowFromPoint(POINT{512, 512}), owned.m_hWnd);
  EXPECT_EQ(WindowFromPoint(POINT{522, 522}), ownedByOwned.m_hWnd);
  owner.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{522, 522}), ownedByOwned.m_hWnd);
  EXPECT_EQ(WindowFromPoint(POINT{540, 540}), owner.m_hWnd);
  // A raised owned window goes above its owner's other windows, below its own.
  RecordingWnd sibling;
  ASSERT_TRUE(createOwned(sibling, owner, CRect(505, 505, 535, 535)));
  EXPECT_EQ(WindowFromPoint(POINT{512, 512}), sibling.m_hWnd);
  owned.ShowWindow(SW_SHOW);
  EXPECT_EQ(WindowFromPoint(POINT{512, 512}), owned.m_hWnd);
  EXPECT_EQ(WindowFromPoint(POINT{522, 522}), ownedByOwned.m_hWnd);
}

// Counts the times the window system is asked to show and to hide a toolkit window.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
  int shows = 0;
  int hides = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    if (event->type() == QEvent::Hide) ++hides;
    return false;
  }
};

// A window manager reads a window's owner when it maps the window. An owned window shown
// while its owner is hidden (the preview before the main window) is shown to the program
// at once and comes to the screen with its owner, owned by it: once, never hidden and
// shown again, which a busy window manager may end with the window withdrawn. So do the
// windows it owns in turn.
TEST(OwnedWindows, AWindowShownBeforeItsOwnerComesToTheScreenOnceWithIt) {
  RecordingWnd owner, owned, ownedByOwned;
  ASSERT_TRUE(owner.CreateEx(0, WC_GENERIC, "owner", WS_POPUP, CRect(600, 600, 660, 660), nullptr, 0));
  ASSERT_TRUE(createOwned(owned, owner, CRect(610, 610, 630, 630), 0));
  ASSERT_TRUE(createOwned(ownedByOwned, owned, CRect(620, 620, 625, 625), 0));
  QWidget* const ownedWidget = toolkitWindowOf(owned);
  QWidget* const innerWidget = toolkitWindowOf(ownedByOwned);
  ASSERT_NE(ownedWidget, nullptr);
  ASSERT_NE(innerWidget, nullptr);
  const ShowCounter ownedShows(ownedWidget), innerShows(innerWidget);
  owned.ShowWindow(SW_SHOW);
  ownedByOwned.ShowWindow(SW_SHOW);
  PumpWaitingMessages();
  EXPECT_TRUE(owned.IsWindowVisible());
  EXPECT_TRUE(ownedByOwned.IsWindowVisible());
  EXPECT_FALSE(ownedWidget->isVisible()) << "on the screen before its owner";
  EXPECT_FALSE(innerWidget->isVisible()) << "on the screen before its owner";

  owner.ShowWindow(SW_SHOW);
  PumpWaitingMessages();
  EXPECT_TRUE(ownedWidget->isVisible());
  EXPECT_TRUE(innerWidget->isVisible());
  EXPECT_EQ(windowSystemOwnerOf(owned), windowSystemWindowOf(owner));
  EXPECT_EQ(windowSystemOwnerOf(ownedByOwned), windowSystemWindowOf(owned));
  for (const ShowCounter* counter : {&ownedShows, &innerShows}) {
    EXPECT_EQ(counter->shows, 1);
    EXPECT_EQ(counter->hides, 0);
  }
  EXPECT_EQ(WindowFromPoint(POINT{622, 622}), ownedByOwned.m_hWnd);
}

TEST(OwnedWindows, GoWithTheirOwnerAndTakeTheWindowsTheyOwnWithThem) {
  RecordingWnd owner, owned, ownedByOwned, second;
  ASSERT_TRUE(owner.CreateTop(500, 500, 60, 60));
  ASSERT_TRUE(createOwned(owned, owner, CRect(510, 510, 530, 530)));
  ASSERT_TRUE(createOwned(ownedByOwned, owned, CRect(520, 520, 525, 525)));
  ASSERT_TRUE(createOwned(second, owner, CRect(540, 540, 550, 550)));
  const HWND windows[] = {owned.m_hWnd, ownedByOwned.m_hWnd, second.m_hWnd};
  ASSERT_TRUE(owner.DestroyWindow());
  for (HWND window : windows) EXPECT_FALSE(IsWindow(window));
}

TEST(OwnedWindows, AWindowShownOverAFullScreenOneOfTheSameOwnerIsOwnedByItInTheWindowSystem) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  RecordingWnd owner, picture;
  ASSERT_TRUE(owner.CreateTop(100, 100, 60, 60));
  ASSERT_TRUE(createOwned(picture, owner, CRect(110, 110, 150, 150)));
  const struct {
    const char* when;
    CRect pictureRect;
    bool overThePicture;
  } kCases[] = {{"the picture in its place", CRect(110, 110, 150, 150), false},
                {"the picture over the whole screen", CRect(0, 0, width, height), true}};
  for (const auto& c : kCases) {
    picture.MoveWindow(c.pictureRect);
    RecordingWnd bar;
    ASSERT_TRUE(createOwned(bar, owner, CRect(120, 120, 130, 130), 0));
    bar.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    EXPECT_EQ(windowSystemOwnerOf(bar), windowSystemWindowOf(c.overThePicture ? picture : owner)) << c.when;
  }
}

TEST(Minimise, TheStateIsTheWindowSystemsAndAWindowStillShownTakesClicks) {
  RecordingWnd w;
  ASSERT_TRUE(w.CreateTop(600, 600, 40, 40));
  PumpWaitingMessages();
  w.ShowWindow(SW_MINIMIZE);
  PumpWaitingMessages();
  EXPECT_TRUE(w.IsIconic());
  EXPECT_TRUE(w.GetStyle() & WS_MINIMIZE);
  // Nothing here hides a minimised window: it is still on the screen and answers.
  SimulateMouseDown(POINT{610, 611});
  SimulateMouseUp(POINT{610, 611});
  ASSERT_EQ(w.points.size(), 1u);
  EXPECT_EQ(w.points[0], CPoint(10, 11));

  // Restored by the window system, not by the program.
  QWindow* handle = windowSystemWindowOf(w);
  ASSERT_NE(handle, nullptr);
  handle->showNormal();
  EXPECT_TRUE(pumpUntil([&] { return !w.IsIconic(); }));
  EXPECT_FALSE(w.GetStyle() & WS_MINIMIZE);
  // A style written back keeps no stale minimised mark.
  w.ShowWindow(SW_MINIMIZE);
  PumpWaitingMessages();
  const DWORD minimisedStyle = w.GetStyle();
  handle->showNormal();
  ASSERT_TRUE(pumpUntil([&] { return !w.IsIconic(); }));
  ::SetWindowLong(w.m_hWnd, GWL_STYLE, static_cast<LONG>(minimisedStyle));
  EXPECT_FALSE(w.GetStyle() & WS_MINIMIZE);
  EXPECT_FALSE(w.IsIconic());
}

}  // namespace

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// The window system activates the window; the activation ends with the other window, after
// the first one had it.
bool HandsTheActivationOver(QWidget* activated, QWidget* endsWith) {
  if (!activated || !endsWith) return false;
  // Sees the window become active.
  struct Activation : QObject {
    bool reached = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::WindowActivate) reached = true;
      return false;
    }
  } activation;
  const QPointer<QWidget> watched(activated);
  watched->installEventFilter(&activation);
  watched->activateWindow();
  const bool handed = pumpUntil([&] { return activation.reached && QApplication::activeWindow() == endsWith; });
  if (watched) watched->removeEventFilter(&activation);
  return handed;
}

// A window that is active when its owner is disabled (a panel that acts as a modal one)
// lies above the owner's other windows, whatever raises them, and takes the activation
// they would get; a dialog run from it lies above them both. All ends when the owner is
// enabled again.
TEST(ModalWindows, AWindowActiveWhenItsOwnerIsDisabledAndItsDialogStayAboveTheOwnersOtherWindows) {
  registerTemplate();
  RecordingWnd owner, picture, panel;
  ASSERT_TRUE(owner.CreateTop(700, 100, 300, 300));
  ASSERT_TRUE(createOwned(picture, owner, CRect(710, 110, 950, 350)));
  ASSERT_TRUE(createOwned(panel, owner, CRect(760, 160, 900, 300), 0));
  panel.ShowWindow(SW_SHOW);
  owner.EnableWindow(FALSE);
  const POINT overlap{800, 200};
  ASSERT_EQ(WindowFromPoint(overlap), panel.m_hWnd);

  // Raised by the program, by a show and by a move to the top.
  picture.ShowWindow(SW_SHOWNA);
  EXPECT_EQ(WindowFromPoint(overlap), panel.m_hWnd);
  picture.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(overlap), panel.m_hWnd);
  // A click on the picture reaches it, and leaves the activation with the panel.
  SimulateMouseDown(POINT{720, 120});
  SimulateMouseUp(POINT{720, 120});
  ASSERT_EQ(picture.points.size(), 1u);
  EXPECT_EQ(GetActiveWindow(), panel.m_hWnd);
  // The window system activates the picture: the panel has it again.
  EXPECT_TRUE(HandsTheActivationOver(toolkitWindowOf(picture), toolkitWindowOf(panel)));

  // A dialog run from the panel lies above the panel and the picture.
  CDialog dialog(kTemplate, &panel);
  HWND shown = nullptr;
  bool dialogOnTop = false, panelAbovePicture = false, dialogKeptTheActivation = false;
  QTimer::singleShot(0, [&] {
    shown = GetActiveWindow();
    ::SetWindowPos(shown, nullptr, 780, 180, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    picture.ShowWindow(SW_SHOWNA);
    dialogOnTop = WindowFromPoint(POINT{790, 190}) == shown;
    panelAbovePicture = WindowFromPoint(POINT{765, 165}) == panel.m_hWnd;
    SetActiveWindow(picture.m_hWnd);
    dialogKeptTheActivation = GetActiveWindow() == shown;
    EndDialog(shown, IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_NE(shown, panel.m_hWnd);
  EXPECT_TRUE(dialogOnTop);
  EXPECT_TRUE(panelAbovePicture);
  EXPECT_TRUE(dialogKeptTheActivation);

  owner.EnableWindow(TRUE);
  picture.ShowWindow(SW_SHOWNA);
  EXPECT_EQ(WindowFromPoint(overlap), picture.m_hWnd) << "the panel is modal no longer";
  SetActiveWindow(picture.m_hWnd);
  EXPECT_EQ(GetActiveWindow(), picture.m_hWnd);
}

// The real message box that is shown now, or null.
QMessageBox* shownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

// While a box is up over a panel that acts as a modal window, whatever the user reaches of
// the windows beneath it gives the box the keys: the window system activating the
// disabled main window, a press on the panel, the window manager's close button of the
// main window (which stays). Once the box is answered the panel has the keys again,
// whether the box was the panel's or the main window's, and whatever was active last.
TEST(ModalWindows, WhatIsClickedBeneathABoxActivatesItAndThePanelIsActiveAfterIt) {
  RecordingWnd owner, panel;
  ASSERT_TRUE(owner.CreateTop(640, 60, 300, 300));
  ASSERT_TRUE(createOwned(panel, owner, CRect(700, 120, 840, 260), 0));
  panel.ShowWindow(SW_SHOW);
  owner.EnableWindow(FALSE);
  // Another program's window, which the layer leaves alone.
  QWidget elsewhere;
  elsewhere.setGeometry(10, 10, 40, 40);
  elsewhere.show();
  const MessageBoxHook previous = SetMessageBoxHook(nullptr);
  const struct {
    const char* whose;
    CWnd* boxOwner;
  } kCases[] = {{"the panel's box", &panel}, {"the main window's box", &owner}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.whose);
    bool byActivation = false, byPress = false, byClose = false, ownerStayed = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      QMessageBox* box = shownBox();
      if (!box) return;
      look.stop();
      byActivation = HandsTheActivationOver(toolkitWindowOf(owner), box);
      elsewhere.activateWindow();
      pumpUntil([&] { return QApplication::activeWindow() == &elsewhere; });
      SimulateMouseDown(POINT{720, 240});
      SimulateMouseUp(POINT{720, 240});
      byPress = pumpUntil([&] { return QApplication::activeWindow() == box; });
      elsewhere.activateWindow();
      pumpUntil([&] { return QApplication::activeWindow() == &elsewhere; });
      toolkitWindowOf(owner)->close();
      byClose = pumpUntil([&] { return QApplication::activeWindow() == box; });
      ownerStayed = IsWindow(owner.m_hWnd) && toolkitWindowOf(owner)->isVisible();
      elsewhere.activateWindow();
      pumpUntil([&] { return QApplication::activeWindow() == &elsewhere; });
      box->button(QMessageBox::Ok)->click();
    });
    look.start(1);
    EXPECT_EQ(c.boxOwner->MessageBox("SUCCESS"), IDOK);
    EXPECT_TRUE(byActivation);
    EXPECT_TRUE(byPress);
    EXPECT_TRUE(byClose);
    EXPECT_TRUE(ownerStayed);
    EXPECT_EQ(GetActiveWindow(), panel.m_hWnd);
    EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == toolkitWindowOf(panel); }));
  }
  SetMessageBoxHook(previous);
  owner.EnableWindow(TRUE);
}

// A window that counts the closes that reach it.
class ClosingWnd : public RecordingWnd {
 public:
  int closes = 0;
  LRESULT OnCloseRequest(WPARAM, LPARAM) {
    ++closes;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClosingWnd, RecordingWnd)
ON_MESSAGE(WM_CLOSE, OnCloseRequest)
END_MESSAGE_MAP()

// The window manager's close of the program's main window reaches it while a panel, the
// panel's box or its own box waits above it, so that the program can end; the close of
// another window that waits on its box hands the box the keys, and reaches no window.
TEST(ModalWindows, TheWindowManagersCloseReachesTheMainWindowWhateverWaitsAboveIt) {
  ClosingWnd main, other;
  RecordingWnd panel;
  ASSERT_TRUE(main.CreateTop(1100, 100, 300, 300));
  ASSERT_TRUE(other.CreateTop(1500, 100, 200, 200));
  ASSERT_TRUE(createOwned(panel, main, CRect(1160, 160, 1300, 300), 0));
  panel.ShowWindow(SW_SHOW);
  main.EnableWindow(FALSE);
  ASSERT_EQ(GetActiveWindow(), panel.m_hWnd);
  AfxSetMainWnd(&main);
  const MessageBoxHook previous = SetMessageBoxHook(nullptr);
  const struct {
    const char* what;
    ClosingWnd* closed;
    CWnd* boxOwner;  // NULL: no box
    bool reaches;
  } kCases[] = {
      {"the main window, its panel open", &main, nullptr, true},
      {"the main window, the panel's box open", &main, &panel, true},
      {"the main window, its own box open", &main, &main, true},
      {"another window, its box open", &other, &other, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const int before = c.closed->closes;
    bool reached = false, boxHasTheKeys = false;
    auto close = [&] {
      SimulateWindowManagerClose(c.closed->m_hWnd);
      reached = pumpUntil([&] { return c.closed->closes > before; }, std::chrono::milliseconds(c.reaches ? 5000 : 200));
    };
    if (!c.boxOwner) {
      close();
    } else {
      QTimer look;
      QObject::connect(&look, &QTimer::timeout, [&] {
        QMessageBox* box = shownBox();
        if (!box) return;
        look.stop();
        close();
        boxHasTheKeys = pumpUntil([&] { return QApplication::activeWindow() == box; });
        box->button(QMessageBox::Ok)->click();
      });
      look.start(1);
      EXPECT_EQ(c.boxOwner->MessageBox("SUCCESS"), IDOK);
      EXPECT_TRUE(boxHasTheKeys);
    }
    EXPECT_EQ(reached, c.reaches);
    EXPECT_TRUE(IsWindow(c.closed->m_hWnd));
  }
  SetMessageBoxHook(previous);
  AfxSetMainWnd(nullptr);
  main.EnableWindow(TRUE);
}

// A box without a caption of its own shows the application's name, and every box is wide
// enough for its title in a title bar: the text, and room for the window manager's icon
// and buttons beside it.
TEST(MessageBox, ARealBoxShowsTheApplicationsNameAndIsWideEnoughForItsTitle) {
  CWinApp app("Quorbel Live");
  RecordingWnd owner;
  ASSERT_TRUE(owner.CreateTop(300, 300, 40, 40));
  const MessageBoxHook previous = SetMessageBoxHook(nullptr);
  const struct {
    const char* what;
    std::function<int()> show;
    const char* title;
  } kCases[] = {
      {"the program's box", [] { return AfxMessageBox("SUCCESS"); }, "Quorbel Live"},
      {"a window's box without a caption", [&] { return owner.MessageBox("SUCCESS"); }, "Quorbel Live"},
      {"a box with a long caption of its own",
       [&] { return owner.MessageBox("SUCCESS", "The result of the test mail to the server"); },
       "The result of the test mail to the server"},
  };
  for (const auto& c : kCases) {
    QString title;
    int width = 0, needed = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        title = box->windowTitle();
        width = box->width();
        QFont bold = box->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        needed = metrics.horizontalAdvance(title) + 3 * metrics.height();
        look.stop();
        box->button(QMessageBox::Ok)->click();
      }
    });
    look.start(1);
    EXPECT_EQ(c.show(), IDOK) << c.what;
    EXPECT_EQ(title.toStdString(), c.title) << c.what;
    EXPECT_GE(width, needed) << c.what;
  }
  SetMessageBoxHook(previous);
}

}  // namespace
