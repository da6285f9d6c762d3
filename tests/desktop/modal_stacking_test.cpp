// While a panel, a dialog or a message box waits for the user, it stays above every other
// window of the program whatever is clicked, and it keeps the keys, under a window manager
// (openbox) and without one: a click on the live picture beside it raises the picture (the
// window manager raises what is clicked), and the waiting window is on top again. The
// folder picker, a stand-in for a system dialog, has the window manager's title bar. The
// window manager's close of a window that waits (the picker under its box) gives the box
// the keys; its close of the main window ends the program, whatever waits above it.
#include "desktop_fixture.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <free_port.h>
#include <remote/remote_protocol.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <iostream>
#include <optional>

namespace {

using namespace desktop;

constexpr char kUser[] = "watcher";
constexpr char kPassword[] = "s3cret";

// A point of the picture that the panels and dialogs centred over the main window leave free.
POINT BesideThePanels(RECT well) { return POINT{well.left + 33, well.top + 60}; }

// Remote-monitoring peers played by the test over loopback. Reads until the control
// message with the command has come (false: the connection ended or stayed silent for the
// socket's time-out); what came up to it is dropped. A signal to the test process (a
// child's end) does not end the wait.
bool WaitForControl(int fd, BYTE command) {
  const std::string control{char(REMOTE_CONTROL), char(command)};
  std::string received;
  char buffer[4096];
  while (received.find(control) == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    received.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool SendBytes(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool SendControl(int fd, BYTE command) { return SendBytes(fd, std::string{char(REMOTE_CONTROL), char(command)}); }

void LimitWaits(int fd) {
  const timeval limit{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// A viewer: it logs in and, once accepted, stops, as a viewer that leaves does; the
// server then shows "Stop remote monitoring.".
bool ViewAndLeave(unsigned port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  LimitWaits(fd);
  const std::string user = kUser, password = kPassword;
  const std::string login = std::string{char(REMOTE_CONTROL), char(REMOTE_CMD_LOGIN), char(user.size())} + user +
                            char(password.size()) + password + char(STREAM_CIF);
  const bool left = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    WaitForControl(fd, REMOTE_CMD_HELLO) && SendBytes(fd, login) &&
                    WaitForControl(fd, REMOTE_CMD_START) && SendControl(fd, REMOTE_CMD_STOP);
  close(fd);
  return left;
}

// A server for one viewer: it asks for the login and accepts it, and once the viewer
// starts the stream it stops it, as a server that ends the session does; the viewer shows
// "Start remote monitoring", then "Stop remote monitoring.". Each step waits at most 60 s
// for the viewer.
bool ServeAndStop(int listener) {
  pollfd waiting{listener, POLLIN, 0};
  if (poll(&waiting, 1, 60000) != 1) return false;
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  LimitWaits(fd);
  const bool served = SendControl(fd, REMOTE_CMD_HELLO) && WaitForControl(fd, REMOTE_CMD_LOGIN) &&
                      SendControl(fd, REMOTE_CMD_START) && WaitForControl(fd, REMOTE_CMD_START) &&
                      SendControl(fd, REMOTE_CMD_STOP);
  // The viewer ends the connection once it has taken the stop.
  char rest[256];
  for (ssize_t n = 1; served && (n > 0 || (n < 0 && errno == EINTR));) n = recv(fd, rest, sizeof rest, 0);
  close(fd);
  return served;
}

// The title the window system shows for the window.
std::string Title(const std::string& id) {
  const std::string text = CommandOutput("xprop -id " + id + " _NET_WM_NAME");
  const size_t first = text.find('"'), last = text.rfind('"');
  return first == std::string::npos || last == first ? "" : text.substr(first + 1, last - first - 1);
}

// The height of the title bar the window manager gave the window (0: none).
int TitleBarHeight(const std::string& id) {
  const std::string text = CommandOutput("xprop -id " + id + " _NET_FRAME_EXTENTS");
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return 0;
  int left = 0, right = 0, top = 0, bottom = 0;
  std::sscanf(text.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
  return top;
}

class ModalStackingTest : public DesktopTest {
 protected:
  // The credentials the test's viewer logs in with; the server listens on a port of the
  // test's own (below).
  void BeforeLaunch() override {
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    ASSERT_TRUE(key.SetString("Remote_Username", kUser));
    ASSERT_TRUE(key.SetString("Remote_Password", kPassword));
    // The Mail panel's test mail goes to a loopback port that refuses it.
    ASSERT_NE(m_smtpPort.Port(), 0u);
    ASSERT_TRUE(key.SetString("Mail_MailServer", "127.0.0.1"));
    ASSERT_TRUE(key.SetString("Mail_MailTo", "guard@example.org"));
  }

  // The live picture's window: the one that lies in the main window's well.
  std::string PreviewId() const {
    for (const std::string& id : Order())
      if (const RECT box = Geometry(id); id != m_mainId && EqualRect(&box, &m_well)) return id;
    return "";
  }

  // The stacking, bottom to top: the window manager's, or without one the X server's own
  // order of the shown windows.
  std::vector<std::string> Order() const {
    if (WithWindowManager()) return Stacking();
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --name ''"));
    std::vector<std::string> shown;
    for (std::string id; std::getline(ids, id);) shown.push_back(id);
    // xwininfo lists the screen's windows top first.
    std::istringstream lines(CommandOutput("xwininfo -root -children"));
    std::vector<std::string> order;
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("0x");
      if (at == std::string::npos || line.find("\"") == std::string::npos) continue;
      const std::string id = std::to_string(std::strtoul(line.c_str() + at, nullptr, 16));
      if (std::find(shown.begin(), shown.end(), id) != shown.end()) order.insert(order.begin(), id);
    }
    return order;
  }
  bool OnTop(const std::string& upper, const std::vector<std::string>& lower) const {
    const std::vector<std::string> order = Order();
    const auto u = std::find(order.begin(), order.end(), upper);
    if (u == order.end()) return false;
    for (const std::string& id : lower)
      if (std::find(order.begin(), u, id) == u) return false;
    return true;
  }
  bool OrderHas(const std::string& id) const {
    const std::vector<std::string> order = Order();
    return std::find(order.begin(), order.end(), id) != order.end();
  }

  // The window the keys go to: the window manager's active window, or the X focus.
  std::string KeysGoTo() const {
    std::string id = CommandOutput(WithWindowManager() ? "xdotool getactivewindow" : "xdotool getwindowfocus");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }

  // The window waits on top, with the keys, above every window given.
  bool WaitsOnTop(const std::string& window, const std::vector<std::string>& below) const {
    return WaitUntil([&] { return OnTop(window, below) && KeysGoTo() == window; });
  }

  // A click, once the window manager (if any) has acted on it.
  void ClickAndSettle(POINT at) {
    Click(at);
    Settle();
  }
  // A click on the picture beside the waiting windows.
  void ClickThePicture() { ClickAndSettle(BesideThePanels(m_well)); }

  // The places of the main window that a user clicks while a box waits: the picture (in
  // server mode its own window), the words of the title and the close button.
  struct Place {
    const char* name;
    POINT at;
  };
  std::vector<Place> MainWindowPlaces(POINT picture) const {
    const RECT title = SkinText(m_mainSkin, "TXT_Title");
    return {{"the picture", picture},
            {"the title", POINT{m_main.left + title.left + 30, m_main.top + (title.top + title.bottom) / 2}},
            {"the close button", Centre(Offset(SkinButton(m_mainSkin, "BTN_Close"), TopLeft(m_main)))}};
  }

  // The box waits on top of the windows given with the keys after a click on the place,
  // and Return ends it.
  // The screen goes to the review folder under the name given (spaces as dashes) while the
  // box waits.
  void ReturnEndsTheBoxAfterAClick(const std::string& boxId, const Place& place, const std::vector<std::string>& below,
                                   std::string review = "") {
    SCOPED_TRACE(std::string("a click on ") + place.name);
    ClickAndSettle(place.at);
    EXPECT_TRUE(WaitsOnTop(boxId, below));
    std::replace(review.begin(), review.end(), ' ', '-');
    if (!review.empty()) SaveReview(review.c_str());
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_TRUE(WaitUntil([&] { return !OrderHas(boxId); })) << "Return did not end the box";
  }

  // "Stop remote monitoring.", which a server shows after every remote session, over the
  // main window beside the picture: the application's name is its title, and after a
  // click on the picture, the main window's title or its close button it is on top with
  // the keys, and Return ends it. One session for each place.
  void RemoteStopBoxOutlastsClicksOnTheMainWindow() {
    const std::string previewId = PreviewId();
    ASSERT_FALSE(previewId.empty());
    for (const Place& place : MainWindowPlaces(BesideThePanels(m_well))) {
      const std::vector<std::string> before = Order();
      ASSERT_TRUE(ViewAndLeave(m_port)) << "the server never accepted the viewer";
      std::string boxId;
      ASSERT_TRUE(WaitUntil([&] { return !(boxId = NewWindow(before, Order())).empty(); }))
          << "no box after the viewer left";
      EXPECT_EQ(Title(boxId), "Quorbel Live");
      EXPECT_EQ(Owner(boxId), m_mainId);
      const std::string review = std::string("remote-stop-box-after-a-click-on-") + place.name;
      ReturnEndsTheBoxAfterAClick(boxId, place, {previewId, m_mainId}, review + (WithWindowManager() ? "" : "-bare"));
      if (HasFatalFailure()) return;
    }
  }

  // The box of a panel: the Mail panel's test mail to a server that refuses, "Couldn't
  // connect to server!, Error:10061". After a click on the picture, the main window's
  // title or its close button the box is on top with the keys, and once Return has ended
  // it the panel has them, not the main window. One test mail for each place.
  void MailPanelsBoxLeavesTheKeysToThePanel() {
    const std::string previewId = PreviewId();
    ASSERT_FALSE(previewId.empty());
    ClickMainButton("BTN_Mail");
    std::string panelId;
    ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Mail Panel$")).empty(); }));
    const fs::path skin = m_workDir.Path() / "Skins" / "Mail.ini";
    for (const Place& place : MainWindowPlaces(BesideThePanels(m_well))) {
      const std::vector<std::string> before = Order();
      Click(Centre(Offset(SkinButton(skin, "BTN_TrySend"), TopLeft(Geometry(panelId)))));
      std::string boxId;
      ASSERT_TRUE(WaitUntil([&] { return !(boxId = NewWindow(before, Order())).empty(); })) << "no box after the mail";
      EXPECT_EQ(Owner(boxId), panelId);
      const std::string review = std::string("mail-panel-box-after-a-click-on-") + place.name;
      ReturnEndsTheBoxAfterAClick(boxId, place, {panelId, previewId, m_mainId},
                                  review + (WithWindowManager() ? "" : "-bare"));
      if (HasFatalFailure()) return;
      EXPECT_TRUE(WaitsOnTop(panelId, {previewId, m_mainId}))
          << "the panel lost the keys after the box of a click on " << place.name;
    }
    Click(Centre(Offset(SkinButton(skin, "BTN_Cancel"), TopLeft(Geometry(panelId)))));
    EXPECT_TRUE(WaitUntil([&] { return !OrderHas(panelId); }));
  }

  const unsigned m_port = FreeLoopbackPort();
  ScopedEnv m_portEnv{"QUORBEL_REMOTE_PORT", std::to_string(m_port).c_str()};
  HeldLoopbackPort m_smtpPort{false};
  ScopedEnv m_smtpPortEnv{"QUORBEL_SMTP_PORT", std::to_string(m_smtpPort.Port()).c_str()};
};

TEST_F(ModalStackingTest, APanelTheDialogItOpensAndTheDialogsBoxStayAboveThePictureWhenItIsClicked) {
  const std::string previewId = PreviewId();
  ASSERT_FALSE(previewId.empty());
  ClickMainButton("BTN_Alarm");
  std::string panelId;
  ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Alarm Panel$")).empty(); }));
  ClickThePicture();
  EXPECT_TRUE(WaitsOnTop(panelId, {previewId, m_mainId}));

  // The folder picker has the window manager's title bar, shows its title there and is
  // moved by it.
  std::vector<std::string> before = Order();
  Click(Centre(
      Offset(SkinButton(m_workDir.Path() / "Skins" / "Alarm.ini", "BTN_BrowseClip"), TopLeft(Geometry(panelId)))));
  std::string pickerId;
  ASSERT_TRUE(WaitUntil([&] { return !(pickerId = NewWindow(before, Order())).empty(); }));
  EXPECT_EQ(Title(pickerId), "\xE5\xBD\xB1\xE5\x83\x8F\xE6\x93\xB7\xE5\x8F\x96\xE8\xB7\xAF\xE5\xBE\x91")
      << "the Alarm panel's title for it";
  const int titleBar = TitleBarHeight(pickerId);
  EXPECT_GT(titleBar, 0) << "the picker has no title bar";
  const RECT picker = Geometry(pickerId);
  const POINT grip{(picker.left + picker.right) / 2, picker.top - titleBar / 2};
  std::string drag = "xdotool mousemove " + std::to_string(grip.x) + " " + std::to_string(grip.y) + " mousedown 1";
  for (int step = 1; step <= 10; ++step)
    drag += " sleep 0.03 mousemove " + std::to_string(grip.x + 6 * step) + " " + std::to_string(grip.y + 4 * step);
  ASSERT_EQ(std::system((drag + " mouseup 1").c_str()), 0);
  // The window manager may let it snap to an edge near where it ends.
  EXPECT_TRUE(WaitUntil([&] {
    const POINT now = TopLeft(Geometry(pickerId));
    return now.x >= picker.left + 40 && now.y >= picker.top + 25;
  })) << "the picker was not moved by its title bar";
  SaveReview("folder-picker-title-bar");

  ClickThePicture();
  EXPECT_TRUE(WaitsOnTop(pickerId, {panelId, previewId, m_mainId}));

  // The keys still reach the picker: a folder that does not exist, and the box that asks.
  before = Order();
  ASSERT_EQ(std::system("xdotool type missing && xdotool key Return"), 0);
  std::string boxId;
  ASSERT_TRUE(WaitUntil([&] { return !(boxId = NewWindow(before, Order())).empty(); }));
  EXPECT_EQ(Owner(boxId), pickerId);
  ClickThePicture();
  EXPECT_TRUE(WaitsOnTop(boxId, {pickerId, panelId, previewId, m_mainId}));
  SaveReview("box-over-folder-picker-after-a-click-on-the-picture");
  // A click on the picker's title bar reaches the window manager alone, which activates
  // the picker; a click on the main window's title, one the program.
  const RECT pickerNow = Geometry(pickerId);
  const Place beneath[] = {
      {"the picker's title bar", POINT{(pickerNow.left + pickerNow.right) / 2, pickerNow.top - titleBar / 2}},
      MainWindowPlaces(BesideThePanels(m_well))[1]};
  for (const Place& place : beneath) {
    ClickAndSettle(place.at);
    EXPECT_TRUE(WaitsOnTop(boxId, {pickerId, panelId, previewId, m_mainId})) << "after a click on " << place.name;
  }

  // The window manager's close of the picker, which waits on the box, gives the box the
  // keys, and the picker stays.
  ASSERT_TRUE(HaveProgram("wmctrl")) << "scripts/setup installs wmctrl";
  ASSERT_EQ(std::system(("wmctrl -i -c " + pickerId).c_str()), 0);
  Settle();
  EXPECT_TRUE(WaitsOnTop(boxId, {pickerId, panelId, previewId, m_mainId})) << "after the picker's close";
  EXPECT_TRUE(OrderHas(pickerId)) << "the picker was closed beneath its box";

  // Escape answers the box, and the picker has the keys again: Escape closes it; the
  // panel's Cancel closes the panel.
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_TRUE(WaitUntil([&] { return !OrderHas(boxId); }));
  EXPECT_TRUE(WaitsOnTop(pickerId, {panelId, previewId, m_mainId}));
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_TRUE(WaitUntil([&] { return !OrderHas(pickerId); }));
  EXPECT_TRUE(WaitsOnTop(panelId, {previewId, m_mainId}));
  Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Alarm.ini", "BTN_Cancel"), TopLeft(Geometry(panelId)))));
  EXPECT_TRUE(WaitUntil([&] { return !OrderHas(panelId); }));
}

TEST_F(ModalStackingTest, AMessageBoxOfTheMainWindowKeepsTheKeysWhateverOfTheMainWindowIsClicked) {
  RemoteStopBoxOutlastsClicksOnTheMainWindow();
}

TEST_F(ModalStackingTest, APanelsBoxKeepsTheKeysWhateverOfTheMainWindowIsClickedAndLeavesThemToThePanel) {
  MailPanelsBoxLeavesTheKeysToThePanel();
}

// The window manager's close of the main window (what a task bar's Close asks of it) while
// the Mail panel, or the panel and its box, wait above it: the program ends at once, as it
// does for a signal, with its settings saved.
class MainWindowCloseTest : public ModalStackingTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A device that is gone: the program binds the camera there is, and only its close
  // writes that one's name.
  void BeforeLaunch() override {
    ModalStackingTest::BeforeLaunch();
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
    ASSERT_TRUE(key.SetString("CurrentDevice", "Gone Camera"));
  }
};

TEST_P(MainWindowCloseTest, TheWindowManagersCloseOfTheMainWindowEndsTheProgramAndSavesTheSettings) {
  const bool withBox = GetParam();
  ASSERT_TRUE(HaveProgram("wmctrl")) << "scripts/setup installs wmctrl";
  ClickMainButton("BTN_Mail");
  std::string panelId;
  ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Mail Panel$")).empty(); }));
  if (withBox) {
    const std::vector<std::string> before = Order();
    Click(
        Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Mail.ini", "BTN_TrySend"), TopLeft(Geometry(panelId)))));
    std::string boxId;
    ASSERT_TRUE(WaitUntil([&] { return !(boxId = NewWindow(before, Order())).empty(); })) << "no box after the mail";
    EXPECT_TRUE(WaitsOnTop(boxId, {panelId, m_mainId}));
  } else {
    EXPECT_TRUE(WaitsOnTop(panelId, {m_mainId}));
  }

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system(("wmctrl -i -c " + m_mainId).c_str()), 0);
  const std::optional<int> status = m_program.WaitForEnd(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "still running 20 s after the window manager's close";
  const auto endMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  std::cout << "[ end time ] the Mail panel" << (withBox ? " and its box" : "") << " open: " << endMs
            << " ms after the window manager's close\n";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  CRegistryKey key;
  char device[REG_VALUE_BUFFER] = {};
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, TRUE));
  EXPECT_TRUE(key.QueryString("CurrentDevice", device));
  EXPECT_STREQ(device, "Desk Camera") << "the settings were not saved";
}

INSTANTIATE_TEST_SUITE_P(MailPanel, MainWindowCloseTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithItsBox" : "Alone");
                         });

class BareModalStackingTest : public ModalStackingTest {
 protected:
  bool WithWindowManager() const override { return false; }
};

// Without a window manager nothing hands the box the keys but the program, and a click on
// the main window must not take them away.
TEST_F(BareModalStackingTest, AMessageBoxOfTheMainWindowKeepsTheKeysWhateverOfTheMainWindowIsClicked) {
  RemoteStopBoxOutlastsClicksOnTheMainWindow();
}

TEST_F(BareModalStackingTest, APanelsBoxKeepsTheKeysWhateverOfTheMainWindowIsClickedAndLeavesThemToThePanel) {
  MailPanelsBoxLeavesTheKeysToThePanel();
}

// In viewer mode the picture is the main window's own. The boxes of the session, the
// main window's, come while the Connect panel is open: after a click on the picture each
// is on top with the keys, Return ends it, and the panel has the keys again.
class ViewerModalStackingTest : public ModalStackingTest {
 protected:
  void Launch() override { LaunchProgram(nullptr); }

  void SessionsBoxesKeepTheKeysWhenThePictureIsClicked() {
    // The listener is shut before the server's end is waited for, which wakes a server
    // still waiting for the viewer, and closed last.
    struct Socket {
      int fd;
      ~Socket() { close(fd); }
    } listener{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.fd, 1), 0);
    std::future<bool> served = std::async(std::launch::async, [fd = listener.fd] { return ServeAndStop(fd); });
    struct Shut {
      int fd;
      ~Shut() { shutdown(fd, SHUT_RDWR); }
    } shut{listener.fd};

    ClickMainButton("BTN_Connect");
    std::string panelId;
    ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Connect Setting Pannel$")).empty(); }));
    EXPECT_TRUE(WaitsOnTop(panelId, {m_mainId}));
    // The server's address goes into the panel's first field, which has the keys.
    ASSERT_EQ(std::system("xdotool type 127.0.0.1"), 0);
    const RECT panel = Geometry(panelId);
    // The picture where the panel leaves it free.
    const RECT picture = Offset(RECT{17, 38, 17 + 426, 38 + 320}, TopLeft(m_main));
    const POINT beside{picture.left + 8 < panel.left ? picture.left + 4 : picture.right - 4,
                       (picture.top + picture.bottom) / 2};
    ASSERT_TRUE(beside.x < panel.left || beside.x >= panel.right) << "the panel covers the picture";
    std::vector<std::string> before = Order();
    Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Connect.ini", "BTN_Connect"), TopLeft(panel))));
    for (const char* box : {"start", "stop"}) {
      SCOPED_TRACE(std::string("the session's ") + box + " box");
      std::string boxId;
      ASSERT_TRUE(WaitUntil([&] { return !(boxId = NewWindow(before, Order())).empty(); }, std::chrono::seconds(30)));
      EXPECT_EQ(Owner(boxId), m_mainId);
      ReturnEndsTheBoxAfterAClick(boxId, Place{"the picture", beside}, {panelId, m_mainId},
                                  std::string("viewer-") + box + "-box-after-a-click-on-the-picture");
      if (HasFatalFailure()) break;
      EXPECT_TRUE(WaitsOnTop(panelId, {m_mainId})) << "the panel lost the keys after the box";
      before = Order();
    }
    EXPECT_TRUE(served.get()) << "the viewer never logged in and started";
  }
};

TEST_F(ViewerModalStackingTest, TheSessionsBoxesKeepTheKeysWhenThePictureIsClicked) {
  SessionsBoxesKeepTheKeysWhenThePictureIsClicked();
}

class BareViewerModalStackingTest : public ViewerModalStackingTest {
 protected:
  bool WithWindowManager() const override { return false; }
};

TEST_F(BareViewerModalStackingTest, TheSessionsBoxesKeepTheKeysWhenThePictureIsClicked) {
  SessionsBoxesKeepTheKeysWhenThePictureIsClicked();
}

}  // namespace
