// Windows found and posted to across processes: order, the posted queue, filters,
// titles, stale files and handles of windows that went away.
#include <qlafx/cwnd.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_mailbox.h>
#include <qlwin/mailbox.h>

#include "peer_messages.h"
#include "window_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>
#include <vector>

// Handed to posix_spawn so the peer gets this process's environment, including the
// QUORBEL_WINDOW_DIR the fixture set.
extern char** environ;

namespace {

// One recorded message; operator== lets whole vectors be compared with EXPECT_EQ.
struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Received& other) const {
    return message == other.message && wParam == other.wParam && lParam == other.lParam;
  }
};

// A top-level window that records every message from WM_USER on.
class RecordingWnd : public CWnd {
 public:
  // A small popup: a top-level window, the kind that gets a mailbox from its title.
  BOOL CreateTitled(const char* title) {
    return CreateEx(0, WC_GENERIC, title, WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Messages below WM_USER get default handling and are not recorded, so creation and other
    // system messages stay out of received.
    if (message < WM_USER) return CWnd::WindowProc(message, wParam, lParam);
    received.push_back({message, wParam, lParam});
    // onMessage runs after recording, so a handler already finds its own message in received.
    if (onMessage) onMessage(message, wParam);
    return 0;
  }
  bool Has(UINT message) const {
    for (const Received& r : received)
      if (r.message == message) return true;
    return false;
  }
  std::vector<Received> received;
  std::function<void(UINT, WPARAM)> onMessage;
};

// Given to WaitFor as its step, so this thread's posted and mailbox messages are dispatched while
// it waits.
const auto pump = [] { PumpWaitingMessages(); };

class WindowMailboxTest : public ::testing::Test {
 protected:
  TemporaryWindowFolder m_folder;
};

// The peer program in its own process, ended and waited for at the end of the test.
class PeerProcess {
 public:
  PeerProcess(const std::string& title, const std::string& testTitle, const std::string& marker) {
    // argv needs char pointers, so they point into the kept strings, which live until posix_spawn
    // has returned; the list ends with a null pointer.
    std::vector<std::string> words{QL_MAILBOX_PEER_PATH, title, testTitle, marker};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // On failure m_pid becomes -1, so Started reports false and the destructor does nothing.
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  // A peer still running is killed and reaped so no process outlives the test.
  ~PeerProcess() {
    if (m_pid > 0 && !Ended()) {
      kill(m_pid, SIGTERM);
      int status;
      waitpid(m_pid, &status, 0);
    }
  }
  bool Started() const { return m_pid > 0; }
  bool Ended() {
    if (m_ended) return true;
    int status;
    // Reaps without blocking; the result is kept because the child, once reaped, cannot be waited
    // for again.
    m_ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
    return m_ended;
  }

 private:
  pid_t m_pid = -1;
  bool m_ended = false;
};

TEST_F(WindowMailboxTest, TwoProcessesExchangeMessagesInOrder) {
  RecordingWnd window;
  ASSERT_TRUE(window.CreateTitled("Mailbox Test"));
  ASSERT_TRUE(HasWindowMailbox(window.m_hWnd));
  PeerProcess peerProcess("Mailbox Peer", "Mailbox Test", m_folder.path() + "/marker");
  ASSERT_TRUE(peerProcess.Started());
  // The peer's window is found only once its process has started and bound its mailbox, so the
  // wait pumps meanwhile.
  ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, "Mailbox Peer") != nullptr; }, pump));

  // The CWnd found for the peer wraps the same handle as the plain lookup, and FromHandle gives
  // back that same object.
  CWnd* peer = CWnd::FindWindow(nullptr, "Mailbox Peer");
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->m_hWnd, FindWindow(nullptr, "Mailbox Peer"));
  EXPECT_TRUE(IsWindow(peer->m_hWnd));
  EXPECT_EQ(CWnd::FromHandle(peer->m_hWnd), peer);

  std::vector<Received> expected;
  // Eight echoes with distinct parameters; the peer answers each with PEER_ECHOED, and the whole
  // list must match in order.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(peer->PostMessage(PEER_ECHO, 0x632 + i, -i));
    expected.push_back({PEER_ECHOED, WPARAM(0x632 + i), LPARAM(-i)});
  }
  ASSERT_TRUE(WaitFor([&] { return window.received.size() >= expected.size(); }, pump));
  EXPECT_EQ(window.received, expected);

  ASSERT_TRUE(peer->PostMessage(PEER_QUIT));
  // Once the peer has exited, its handle is no longer a window, posting to it fails and its title
  // finds nothing.
  ASSERT_TRUE(WaitFor([&] { return peerProcess.Ended(); }));
  EXPECT_FALSE(IsWindow(peer->m_hWnd));
  EXPECT_FALSE(peer->PostMessage(PEER_ECHO));
  EXPECT_EQ(FindWindow(nullptr, "Mailbox Peer"), nullptr);
}

