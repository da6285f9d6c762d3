// The viewer on a real X server with a window manager, against the program as a server in
// a process of its own: the server killed while "Start remote monitoring" is up ends that
// box, and "Stop remote monitoring." is then the only box; the panel's Connect does
// nothing while the start box is up, and connects again once the stop is answered. The
// viewer's full-screen button spreads the server's picture over the screen, and the tool
// bar brings it back.
#include "viewer_boxes.h"

#include <common/registry_key.h>
#include <common/settings_key.h>

#include <signal.h>
#include <sys/wait.h>

namespace {

using namespace desktop;

constexpr char kStart[] = "Start remote monitoring";
constexpr char kStop[] = "Stop remote monitoring.";
constexpr char kQuestion[] = "Failed to connect to server";

class ViewerSessionTest : public ViewerBoxesTest {
 protected:
  // The credentials that the server accepts and the viewer's panel shows, and the server
  // itself, off the screen.
  void BeforeLaunch() override {
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    ASSERT_TRUE(key.SetString("Remote_Username", "guard"));
    ASSERT_TRUE(key.SetString("Remote_Password", "s3cret"));
    key.Close();
    const ScopedEnv cameras("QUORBEL_TEST_CAMERAS", kStillCamera);
    const ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    const ScopedEnv noLog("QUORBEL_MODAL_LOG", nullptr);
    // Windows of its own: a second copy on the same settings and windows would not start.
    const ScopedEnv windows("QUORBEL_WINDOW_DIR", m_serverWindows.Path().c_str());
    m_server = StartProgram({QL_PROGRAM_PATH}, (m_xFolder.Path() / "server-errors").string());
    ASSERT_GT(m_server, 0);
  }
  void TearDown() override {
    KillServer();
    ViewerBoxesTest::TearDown();
  }
  void KillServer() {
    if (m_server <= 0) return;
    kill(m_server, SIGKILL);
    waitpid(m_server, nullptr, 0);
    m_server = -1;
  }

  // Connects from the open Connect panel until "Start remote monitoring" shows: the server
  // may still be starting, and a failed connect is tried again.
  void ConnectUntilTheStartBox() {
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (CountOpened(kStart) == 1) return true;
          if (Boxes().size() == 1 && ReadBoxes().opened.back() == kQuestion) {
            Answer(false);
            return false;
          }
          if (ReadBoxes().open == 0) ClickPanelButton("BTN_Connect");
          return false;
        },
        kStartLimit))
        << "no start box";
  }

  TempFolder m_serverWindows{"ql-server-windows"};
  pid_t m_server = -1;
};

TEST_F(ViewerSessionTest, TheFullScreenButtonSpreadsTheServersPictureOverTheScreenAndTheToolBarBringsItBack) {
  ASSERT_NO_FATAL_FAILURE(OpenConnectPanel());
  ASSERT_NO_FATAL_FAILURE(ConnectUntilTheStartBox());
  ASSERT_TRUE(WaitUntil([&] { return Boxes().size() == 1; }));
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  ClickPanelButton("BTN_Cancel");
  // The server's picture, coded and decoded on its way.
  const auto ServerPictureShare = [&](RECT r) {
    return Shot().Share(r, [](COLORREF c) { return Near(c, kStillBackground, 16); });
  };
  const RECT picture = Offset(RECT{17, 38, 17 + 426, 38 + 320}, TopLeft(m_main));
  ASSERT_TRUE(WaitUntil([&] { return ServerPictureShare(picture) > 0.9; }, kStartLimit))
      << "no picture from the server";

  const RECT screen{0, 0, kScreenWidth, kScreenHeight};
  ClickMainButton("BTN_FullScreen");
  EXPECT_TRUE(WaitUntil([&] { return ServerPictureShare(screen) > 0.9; })) << ServerPictureShare(screen);
  SaveReview("viewer-full-screen");

  // A right double-click on the picture opens the tool bar; its zoom-out button leaves full
  // screen.
  Click(Centre(screen), 3, 2);
  std::string toolsId;
  ASSERT_TRUE(WaitUntil([&] { return !(toolsId = WindowId("^Tools Panel$")).empty(); }));
  const RECT tools = Geometry(toolsId);
  EXPECT_LT(ServerPictureShare(tools), 0.5) << "the tool bar lies above the picture";
  Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Bar.ini", "BTN_ZoomOut"), TopLeft(tools))));
  const RECT beside{m_main.right + 8, 0, kScreenWidth, kScreenHeight};
  EXPECT_TRUE(WaitUntil([&] { return ServerPictureShare(picture) > 0.9 && ServerPictureShare(beside) < 0.05; }))
      << ServerPictureShare(picture) << " " << ServerPictureShare(beside);
  EXPECT_EQ(CountOpened(kStop), 0) << "the viewing ended";
}

TEST_F(ViewerSessionTest, TheServerKilledWhileTheStartBoxIsUpLeavesOneBoxAtATime) {
  ASSERT_NO_FATAL_FAILURE(OpenConnectPanel());
  ASSERT_NO_FATAL_FAILURE(ConnectUntilTheStartBox());
  ASSERT_TRUE(WaitUntil([&] { return Boxes().size() == 1; }));
  SaveReview("viewer-start-box");

  KillServer();
  const auto killed = std::chrono::steady_clock::now();
  // The panel's Connect does nothing while the start box is up, nor while the stop's box
  // that follows it is.
  ClickPanelButton("BTN_Connect");
  // The session is over: the start box ends by itself, and the stop's box is then the
  // only one up.
  ASSERT_TRUE(WaitUntil([&] { return CountOpened(kStop) == 1 && Boxes().size() == 1; })) << "the start box stayed";
  std::cout << "the stop's box alone "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count()
            << " ms after the kill\n";
  EXPECT_EQ(ReadBoxes().open, 1);
  EXPECT_EQ(ReadBoxes().opened.back(), kStop);
  SaveReview("viewer-stop-after-start");
  ASSERT_NO_FATAL_FAILURE(Answer(true));

  // Disconnected: Connect tries again, and finds nothing.
  ClickPanelButton("BTN_Connect");
  ASSERT_TRUE(WaitUntil([&] { return ReadBoxes().opened.back() == kQuestion && Boxes().size() == 1; }));
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  EXPECT_TRUE(WaitUntil([&] { return ReadBoxes().open == 0 && Boxes().empty(); }));
  const BoxLog log = ReadBoxes();
  EXPECT_EQ(log.deepest, 1) << "two boxes at once";
  const std::vector<std::string> after(std::find(log.opened.begin(), log.opened.end(), kStart), log.opened.end());
  EXPECT_EQ(after, (std::vector<std::string>{kStart, kStop, kQuestion}));
  EXPECT_FALSE(MainWindowId().empty()) << "the program is gone";
}

}  // namespace
