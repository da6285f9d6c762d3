// The main window's start-up in both modes, with the remote port taken and with a stored
// video input, moving, and the close: settings written, the graph stopped and the frame
// callback's way to the window cut before the window dies.
#include "main_window_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <grabber_cb.h>
#include <qlafx/window_testing.h>
#include <skin/skin_controls.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

namespace {

struct StartCase {
  const char* name;
  const char* cameras;  // NULL: no camera
  BOOL bServerMode;
  const char* skinFile;
  std::vector<std::string> messages;
  bool bPreview;  // a preview window exists
  bool bPreviewShown;
  bool bGraph;      // the live graph runs
  bool bPortTaken;  // another socket listens on the remote port
};

const StartCase kStartCases[] = {
    {"synthetic camera", kStillCamera, TRUE, "Skins\\Main.ini", {}, true, true, true, false},
    {"no camera", nullptr, FALSE, "Skins\\Client.ini", {MSG_NO_VIDEO_INPUT}, false, false, false, false},
    {"camera without a usable graph",
     kUnusableCamera,
     TRUE,
     "Skins\\Main.ini",
     {MSG_CAPTURE_FAIL},
     true,
     false,
     false,
     false},
    {"remote port taken", kStillCamera, TRUE, "Skins\\Main.ini", {MSG_LISTEN_FAIL}, true, true, true, true},
};

// A loopback port on which this object listens, so that no other socket can listen on it.
class TakenPort {
 public:
  TakenPort() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_fd, 1) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = std::to_string(ntohs(address.sin_port));
  }
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;
  ~TakenPort() {
    if (m_fd >= 0) close(m_fd);
  }

  // Empty when no port could be taken.
  const std::string& Port() const { return m_port; }

 private:
  const int m_fd;
  std::string m_port;
};

class StartupTest : public MainWindowFixture, public ::testing::WithParamInterface<StartCase> {};

// The names of the enabled skin buttons.
std::set<std::string> EnabledButtons(CMonitorDlg& dlg) {
  std::set<std::string> names;
  for (int i = 0; i < dlg.m_arrButtons.GetSize(); ++i) {
    CSkinButton* button = dlg.m_arrButtons[i];
    if (button->IsWindowEnabled()) names.insert(static_cast<LPCSTR>(button->m_strName));
  }
  return names;
}

CString StoredString(const char* name) {
  CRegistryKey key;
  char buffer[REG_VALUE_BUFFER] = {};
  const BOOL found = key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE) && key.QueryString(name, buffer);
  key.Close();
  return found ? CString(buffer) : CString("<missing>");
}

