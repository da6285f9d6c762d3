// quorbel-live started on a real X server (Xvfb) of the test's own, with or without a
// window manager (openbox), with its own registry, working folder and cameras: the
// windows found by their titles, the window system's view of them read back (stacking,
// owners, states), clicks through the X server and the screen read back.
#pragma once

#include "main_window_support.h"
#include "x_desktop.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace desktop {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Where the preview lies in the main window, and its size.
constexpr RECT kWell = {27, 40, 27 + 640, 40 + 480};

// The program's start on a loaded machine: the camera graph, the companion, the skin.
constexpr std::chrono::seconds kStartLimit{60};

inline bool IsPicture(COLORREF colour) { return Near(colour, kStillBackground, 12); }

// A skin button's box, from the button list of its skin file.
inline RECT SkinButton(const fs::path& skinFile, const std::string& name) {
  std::ifstream in(skinFile);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("=" + name + ",");
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + name.size() + 2));
    int x = 0, y = 0, width = 0, height = 0;
    char comma = 0;
    fields >> x >> comma >> y >> comma >> width >> comma >> height;
    return RECT{x, y, x + width, y + height};
  }
  return RECT{0, 0, 0, 0};
}

// A label's box, from the text list of its skin file.
inline RECT SkinText(const fs::path& skinFile, const std::string& name) {
  std::ifstream in(skinFile);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("=" + name + ",");
    if (at == std::string::npos) continue;
    std::vector<std::string> fields;
    std::istringstream list(line.substr(at + name.size() + 2));
    for (std::string field; std::getline(list, field, ',');) fields.push_back(field);
    if (fields.size() < 9) break;
    const int x = std::atoi(fields[5].c_str()), y = std::atoi(fields[6].c_str());
    return RECT{x, y, x + std::atoi(fields[7].c_str()), y + std::atoi(fields[8].c_str())};
  }
  return RECT{0, 0, 0, 0};
}

