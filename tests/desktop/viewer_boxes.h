// The program as a viewer on a real X server with a window manager: its message boxes as
// the screen and the log of modal loops show them, and its Connect panel.
#pragma once

#include "desktop_fixture.h"

#include <free_port.h>

namespace desktop {

class ViewerBoxesTest : public DesktopTest {
 protected:
  void Launch() override { LaunchProgram(nullptr); }

  // The boxes opened so far, in order, by the log of modal loops, and the most open at
  // once; the main window's own loop, which lasts the whole run, is none of them.
  struct BoxLog {
    std::vector<std::string> opened;
    int open = 0;
    int deepest = 0;
  };
  BoxLog ReadBoxes() const {
    BoxLog log;
    std::ifstream in(m_modalLog);
    for (std::string line; std::getline(in, line);) {
      if (line == "open Quorbel Live" || line == "end Quorbel Live") continue;
      if (line.rfind("open ", 0) == 0) {
        log.opened.push_back(line.substr(5));
        log.deepest = std::max(log.deepest, ++log.open);
      } else if (line.rfind("end ", 0) == 0) {
        log.open -= 1;
      }
    }
    return log;
  }
  int CountOpened(const std::string& text) const {
    const BoxLog log = ReadBoxes();
    return static_cast<int>(std::count(log.opened.begin(), log.opened.end(), text));
  }

  // The program's message boxes on the screen: its title, a dialog's type.
  static std::vector<std::string> Boxes() {
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --name '^Quorbel Live$'"));
    std::vector<std::string> boxes;
    for (std::string id; std::getline(ids, id);)
      if (CommandOutput("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG") !=
          std::string::npos)
        boxes.push_back(id);
    return boxes;
  }

  // Opens the Connect panel and types the server's address into the field that has the
  // keys as the panel opens.
  void OpenConnectPanel() {
    ClickMainButton("BTN_Connect");
    std::string panelId;
    ASSERT_TRUE(WaitUntil([&] { return !(panelId = WindowId("^Connect Setting Pannel$")).empty(); }));
    m_panel = Geometry(panelId);
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + panelId + " type 127.0.0.1").c_str()), 0);
  }

  void ClickPanelButton(const char* name) {
    Click(Centre(Offset(SkinButton(m_workDir.Path() / "Skins" / "Connect.ini", name), TopLeft(m_panel))));
  }

  // Answers the one box up with the keys: Return is its default (OK, Yes), Escape is No.
  void Answer(bool yes) {
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string box = boxes.front();
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + box).c_str()), 0);
    ASSERT_EQ(std::system(yes ? "xdotool key Return" : "xdotool key Escape"), 0);
    ASSERT_TRUE(WaitUntil([&] { return Boxes() != boxes; })) << "the box did not end";
  }

  TempFolder m_logDir{"ql-modal-log"};
  const std::string m_modalLog = (m_logDir.Path() / "modal.log").string();
  ScopedEnv m_modalLogEnv{"QUORBEL_MODAL_LOG", m_modalLog.c_str()};
  // The server's port; nothing listens there unless a test starts a server.
  const UINT m_nPort = FreeLoopbackPort();
  ScopedEnv m_portEnv{"QUORBEL_REMOTE_PORT", std::to_string(m_nPort).c_str()};
  RECT m_panel{};
};

}  // namespace desktop
