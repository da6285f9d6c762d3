// The other process of the window-mailbox tests: a titled window that answers messages.
//   mailbox_peer <own title> <test window title> <marker file>
// PEER_ECHO comes back as PEER_ECHOED with the same parameters; PEER_REQUEST is
// answered with PEER_REPLY and then the marker file is made, so the test knows the reply
// waits in its queue; PEER_QUIT ends the program.
#include <qlafx/cwnd.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_mailbox.h>

#include "peer_messages.h"

#include <cstdio>
#include <string>

namespace {

class PeerWnd : public CWnd {
 public:
  PeerWnd(std::string testTitle, std::string marker) : m_testTitle(std::move(testTitle)), m_marker(std::move(marker)) {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    CWnd* test = CWnd::FindWindow(nullptr, m_testTitle.c_str());
    switch (message) {
      case PEER_ECHO:
        if (test) test->PostMessage(PEER_ECHOED, wParam, lParam);
        return 0;
      case PEER_REQUEST:
        if (test && test->PostMessage(PEER_REPLY, wParam, lParam))
          if (FILE* file = std::fopen(m_marker.c_str(), "w")) std::fclose(file);
        return 0;
      case PEER_QUIT: PostQuitMessage(0); return 0;
      default: return CWnd::WindowProc(message, wParam, lParam);
    }
  }

 private:
  std::string m_testTitle;
  std::string m_marker;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  PeerWnd peer(argv[2], argv[3]);
  if (!peer.CreateEx(0, WC_GENERIC, argv[1], WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0)) return 1;
  if (!HasWindowMailbox(peer.m_hWnd)) return 1;
  return RunMessageLoop();
}