TEST_P(StartupTest, StartsInItsModeAndStaysClosable) {
  const StartCase& c = GetParam();
  UseCameras(c.cameras);
  std::unique_ptr<TakenPort> taken;
  std::unique_ptr<ScopedEnv> port;
  if (c.bPortTaken) {
    taken = std::make_unique<TakenPort>();
    ASSERT_FALSE(taken->Port().empty());
    port = std::make_unique<ScopedEnv>("QUORBEL_REMOTE_PORT", taken->Port().c_str());
  }
  CMonitorDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  PumpWaitingMessages();

  EXPECT_EQ(dlg.m_bServerMode, c.bServerMode);
  EXPECT_STREQ(dlg.m_strSkinFile, c.skinFile);
  EXPECT_EQ(m_messages, c.messages);
  EXPECT_EQ(dlg.GetPreviewWnd() != nullptr, c.bPreview);
  if (dlg.GetPreviewWnd()) {
    EXPECT_EQ(dlg.GetPreviewWnd()->IsWindowVisible() != FALSE, c.bPreviewShown);
  }
  EXPECT_EQ(dlg.GetCaptureGraph() != nullptr, c.bGraph);
  CString title;
  dlg.GetWindowText(title);
  EXPECT_STREQ(title, "Quorbel Live");
  // The program's icon from the working folder: the window's own, big and small, and what
  // a drag of the minimised window shows.
  EXPECT_NE(dlg.m_hIcon, nullptr);
  EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon.get());
  EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon.get());
  EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon.get()));

  if (c.bGraph) {
    EXPECT_STREQ(dlg.GetCurrentDevice(), "Desk Camera");
    EXPECT_TRUE(WaitForPicture(dlg)) << "the live picture never reached the preview";
    EXPECT_EQ(g_pMainDlg.load(), &dlg);
  }
  if (!c.bServerMode) {
    EXPECT_EQ(EnabledButtons(dlg),
              (std::set<std::string>{"BTN_Close", "BTN_Minimize", "BTN_Connect", "BTN_FullScreen", "BTN_WebSite"}));
    EXPECT_GT(dlg.m_arrButtons.GetSize(), 5);
    CWnd* view = dlg.GetDlgItem(IDC_REMOTE_VIEW);
    ASSERT_NE(view, nullptr);
    CRect rect;
    view->GetWindowRect(&rect);
    dlg.ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(17, 38, 17 + 426, 38 + 320));
    EXPECT_TRUE(view->GetStyle() & WS_VISIBLE);
  }

  // Enter and Escape leave the window up.
  dlg.ShowWindow(SW_SHOW);
  const HBITMAP grab = GrabWindow(dlg);
  std::string file = std::string(QL_REVIEW_DIR "/start_") + c.name + ".png";
  std::replace(file.begin(), file.end(), ' ', '_');
  EXPECT_TRUE(SaveBitmapAsPng(grab, file.c_str()));
  ::DeleteObject(grab);
  dlg.SetFocus();
  SimulateKey(VK_RETURN, '\r');
  SimulateKey(VK_ESCAPE, 0x1B);
  PumpWaitingMessages();
  EXPECT_TRUE(dlg.IsWindowVisible());

  // The close works in every mode and saves what only the close writes.
  dlg.Shutdown();
  PumpWaitingMessages();
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_EQ(g_pMainDlg.load(), nullptr);
  EXPECT_EQ(dlg.GetCaptureGraph(), nullptr);
  EXPECT_STREQ(StoredString("CurrentDevice"), c.bGraph ? "Desk Camera" : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, StartupTest, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A start whose skin file cannot be read: one box that names the skin file and the folder
// it was looked for in, then the window ends (IDABORT) without showing itself, starting
// the capture or saving the settings.
struct NoSkinCase {
  const char* name;
  const char* cameras;  // NULL: no camera
  const char* skinFile;
  bool bWorkDirGone;  // the working folder itself is gone, not only its skins
};

const NoSkinCase kNoSkinCases[] = {
    {"camera", kStillCamera, "Skins/Main.ini", false},
    {"no camera", nullptr, "Skins/Client.ini", false},
    // The capture would fail too: its box must not come as a second one.
    {"camera without a usable graph", kUnusableCamera, "Skins/Main.ini", false},
    {"working folder gone", kStillCamera, "Skins/Main.ini", true},
};

constexpr UINT_PTR kCloseInAWhileTimer = 903;

class NoSkinStartTest : public MainWindowFixture, public ::testing::WithParamInterface<NoSkinCase> {};

TEST_P(NoSkinStartTest, OneBoxNamesTheSkinAndItsFolderThenTheWindowEndsWithoutSaving) {
  const NoSkinCase& c = GetParam();
  UseCameras(c.cameras);
  // A password stored in clear: any save of the settings would store it protected.
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetString("Mail_Password", "in-clear"));
  key.Close();
  TempFolder elsewhere{"ql-cwd"};
  ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
  fs::remove_all(c.bWorkDirGone ? m_workDir.Path() : m_workDir.Path() / "Skins");
  const std::string folder = c.bWorkDirGone ? elsewhere.Path().string() : m_workDir.Path().string();

  // A window that stays up is closed as the window manager would, after a while.
  struct ClosedInAWhile : CMonitorDlg {
    BOOL OnInitDialog() override {
      const BOOL result = CMonitorDlg::OnInitDialog();
      ::SetTimer(m_hWnd, kCloseInAWhileTimer, 5000, [](HWND window, UINT, UINT_PTR, DWORD) {
        ::KillTimer(window, kCloseInAWhileTimer);
        ::PostMessage(window, WM_CLOSE, 0, 0);
      });
      return result;
    }
  } dlg;
  EXPECT_EQ(dlg.DoModal(), IDABORT);

  ASSERT_EQ(m_messages.size(), 1u) << (m_messages.empty() ? "" : m_messages.back());
  const std::string& box = m_messages[0];
  EXPECT_NE(box.find(std::string(c.skinFile) + " in the folder " + folder + " "), std::string::npos) << box;
  EXPECT_NE(box.find("scripts/run"), std::string::npos) << box;
  if (c.bWorkDirGone) {
    EXPECT_NE(
        box.find("Its working folder " + m_workDir.Path().string() + " cannot be opened (No such file or directory)"),
        std::string::npos)
        << box;
  }
  EXPECT_EQ(dlg.GetCaptureGraph(), nullptr);
  EXPECT_EQ(dlg.GetPreviewWnd(), nullptr);
  EXPECT_STREQ(StoredString("Mail_Password"), "in-clear") << "the settings were saved";
}