inline RECT Offset(RECT r, POINT by) { return RECT{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }
inline POINT Centre(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
inline POINT TopLeft(RECT r) { return POINT{r.left, r.top}; }

// A loopback TCP port of the test's own for as long as the object lives: bound, so that
// nothing else takes it meanwhile. Without listening it refuses every connection; when it
// listens it takes connections into its queue and never answers them.
class HeldLoopbackPort {
 public:
  explicit HeldLoopbackPort(bool listening) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && (!listening || listen(m_fd, 4) == 0) &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      m_port = ntohs(address.sin_port);
  }
  HeldLoopbackPort(const HeldLoopbackPort&) = delete;
  HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;
  ~HeldLoopbackPort() { close(m_fd); }
  unsigned Port() const { return m_port; }
  // Whether a connection has come into the queue within the time.
  bool Connected(int milliseconds) const {
    pollfd waiting{m_fd, POLLIN, 0};
    return poll(&waiting, 1, milliseconds) == 1;
  }

 private:
  const int m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unsigned m_port = 0;
};

class DesktopTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    StartDesktop(WithWindowManager());
    if (IsSkipped() || HasFatalFailure()) return;
    BeforeLaunch();
    if (HasFatalFailure()) return;
    Launch();
  }
  virtual bool WithWindowManager() const { return true; }
  // Settings of the test's own, stored before the program starts.
  virtual void BeforeLaunch() {}
  // The program in server mode, up once the live picture lies in the well. The window
  // manager may still place the window after it shows: the well is where it is now.
  virtual void Launch() {
    LaunchProgram(kStillCamera);
    if (HasFatalFailure()) return;
    const bool up = WaitUntil(
        [&] {
          m_main = Geometry(m_mainId);
          m_well = Offset(kWell, TopLeft(m_main));
          return PictureInTheWell();
        },
        kStartLimit);
    if (!up) SaveReview("no-picture-at-start");
    ASSERT_TRUE(up) << "at start: " << PictureShare(m_well) << " in the well at " << m_well.left << "," << m_well.top
                    << StartReport();
  }

  // Xvfb on a free display; openbox on it when asked. Skips where the window manager
  // cannot be started.
  void StartDesktop(bool windowManager) {
    if (!HaveProgram("Xvfb")) GTEST_SKIP() << "no X server (Xvfb) to test on";
    ASSERT_TRUE(HaveProgram("xdotool")) << "scripts/setup installs xdotool";
    StartXServer();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([] { return !CommandOutput("xdotool getdisplaygeometry").empty(); }))
        << "no client reaches the X server" << StartReport();
    if (!windowManager) return;
    if (!HaveProgram("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    if (!m_windowManager.Start({"openbox", "--sm-disable"}, "/dev/null", WindowManagerErrors().string()) ||
        !WaitUntil([] {
          return CommandOutput("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        }))
      GTEST_SKIP() << "openbox could not be started on the X server (it "
                   << (m_windowManager.Running() ? "still runs" : "has ended") << "); it said:\n"
                   << FileText(WindowManagerErrors()) << StartReport();
  }

  // Xvfb on the display it finds free, which DISPLAY then names. It takes the first number
  // whose socket it can bind, so no two servers share one; each number it finds taken
  // adds "server already running" to its standard error, which is no fault. It never
  // resets: a server that resets when its last client leaves (the test's xdotool, xprop)
  // drops a client that connects meanwhile, and the program or openbox would not start.
  void StartXServer() {
    const fs::path displayFile = m_xFolder.Path() / "display";
    const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    ASSERT_TRUE(m_xServer.Start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", size, "-nolisten", "tcp",
                                 "-fbdir", m_xFolder.Path().string()},
                                displayFile.string(), XServerErrors().string()));
    std::string display;
    ASSERT_TRUE(WaitUntil([&] {
      std::ifstream in(displayFile);
      return std::getline(in, display) && !display.empty() && in.good();
    })) << "Xvfb gave no display";
    m_display = std::make_unique<ScopedEnv>("DISPLAY", (":" + display).c_str());
  }

  // Starts the program with the cameras (none: as a viewer, whose start-up message that
  // no camera was found is answered with Enter); its main window's box on the screen.
  void LaunchProgram(const char* cameras) {
    fs::create_symlink(QL_COMPANION_PATH, m_workDir.Path() / "plimsett");
    UseCameras(cameras);
    ASSERT_TRUE(m_program.Start({QL_PROGRAM_PATH}, "/dev/null", ProgramErrors().string()));
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!(m_mainId = MainWindowId()).empty()) return true;
          if (!cameras) (void)std::system("xdotool key Return");
          return false;
        },
        kStartLimit))
        << "the main window never showed" << StartReport();
    // Its box once the window manager has acted on all the program asked for so far, its
    // placing of the window included.
    Settle();
    m_main = Geometry(m_mainId);
    m_well = Offset(kWell, TopLeft(m_main));
    m_mainSkin = m_workDir.Path() / "Skins" / (cameras ? "Main.ini" : "Client.ini");
  }

 public:
  // The main window: the shown window of the program's title that is not a dialog (a
  // message box carries the same title, and names the normal type too as a fall-back),
  // or "".
  static std::string MainWindowId() {
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --name '^Quorbel Live$'"));
    for (std::string id; std::getline(ids, id);) {
      const std::string types = CommandOutput("xprop -id " + id + " _NET_WM_WINDOW_TYPE");
      if (types.find("_NET_WM_WINDOW_TYPE_NORMAL") != std::string::npos &&
          types.find("_NET_WM_WINDOW_TYPE_DIALOG") == std::string::npos)
        return id;
    }
    return "";
  }
  // The first shown window whose title matches, or "".
  static std::string WindowId(const std::string& title) {
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --name '" + title + "'"));
    std::string id;
    std::getline(ids, id);
    return id;
  }
  // The window's own box on the screen, without the frame a window manager may add.
  static RECT Geometry(const std::string& id) {
    std::istringstream lines(CommandOutput("xwininfo -id " + id));
    int x = 0, y = 0, width = 0, height = 0;
    for (std::string line; std::getline(lines, line);) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const int value = std::atoi(line.c_str() + colon + 1);
      const std::string key = line.substr(0, colon);
      if (key.find("Absolute upper-left X") != std::string::npos) x = value;
      if (key.find("Absolute upper-left Y") != std::string::npos) y = value;
      if (key.find("Width") != std::string::npos) width = value;
      if (key.find("Height") != std::string::npos) height = value;
    }
    return RECT{x, y, x + width, y + height};
  }
  // The window that the window system was told owns the window, or "".
  static std::string Owner(const std::string& id) {
    const std::string text = CommandOutput("xprop -id " + id + " WM_TRANSIENT_FOR");
    const size_t at = text.find("0x");
    return at == std::string::npos ? "" : std::to_string(std::strtoul(text.c_str() + at, nullptr, 16));
  }
  static bool Iconic(const std::string& id) {
    return CommandOutput("xprop -id " + id + " WM_STATE").find("Iconic") != std::string::npos;
  }
  // The window manager's stacking order, bottom to top, as decimal ids.
  static std::vector<std::string> Stacking() {
    const std::string text = CommandOutput("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<std::string> ids;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
      ids.push_back(std::to_string(std::strtoul(text.c_str() + at, nullptr, 16)));
    return ids;
  }
  static bool Above(const std::string& upper, const std::string& lower) {
    const std::vector<std::string> order = Stacking();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }
  static bool Gone(const std::string& id) {
    const std::vector<std::string> order = Stacking();
    return std::find(order.begin(), order.end(), id) == order.end();
  }
  // A window shown after the given stacking, the top-most of them, or "".
  static std::string NewWindow(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    std::string found;
    for (const std::string& id : now)
      if (std::find(before.begin(), before.end(), id) == before.end()) found = id;
    return found;
  }

 protected:
  // A click through the X server, then the pointer out of the way of the pictures.
  static void Click(POINT at, int button = 1, int count = 1) {
    EXPECT_EQ(std::system(("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                           " click --repeat " + std::to_string(count) + " --delay 60 " + std::to_string(button) +
                           " mousemove " + std::to_string(kScreenWidth - 1) + " 0")
                              .c_str()),
              0);
  }
  void ClickMainButton(const char* name) { Click(Centre(Offset(SkinButton(m_mainSkin, name), TopLeft(m_main)))); }
  // Returns once the window manager (if any) has acted on all that came before, such as a
  // click: it is asked to change the number of desktops and has done so, in turn.
  void Settle() const {
    if (!WithWindowManager()) return;
    const int desktops = std::atoi(CommandOutput("xdotool get_num_desktops").c_str());
    const int next = desktops == 1 ? 2 : desktops - 1;
    ASSERT_EQ(std::system(("xdotool set_num_desktops " + std::to_string(next)).c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return std::atoi(CommandOutput("xdotool get_num_desktops").c_str()) == next; }));
  }
  fs::path ProgramErrors() const { return m_xFolder.Path() / "program-errors"; }
  fs::path XServerErrors() const { return m_xFolder.Path() / "xserver-errors"; }
  fs::path WindowManagerErrors() const { return m_xFolder.Path() / "window-manager-errors"; }
  static std::string FileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // What a start that failed left to go by: the titles of the windows the program shows
  // (a box in the way names itself), what it and the X server said on standard error,
  // whether that server still runs and what listens on its display, and each window of the
  // program as the window system has it (mapped or not, its state, its owner).
  std::string StartReport() const {
    const char* display = std::getenv("DISPLAY");
    return std::string("\ndisplay: ") + (display ? display : "none") + "\nshown windows:\n" +
           CommandOutput("for w in $(xdotool search --onlyvisible --name .); do xdotool getwindowname $w; done") +
           "the program's standard error:\n" + FileText(ProgramErrors()) + "the X server (pid " +
           std::to_string(m_xServer.Pid()) + (m_xServer.Running() ? ", running" : ", gone") +
           "), its standard error:\n" + FileText(XServerErrors()) + "listening on the display:\n" +
           CommandOutput(std::string("ss -xlp | grep -E 'X11-unix/X") + (display ? display + 1 : "none") + " '") +
           "the program's windows:\n" +
           CommandOutput(
               "for w in $(xdotool search --class quorbel-live); do xwininfo -id $w | grep -E 'id:|Map "
               "State|geometry'; xprop -id $w WM_STATE WM_TRANSIENT_FOR | tr '\\n' ' '; echo; done");
  }
  Screen Shot() const {
    Screen screen;
    EXPECT_TRUE(ReadWindowDump(m_xFolder.Path() / "Xvfb_screen0", screen));
    return screen;
  }
  double PictureShare(RECT r) const { return Shot().Share(r, IsPicture); }
  bool PictureInTheWell() const { return PictureShare(m_well) > 0.9; }
  void SaveReview(const char* name) const {
    EXPECT_TRUE(Shot().SaveAsPng(std::string(QL_REVIEW_DIR) + "/desktop-" + name + ".png"));
  }

  // Waits until the screen inside the box differs from before (the program drew there).
  bool WaitForChange(const Screen& before, RECT box) const {
    return WaitUntil([&] { return Shot().SameAs(before, box) < 0.9; });
  }

  TempFolder m_xFolder{"ql-xserver"};
  ScopedEnv m_platform{"QT_QPA_PLATFORM", "xcb"};
  ChildProcess m_xServer;
  std::unique_ptr<ScopedEnv> m_display;
  ChildProcess m_windowManager;
  ChildProcess m_program;
  std::string m_mainId;
  fs::path m_mainSkin;
  RECT m_main{};
  RECT m_well{};
};

class BareXServerTest : public DesktopTest {
 protected:
  bool WithWindowManager() const override { return false; }
};

}  // namespace desktop