TEST_F(WindowMailboxTest, ReceivedMessageRunsAfterTheCurrentHandlerAndWhatItPosted) {
  RecordingWnd window;
  ASSERT_TRUE(window.CreateTitled("Mailbox Test"));
  const std::string marker = m_folder.path() + "/marker";
  PeerProcess peerProcess("Mailbox Peer", "Mailbox Test", marker);
  ASSERT_TRUE(WaitFor([] { return FindWindow(nullptr, "Mailbox Peer") != nullptr; }, pump));
  HWND peer = FindWindow(nullptr, "Mailbox Peer");

  bool replyWaiting = false;
  // While handling PEER_LOCAL 1, the handler posts PEER_LOCAL 2 to itself and a request to the
  // peer, then waits until the marker shows the reply is queued; the local post must still run
  // before the reply.
  window.onMessage = [&](UINT message, WPARAM wParam) {
    if (message != PEER_LOCAL || wParam != 1) return;
    window.PostMessage(PEER_LOCAL, 2);
    // An ASSERT here only leaves the lambda, so the outcome is carried out through replyWaiting.
    ASSERT_TRUE(PostMessage(peer, PEER_REQUEST, 7, 0));
    // The reply is in this process's socket before the handler returns.
    replyWaiting = WaitFor([&] { return FileExists(marker); });
  };
  // Starts the chain: the handler above runs when this message is dispatched.
  window.PostMessage(PEER_LOCAL, 1);
  ASSERT_TRUE(WaitFor([&] { return window.Has(PEER_REPLY); }, pump));
  ASSERT_TRUE(replyWaiting);
  const std::vector<Received> expected{{PEER_LOCAL, 1, 0}, {PEER_LOCAL, 2, 0}, {PEER_REPLY, 7, 0}};
  EXPECT_EQ(window.received, expected);
  // Ends the peer here; otherwise its destructor would kill it.
  PostMessage(peer, PEER_QUIT, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return peerProcess.Ended(); }));
}

TEST_F(WindowMailboxTest, NarrowedWindowTakesOnlyItsCodesFromOutside) {
  RecordingWnd window;
  ASSERT_TRUE(window.CreateTitled("Quorbel Live"));
  // From outside, only message 0x608 with wParam from 0x632 to 0x639 inclusive passes; the cases
  // probe both ends, codes just outside, other message numbers and WM_CLOSE.
  ASSERT_TRUE(SetOutsideMessageFilter(window.m_hWnd, 0x608, 0x632, 0x639));
  const struct {
    MailboxRecord record;
    bool taken;
  } cases[] = {
      {{0x608, 0x630, 1604}, false}, {{0x608, 0x631, 0}, false},     {{0x608, 0x632, 0}, true},
      {{0x608, 0x63A, 0}, false},    {{0x607, 0x633, 0}, false},     {{WM_CLOSE, 0, 0}, false},
      {{0x608, 0x611, 0}, false},    {{0x608, 0x60B, 0x61D}, false}, {{0x609, 0x632, 0}, false},
      {{0x608, 0x639, 5}, true},     {{0x608, 0x635, 0}, true},
  };
  std::vector<Received> expected;
  for (const auto& c : cases) {
    ASSERT_TRUE(PostToMailbox("Quorbel Live", c.record));
    // Only records the filter passes are expected, in the order posted.
    if (c.taken) expected.push_back({c.record.message, c.record.wParam, c.record.lParam});
  }
  ASSERT_TRUE(WaitFor([&] { return window.received.size() >= expected.size(); }, pump));
  // Whatever was dropped would have arrived before the last code taken.
  EXPECT_EQ(window.received, expected);
  // The dropped WM_CLOSE did not close the window.
  EXPECT_TRUE(IsWindow(window.m_hWnd));

  // Inside the process every message still reaches the window.
  window.received.clear();
  // Code 0x631, dropped from outside, arrives when posted from inside.
  window.PostMessage(0x608, 0x631, 0);
  ASSERT_TRUE(WaitFor([&] { return !window.received.empty(); }, pump));
  EXPECT_EQ(window.received[0], (Received{0x608, 0x631, 0}));
}

TEST_F(WindowMailboxTest, SystemMessagesNeverComeFromOutside) {
  RecordingWnd window;
  ASSERT_TRUE(window.CreateTitled("Plimsett"));
  // Records below WM_USER are dropped, those that would change the title or close the window
  // included; WM_USER itself passes.
  ASSERT_TRUE(PostToMailbox("Plimsett", {WM_SETTEXT, 0, 0x1234}));
  ASSERT_TRUE(PostToMailbox("Plimsett", {WM_CLOSE, 0, 0}));
  ASSERT_TRUE(PostToMailbox("Plimsett", {WM_USER - 1, 0, 0}));
  ASSERT_TRUE(PostToMailbox("Plimsett", {WM_USER, 1, 2}));
  ASSERT_TRUE(WaitFor([&] { return !window.received.empty(); }, pump));
  EXPECT_EQ(window.received, (std::vector<Received>{{WM_USER, 1, 2}}));
  EXPECT_TRUE(IsWindow(window.m_hWnd));
  CString title;
  window.GetWindowText(title);
  // An unchanged title shows the WM_SETTEXT record was dropped.
  EXPECT_EQ(title, "Plimsett");
}