INSTANTIATE_TEST_SUITE_P(Starts, NoSkinStartTest, ::testing::ValuesIn(kNoSkinCases),
                         [](const ::testing::TestParamInfo<NoSkinCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, ThePreviewLiesOverTheWindowAndFollowsItsMoves) {
  UseCameras(kStillCamera);
  CMonitorDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  dlg.ShowWindow(SW_SHOW);
  PumpWaitingMessages();
  CPreviewWnd* preview = dlg.GetPreviewWnd();
  ASSERT_NE(preview, nullptr);

  auto expectPlaced = [&](const char* when) {
    CRect main, view;
    dlg.GetWindowRect(&main);
    preview->GetWindowRect(&view);
    EXPECT_EQ(view, CRect(main.left + 27, main.top + 40, main.left + 27 + 640, main.top + 40 + 480)) << when;
  };
  expectPlaced("after start-up");
  for (const CPoint to : {CPoint(100, 50), CPoint(3, 7), CPoint(250, 0)}) {
    dlg.SetWindowPos(nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpWaitingMessages();
    expectPlaced("after a move");
  }

  ASSERT_TRUE(WaitForPicture(dlg));
  // A grab of the window and its preview, for review.
  const HBITMAP main = GrabWindow(dlg);
  const HBITMAP view = GrabWindow(*preview);
  EXPECT_TRUE(SaveBitmapAsPng(main, QL_REVIEW_DIR "/main_window.png"));
  EXPECT_TRUE(SaveBitmapAsPng(view, QL_REVIEW_DIR "/main_window_preview.png"));
  ::DeleteObject(main);
  ::DeleteObject(view);
  dlg.Shutdown();
}

TEST_F(MainWindowTest, AnExposedPreviewShowsTheLastFrameAgainAtOnce) {
  UseCameras(kStillCamera);
  CMonitorDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(WaitForPicture(dlg));
  CPreviewWnd* preview = dlg.GetPreviewWnd();
  // The repaint runs now, before any further frame can be handed to the window.
  preview->Invalidate();
  preview->UpdateWindow();
  EXPECT_TRUE(Near(WindowPixel(*preview, 320, 400), kStillBackground, 12)) << "the repaint left the preview empty";
  dlg.Shutdown();
}

// Input 1 of the card shows the background with its colours turned once: red to green,
// green to blue, blue to red.
TEST_F(MainWindowTest, TheStoredVideoInputIsRoutedAtStartUp) {
  UseCameras("Card Camera:noise=0,speed=0,size=1,background=406080,inputs=composite+svideo");
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetDWORD("VideoSource", 1));
  key.Close();
  CMonitorDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
  ASSERT_NE(dlg.GetCaptureGraph(), nullptr);
  EXPECT_EQ(dlg.GetVideoSource(), 1);
  EXPECT_EQ(dlg.GetCaptureGraph()->GetVideoInputCount(), 2);
  CPreviewWnd* preview = dlg.GetPreviewWnd();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Near(WindowPixel(*preview, 320, 400), RGB(0x80, 0x40, 0x60), 12); }))
      << "the preview does not show input 1";
  dlg.Shutdown();
}

