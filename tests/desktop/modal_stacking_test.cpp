// While a panel, a dialog or a message box waits for the user, it stays above every other
// window of the program whatever is clicked, and it keeps the keys, under a window manager
// (openbox) and without one: a click on the live picture beside it raises the picture (the
// window manager raises what is clicked), and the waiting window is on top again. The
// folder picker, a stand-in for a system dialog, has the window manager's title bar.
#include "desktop_fixture.h"

#include <common/registry_key.h>
#include <common/settings_key.h>
#include <free_port.h>
#include <remote/remote_protocol.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using namespace desktop;

constexpr char kUser[] = "watcher";
constexpr char kPassword[] = "s3cret";

// A point of the picture that the panels and dialogs centred over the main window leave free.
POINT BesideThePanels(RECT well) { return POINT{well.left + 33, well.top + 60}; }

// A viewer played by the test over loopback: it logs in and, once accepted, stops, as a
// viewer that leaves does; the server then shows "Stop remote monitoring.".
bool ViewAndLeave(unsigned port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval limit{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string received;
  const auto waitFor = [&](BYTE command) {
    const std::string control{char(REMOTE_CONTROL), char(command)};
    char buffer[4096];
    while (received.find(control) == std::string::npos) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      received.append(buffer, static_cast<size_t>(n));
    }
    return true;
  };
  const auto send = [&](const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  };
  const std::string user = kUser, password = kPassword;
  const std::string login = std::string{char(REMOTE_CONTROL), char(REMOTE_CMD_LOGIN), char(user.size())} + user +
                            char(password.size()) + password + char(STREAM_CIF);
  const bool left = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    waitFor(REMOTE_CMD_HELLO) && send(login) && waitFor(REMOTE_CMD_START) &&
                    send(std::string{char(REMOTE_CONTROL), char(REMOTE_CMD_STOP)});
  close(fd);
  return left;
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

  // A click on the picture beside the waiting windows, once the window manager (if any)
  // has acted on it: it is asked to change the number of desktops after the click and has
  // done so, in turn.
  void ClickThePicture() {
    Click(BesideThePanels(m_well));
    if (!WithWindowManager()) return;
    const int desktops = std::atoi(CommandOutput("xdotool get_num_desktops").c_str());
    const int next = desktops == 1 ? 2 : desktops - 1;
    ASSERT_EQ(std::system(("xdotool set_num_desktops " + std::to_string(next)).c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return std::atoi(CommandOutput("xdotool get_num_desktops").c_str()) == next; }));
  }

  // "Stop remote monitoring.", which a server shows after every remote session, over the
  // main window beside the picture: the application's name is its title, a click on the
  // picture leaves it on top with the keys, and Return ends it.
  void RemoteStopBoxOutlastsAClickOnThePicture() {
    const std::string previewId = PreviewId();
    ASSERT_FALSE(previewId.empty());
    const std::vector<std::string> before = Order();
    ASSERT_TRUE(ViewAndLeave(m_port)) << "the server never accepted the viewer";
    std::string boxId;
    ASSERT_TRUE(WaitUntil([&] { return !(boxId = NewWindow(before, Order())).empty(); }))
        << "no box after the viewer left";
    EXPECT_EQ(Title(boxId), "Quorbel Live");
    EXPECT_EQ(Owner(boxId), m_mainId);
    ClickThePicture();
    EXPECT_TRUE(WaitsOnTop(boxId, {previewId, m_mainId}));
    SaveReview(WithWindowManager() ? "remote-stop-box-after-a-click-on-the-picture"
                                   : "remote-stop-box-after-a-click-on-the-picture-bare");
    ASSERT_EQ(std::system("xdotool key Return"), 0);
    EXPECT_TRUE(WaitUntil([&] { return !OrderHas(boxId); }));
  }

  const unsigned m_port = FreeLoopbackPort();
  ScopedEnv m_portEnv{"QUORBEL_REMOTE_PORT", std::to_string(m_port).c_str()};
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

  // Escape answers the box, and then closes the picker; the panel's Cancel closes it.
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_TRUE(WaitUntil([&] { return !OrderHas(boxId); }));
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_TRUE(WaitUntil([&] { return !OrderHas(pickerId); }));
  EXPECT_TRUE(WaitsOnTop(panelId, {previewId, m_mainId}));
  Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Alarm.ini", "BTN_Cancel"), TopLeft(Geometry(panelId)))));
  EXPECT_TRUE(WaitUntil([&] { return !OrderHas(panelId); }));
}

TEST_F(ModalStackingTest, AMessageBoxOfTheMainWindowStaysAboveThePictureWhenItIsClicked) {
  RemoteStopBoxOutlastsAClickOnThePicture();
}

class BareModalStackingTest : public ModalStackingTest {
 protected:
  bool WithWindowManager() const override { return false; }
};

// Without a window manager nothing hands the box the keys but the program, and a click on
// the picture must not take them away.
TEST_F(BareModalStackingTest, AMessageBoxOfTheMainWindowKeepsTheKeysWhenThePictureIsClicked) {
  RemoteStopBoxOutlastsAClickOnThePicture();
}

}  // namespace