TEST_F(WindowMailboxTest, MailboxFollowsTheTitleAndGoesWithTheWindow) {
  auto window = std::make_unique<RecordingWnd>();
  ASSERT_TRUE(window->CreateEx(0, WC_GENERIC, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  // An empty title has no path, so the window starts without a mailbox.
  EXPECT_FALSE(HasWindowMailbox(window->m_hWnd));
  window->SetWindowText("First");
  EXPECT_TRUE(MailboxExists("First"));
  // Renaming moves the mailbox: the old name's socket file is removed and the new name is bound.
  window->SetWindowText("Second");
  EXPECT_FALSE(MailboxExists("First"));
  EXPECT_FALSE(FileExists(GetMailboxPath(m_folder.path(), "First")));
  EXPECT_TRUE(MailboxExists("Second"));
  ASSERT_TRUE(PostToMailbox("Second", {WM_APP, 3, 4}));
  ASSERT_TRUE(WaitFor([&] { return !window->received.empty(); }, pump));

  // A child window has no mailbox whatever its text.
  CWnd child;
  ASSERT_TRUE(child.Create(WC_GENERIC, "Child", WS_CHILD, CRect(0, 0, 5, 5), window.get(), 1));
  EXPECT_FALSE(MailboxExists("Child"));

  // Destroying the window unbinds its mailbox and removes its file.
  window->DestroyWindow();
  EXPECT_FALSE(MailboxExists("Second"));
  EXPECT_FALSE(FileExists(GetMailboxPath(m_folder.path(), "Second")));
}

TEST_F(WindowMailboxTest, StaleSocketFileIsReplacedByTheWindow) {
  const std::string path = GetMailboxPath(m_folder.path(), "Quorbel Live");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Binding then closing a socket leaves a file no process reads.
  const int dead = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_EQ(bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(dead);
  // A stale file does not count as a window.
  EXPECT_EQ(FindWindow(nullptr, "Quorbel Live"), nullptr);

  RecordingWnd window;
  ASSERT_TRUE(window.CreateTitled("Quorbel Live"));
  // The window takes the stale file's place and gets its mailbox.
  EXPECT_TRUE(HasWindowMailbox(window.m_hWnd));
  ASSERT_TRUE(PostToMailbox("Quorbel Live", {WM_APP, 1, 0}));
  EXPECT_TRUE(WaitFor([&] { return !window.received.empty(); }, pump));
}

TEST_F(WindowMailboxTest, TitleHeldByAnotherProcessStaysWithIt) {
  auto other = CMailbox::Bind("Plimsett");  // stands for the other process's window
  ASSERT_TRUE(other);
  const HWND foreign = FindWindow(nullptr, "Plimsett");
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(FindWindow(WC_GENERIC, "Plimsett"), nullptr);  // a foreign window shows no class

  RecordingWnd window;
  ASSERT_TRUE(window.CreateTitled("Plimsett"));
  // The title is already held by a live mailbox, so this window gets none.
  EXPECT_FALSE(HasWindowMailbox(window.m_hWnd));
  // This process's own window comes first.
  EXPECT_EQ(FindWindow(nullptr, "Plimsett"), window.m_hWnd);
  EXPECT_EQ(FindWindow(WC_GENERIC, "Plimsett"), window.m_hWnd);
  // Searching the same title under another class name finds nothing.
  EXPECT_EQ(FindWindow("#32770", "Plimsett"), nullptr);

  // Posting to the foreign handle puts the record in the other mailbox, where Receive reads it.
  EXPECT_TRUE(PostMessage(foreign, WM_APP, 9, 0));
  MailboxRecord record;
  ASSERT_TRUE(other->Receive(&record));
  EXPECT_EQ(record.wParam, 9u);
}

TEST_F(WindowMailboxTest, PostingToAFullForeignWindowFailsWithoutBlocking) {
  auto other = CMailbox::Bind("Plimsett");  // bound, never read
  ASSERT_TRUE(other);
  const HWND foreign = FindWindow(nullptr, "Plimsett");
  ASSERT_NE(foreign, nullptr);
  int posted = 0;
  while (posted < 100000 && PostMessage(foreign, WM_APP, posted, 0)) ++posted;
  EXPECT_LT(posted, 100000);
  EXPECT_TRUE(IsWindow(foreign));  // full, not gone
  // Destroying the mailbox unbinds it: the handle stops counting as a window and posting to it
  // fails.
  other.reset();
  EXPECT_FALSE(IsWindow(foreign));
  EXPECT_FALSE(PostMessage(foreign, WM_APP, 0, 0));
}

}  // namespace