// The program's main window closed by the window manager (its close button, its task bar
// entry's Close, a close asked of the window manager) while the window is up with nothing,
// a box, a panel or a panel's box above it: the boxes end first, as if cancelled, then the
// close runs as for a signal and saves the settings. A close that never lands is given up
// after 10 s.
enum class Above { Nothing, MainWindowsBox, MailPanel, MailPanelsBox };

struct WindowManagerCloseCase {
  const char* name;
  Above above;
};

void PrintTo(const WindowManagerCloseCase& c, std::ostream* os) { *os << c.name; }

const WindowManagerCloseCase kWindowManagerCloseCases[] = {
    {"Nothing", Above::Nothing},
    {"MainWindowsBox", Above::MainWindowsBox},
    {"MailPanel", Above::MailPanel},
    {"MailPanelsBox", Above::MailPanelsBox},
};

struct CloseScene {
  Above above = Above::Nothing;
  CMonitorDlg* dlg = nullptr;
  HWND window = nullptr;
  int answer = 0;
  CString deviceWhenBoxEnded;
  bool bIgnored = false;
  std::chrono::steady_clock::time_point closed;
};
CloseScene g_scene;
constexpr UINT_PTR kOpenTimer = 901, kCloseTimer = 902, kGiveUpTimer = 904;

void CloseAsTheWindowManagerDoes() {
  g_scene.closed = std::chrono::steady_clock::now();
  SimulateWindowManagerClose(g_scene.window);
}

// Runs once the modal loop has shown the window: opens what the case needs, and closes
// the window from the loop of the box when there is one.
void OpenThenClose(HWND window, UINT, UINT_PTR, DWORD) {
  ::KillTimer(window, kOpenTimer);
  CMonitorDlg& dlg = *g_scene.dlg;
  if (g_scene.above == Above::MailPanel || g_scene.above == Above::MailPanelsBox) dlg.OnSkinButton("BTN_Mail");
  if (g_scene.above == Above::Nothing || g_scene.above == Above::MailPanel) {
    CloseAsTheWindowManagerDoes();
    return;
  }
  ::SetTimer(window, kCloseTimer, 1, [](HWND inner, UINT, UINT_PTR, DWORD) {
    ::KillTimer(inner, kCloseTimer);
    CloseAsTheWindowManagerDoes();
  });
  CWnd* boxOwner = g_scene.above == Above::MainWindowsBox ? static_cast<CWnd*>(&dlg) : dlg.m_pMailPanel.get();
  g_scene.answer = boxOwner ? boxOwner->MessageBox(MSG_REMOTE_STOPPED) : 0;
  g_scene.deviceWhenBoxEnded = StoredString("CurrentDevice");
}

class WindowManagerCloseTest : public MainWindowFixture,
                               public ::testing::WithParamInterface<WindowManagerCloseCase> {};

TEST_P(WindowManagerCloseTest, EndsTheBoxesFirstThenClosesAndSavesTheSettings) {
  const WindowManagerCloseCase& c = GetParam();
  UseCameras(kStillCamera);
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetDWORD("Sensitive_Level", 5));
  ASSERT_TRUE(key.SetString("CurrentDevice", "No Such Camera"));
  key.Close();
  SetMessageBoxHook(nullptr);
  g_scene = CloseScene{};
  g_scene.above = c.above;

  struct ClosedWhenUp : CMonitorDlg {
    BOOL OnInitDialog() override {
      const BOOL result = CMonitorDlg::OnInitDialog();
      m_nSensitiveInterval = 7;
      g_scene.window = m_hWnd;
      ::SetTimer(m_hWnd, kOpenTimer, 1, OpenThenClose);
      ::SetTimer(m_hWnd, kGiveUpTimer, 10000, [](HWND window, UINT, UINT_PTR, DWORD) {
        ::KillTimer(window, kGiveUpTimer);
        g_scene.bIgnored = true;
        PostQuitMessage(0);
      });
      return result;
    }
  } modal;
  g_scene.dlg = &modal;
  // The program's main window, as the application object names it.
  AfxSetMainWnd(&modal);
  modal.DoModal();
  AfxSetMainWnd(nullptr);
  const auto closeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_scene.closed).count();
  EXPECT_FALSE(g_scene.bIgnored) << "the window manager's close did not end the window within 10 s";
  std::cout << "[ close time ] " << c.name << ": " << closeMs << " ms after the window manager's close\n";
  EXPECT_FALSE(::IsWindow(g_scene.window));
  EXPECT_EQ(g_pMainDlg.load(), nullptr);
  const bool box = c.above == Above::MainWindowsBox || c.above == Above::MailPanelsBox;
  if (box) {
    EXPECT_EQ(g_scene.answer, IDOK);
    EXPECT_STREQ(g_scene.deviceWhenBoxEnded, "No Such Camera") << "the close ran inside the box";
  }
  // The stored name matched no device: the device really used is saved, with a value that
  // only the close writes.
  EXPECT_STREQ(StoredString("CurrentDevice"), "Desk Camera") << "the close did not run";
  CRegistryKey readKey;
  ASSERT_TRUE(readKey.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  DWORD level = 0, interval = 0;
  EXPECT_TRUE(readKey.QueryDWORD("Sensitive_Level", &level));
  EXPECT_TRUE(readKey.QueryDWORD("Sensitive_Interval", &interval));
  readKey.Close();
  EXPECT_EQ(level, 5u);
  EXPECT_EQ(interval, 7u);
  // The request to quit that ended a box waits for the application's loop, as the
  // program's process ends without one.
  if (box || g_scene.bIgnored) {
    EXPECT_EQ(RunMessageLoop(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Above, WindowManagerCloseTest, ::testing::ValuesIn(kWindowManagerCloseCases),
                         [](const ::testing::TestParamInfo<WindowManagerCloseCase>& info) {
                           return std::string(info.param.name);
                         });

// What the server role's frame callback does with every frame: it reads the main window
// and posts to it. Reaching a dead window here is what the close must rule out.
std::atomic<int> g_framesPosted{0};
void PostFrameToMainWindow(BYTE*, LONG) {
  if (CMonitorDlg* dlg = g_pMainDlg.load()) {
    if (::PostMessage(dlg->GetSafeHwnd(), WM_NULL, 0, 0)) ++g_framesPosted;
  }
}

TEST_F(MainWindowTest, ClosingWhileFramesFlowLeavesNothingThatReachesTheWindow) {
  UseCameras("Fast Camera:pace=fast,formats=640x480");
  for (int round = 0; round < 5; ++round) {
    const int before = g_framesPosted;
    {
      CMonitorDlg dlg;
      ASSERT_TRUE(dlg.Create(IDD_MONITOR_DIALOG));
      // In the place of the frame handler that the start-up installed.
      g_pfnFrameSample = PostFrameToMainWindow;
      ASSERT_TRUE(PumpUntil([&] { return g_framesPosted > before + 3; })) << "round " << round;
      dlg.Shutdown();
      EXPECT_EQ(g_pMainDlg.load(), nullptr);
    }
    const int after = g_framesPosted;
    PumpWaitingMessages();
    EXPECT_EQ(g_framesPosted.load(), after) << "a frame reached the main window after it closed";
  }
  g_pfnFrameSample = nullptr;
}

}  // namespace
