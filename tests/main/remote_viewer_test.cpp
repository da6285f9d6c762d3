// The viewer role: against a server played by the test (the login's bytes, rejection,
// the start, frames drawn and acknowledged, dropped frames, the stop, a stop while
// "Start remote monitoring" is up, a flood of rejections, a connect to nothing), against
// the program itself as a server process, whose picture the viewer shows at CIF and QCIF,
// and as a process of its own against a server in this one that stops right after frames;
// a connection that ends without a stop, pushed out by a newer login or by a server that
// is killed, ends the viewing once and soon. A second connect while the retry question
// waits is refused; a connection that ends, or stays silent, before its login is answered
// is a failed connect; a server that falls silent while streaming ends the viewing.
#include "main_window_support.h"
#include "server_process.h"
#include "server_window.h"

#include "../panels/panel_support.h"

#include <frame_hand_off.h>

#include <free_port.h>
#include <qlafx/window_testing.h>
#include <remote/colour_conversion.h>
#include <remote/picture_coding.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

// The viewer asks again for a frame after 3 s without one: a connection's end must be
// noticed well before that would notice it.
constexpr auto kAckResendPeriod = 3000ms;

// The centre of the viewer's picture area, in the main window.
constexpr int kViewCentreX = 17 + 426 / 2, kViewCentreY = 38 + 320 / 2;

// A pixel of the picture area, as drawn so far.
COLORREF ViewAreaPixel(CMonitorDlg& dlg, int x, int y) { return WindowPixel(*dlg.GetDlgItem(IDC_REMOTE_VIEW), x, y); }

std::string Control(BYTE command) { return std::string{char(REMOTE_CONTROL), char(command)}; }

// A picture of one colour, as the server codes it: the frame's bytes with the reserved
// byte first.
std::vector<BYTE> CodedPicture(int w, int h, COLORREF colour) {
  std::vector<BYTE> bgr(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = GetBValue(colour);
    bgr[i + 1] = GetGValue(colour);
    bgr[i + 2] = GetRValue(colour);
  }
  BuildRgbToYuvTables();
  std::vector<DWORD> yuv(static_cast<size_t>(w) * h * 3 / 2);
  RgbToYuv420(w, h, bgr.data(), yuv.data());
  H263EncodeParams params{};
  params.nFormat = w == 176 ? 0 : 1;
  EXPECT_EQ(VideoEncoderOpen(&params), 0);
  params.pFrame = yuv.data();
  g_pfnPutByte = PutEncodedByte;
  g_nEncodedLen = 1;
  H263EncodeStats stats;
  EXPECT_EQ(VideoEncodeFrame(&params, &stats), 0);
  VideoEncoderClose(&params);
  return std::vector<BYTE>(g_EncodedFrame, g_EncodedFrame + g_nEncodedLen);
}

std::vector<std::string> Packets(const std::vector<BYTE>& frame) {
  std::vector<std::string> packets;
  BYTE packet[REMOTE_PACKET_SIZE];
  const int length = static_cast<int>(frame.size());
  for (int i = 1; i <= GetFramePacketCount(length); ++i)
    packets.emplace_back(reinterpret_cast<char*>(packet), BuildFramePacket(frame.data(), length, i, packet));
  return packets;
}

// A server played by the test: a plain loopback listener and its one connection, read
// while the main window's loop runs.
class ScriptedServer {
 public:
  ScriptedServer() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), size);
    listen(m_listen, 1);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = std::to_string(ntohs(address.sin_port));
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer() {
    if (m_fd >= 0) close(m_fd);
    close(m_listen);
  }

  const char* Port() const { return m_port.c_str(); }

  // Takes the next connection, once the last one has ended.
  bool Accept() {
    return PumpUntil([&] {
      if (m_fd < 0 && (m_fd = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
        m_In.clear();
        m_bClosed = false;
      }
      return m_fd >= 0;
    });
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    PumpWaitingMessages();
  }

  // Waits until n bytes have come and hands them out.
  std::string Receive(size_t n, std::chrono::milliseconds limit = 10000ms) {
    PumpUntil(
        [&] {
          Poll();
          return m_In.size() >= n || m_bClosed;
        },
        limit);
    const std::string bytes = m_In.substr(0, std::min(n, m_In.size()));
    m_In.erase(0, bytes.size());
    return bytes;
  }

  // Runs the loop for a while and tells whether nothing came meanwhile.
  bool QuietFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      PumpWaitingMessages();
      Poll();
      std::this_thread::sleep_for(1ms);
    }
    return m_In.empty();
  }

  bool WaitClosed() {
    return PumpUntil([&] {
      Poll();
      return m_bClosed;
    });
  }

  // Ends the connection without a stop: closes it, or resets it.
  void End(bool reset) {
    if (reset) {
      const linger abort{1, 0};
      setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(m_fd);
    m_fd = -1;
  }

 private:
  void Poll() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        m_In.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_bClosed = true;
      break;
    }
  }

  int m_listen = -1;
  int m_fd = -1;
  std::string m_port;
  std::string m_In;
  bool m_bClosed = false;
};

// A viewer-mode main window with the credentials, and a hook for the message boxes that
// tests may replace.
class RemoteViewerTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    UseCameras(nullptr);
    SetMessageBoxHook([this](const MessageBoxRequest& request) {
      m_messages.push_back(request.text);
      return m_onMessage ? m_onMessage(request) : IDOK;
    });
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    PumpWaitingMessages();
    ASSERT_FALSE(m_dlg.m_bServerMode);
    // The stream size is the process's: each test starts at CIF, as the program does.
    ASSERT_TRUE(m_dlg.SetStreamSize(352));
    m_dlg.m_strRemoteServer = "127.0.0.1";
    m_dlg.m_strRemoteUsername = kUser;
    m_dlg.m_strRemotePassword = kPassword;
  }
  void TearDown() override {
    m_dlg.DestroyWindow();
    MainWindowFixture::TearDown();
  }

  int Count(const char* message) const {
    return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), message));
  }

  // Idle and disconnected, and the open Connect panel ready to connect again.
  void ExpectDisconnected() {
    EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);
    EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
    EXPECT_FALSE(m_dlg.m_pClientSocket);
    if (m_dlg.m_pConnectPanel) {
      EXPECT_TRUE(IsWindowEnabled(SkinButton(*m_dlg.m_pConnectPanel, "BTN_Connect")));
    }
  }

  // Connected, greeted and logged in.
  void LogIn(ScriptedServer& server, int sizeCode) {
    ASSERT_TRUE(m_dlg.ConnectToServer());
    ASSERT_TRUE(server.Accept());
    server.Send(Control(REMOTE_CMD_HELLO));
    const std::string expected = Control(REMOTE_CMD_LOGIN) + char(5) + kUser + char(6) + kPassword + char(sizeCode);
    EXPECT_EQ(server.Receive(expected.size()), expected);
  }

  // Logged in, accepted and started.
  void Start(ScriptedServer& server, int sizeCode) {
    LogIn(server, sizeCode);
    server.Send(Control(REMOTE_CMD_START));
    EXPECT_EQ(server.Receive(2), Control(REMOTE_CMD_START));
    EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_CONNECTED);
    EXPECT_NE(m_dlg.m_nAckTimer, 0u);
  }

  CMonitorDlg m_dlg;
  std::function<int(const MessageBoxRequest&)> m_onMessage;
};

TEST_F(RemoteViewerTest, LogsInWithItsSizeAndIsToldOfARejection) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  ASSERT_TRUE(m_dlg.SetStreamSize(176));
  LogIn(server, STREAM_QCIF);
  server.Send(Control(REMOTE_CMD_REJECT));
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_REJECTED) == 1; }));
  EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);
  EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
  // The server closes a rejected connection: nothing had started, and the login was
  // answered, so nothing more is said.
  server.End(false);
  EXPECT_TRUE(PumpUntil([&] { return !m_dlg.m_pClientSocket; }));
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 0);
  EXPECT_EQ(Count(MSG_CONNECT_RETRY), 0);
}

TEST_F(RemoteViewerTest, ALoginTooLongForItsLengthBytesIsNotSent) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  // 128 two-byte letters: 256 bytes, though only 128 letters.
  std::string name;
  for (int i = 0; i < 128; ++i) name += "\xC3\xA9";
  m_dlg.m_strRemoteUsername = name.c_str();
  ASSERT_TRUE(m_dlg.ConnectToServer());
  ASSERT_TRUE(server.Accept());
  server.Send(Control(REMOTE_CMD_HELLO));
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_LOGIN_TOO_LONG) == 1; }));
  EXPECT_TRUE(server.QuietFor(300ms));
  // Without a login to wait for, the connection is let go; the user was told why.
  EXPECT_TRUE(server.WaitClosed());
  EXPECT_FALSE(m_dlg.m_pClientSocket);
  EXPECT_EQ(Count(MSG_CONNECT_RETRY), 0);
}

TEST_F(RemoteViewerTest, DrawsEachFrameAndAcknowledgesIt) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  Start(server, STREAM_CIF);
  EXPECT_EQ(Count(MSG_REMOTE_START), 1);

  struct FrameCase {
    const char* name;
    int w, h;
    COLORREF colour;
  };
  for (const FrameCase& c :
       {FrameCase{"CIF", 352, 288, RGB(200, 40, 60)}, FrameCase{"QCIF", 176, 144, RGB(30, 160, 90)}}) {
    SCOPED_TRACE(c.name);
    for (const std::string& packet : Packets(CodedPicture(c.w, c.h, c.colour))) server.Send(packet);
    EXPECT_EQ(server.Receive(2), Control(REMOTE_CMD_ACK));
    EXPECT_TRUE(Near(ViewAreaPixel(m_dlg, 213, 160), c.colour, 12));
    EXPECT_TRUE(Near(ViewAreaPixel(m_dlg, 2, 2), c.colour, 12));
    EXPECT_TRUE(Near(ViewAreaPixel(m_dlg, 423, 317), c.colour, 12));
  }

  // A frame that does not decode is acknowledged all the same and leaves the picture.
  const COLORREF before = ViewAreaPixel(m_dlg, 213, 160);
  std::vector<BYTE> junk(3000, 0x5A);
  junk[0] = 0;
  for (const std::string& packet : Packets(junk)) server.Send(packet);
  EXPECT_EQ(server.Receive(2), Control(REMOTE_CMD_ACK));
  EXPECT_EQ(ViewAreaPixel(m_dlg, 213, 160), before);

  // Packets out of order drop the frame: no acknowledgement, until the timer asks again.
  const std::vector<std::string> packets = Packets(CodedPicture(352, 288, RGB(0, 0, 255)));
  ASSERT_GE(packets.size(), 2u);
  server.Send(packets[1]);
  server.Send(packets[0]);
  EXPECT_TRUE(server.QuietFor(1000ms));
  EXPECT_EQ(server.Receive(2, 5000ms), Control(REMOTE_CMD_ACK));
}

TEST_F(RemoteViewerTest, AStopFromTheServerEndsTheViewingAfterItsWait) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  Start(server, STREAM_CIF);
  const auto sent = std::chrono::steady_clock::now();
  server.Send(Control(REMOTE_CMD_STOP));
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 2000ms);
  EXPECT_TRUE(server.WaitClosed());
  EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);
  EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
  EXPECT_FALSE(m_dlg.m_pClientSocket);
}

TEST_F(RemoteViewerTest, AConnectionThatEndsWithoutAStopEndsTheViewingOnce) {
  struct EndCase {
    const char* name;
    bool reset;
    bool seenBySend;  // by the acknowledgement the timer resends, before the socket tells
  };
  m_dlg.ToggleConnectPanel(FALSE);
  ASSERT_TRUE(m_dlg.m_pConnectPanel);
  CConnectPanel& panel = *m_dlg.m_pConnectPanel;
  for (const EndCase& c :
       {EndCase{"closed", false, false}, EndCase{"reset", true, false}, EndCase{"reset, seen by a send", true, true}}) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
    const int shown = Count(MSG_REMOTE_STOPPED);
    Start(server, STREAM_CIF);
    EXPECT_FALSE(IsWindowEnabled(SkinButton(panel, "BTN_Connect")));
    const auto ended = std::chrono::steady_clock::now();
    server.End(c.reset);
    if (c.seenBySend) {
      pollfd reset{m_dlg.m_pClientSocket->m_hSocket, POLLIN, 0};
      ASSERT_EQ(poll(&reset, 1, 5000), 1);
      for (int tick = 0; tick <= 5; ++tick) m_dlg.OnRemoteAckTimer();
      EXPECT_FALSE(m_dlg.m_pClientSocket);
    }
    EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == shown + 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - ended, 2000ms);
    const auto took = std::chrono::steady_clock::now() - ended;
    EXPECT_LT(took, m_dlg.m_ViewerStopWait + kAckResendPeriod / 2);
    std::printf("%s: the viewing ended %.2f s after the connection did\n", c.name,
                std::chrono::duration<double>(took).count());
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(Count(MSG_REMOTE_STOPPED), shown + 1);
    EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);
    EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
    EXPECT_FALSE(m_dlg.m_pClientSocket);
    EXPECT_EQ(panel.m_nState, REMOTE_IDLE);
    EXPECT_TRUE(IsWindowEnabled(SkinButton(panel, "BTN_Connect")));
    EXPECT_FALSE(IsWindowEnabled(SkinButton(panel, "BTN_Disconnect")));
  }
  m_dlg.ToggleConnectPanel(FALSE);
}

TEST_F(RemoteViewerTest, DisconnectSendsTheStopAndCloses) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  Start(server, STREAM_CIF);
  m_dlg.StopRemote(TRUE);
  EXPECT_EQ(server.Receive(2), Control(REMOTE_CMD_STOP));
  EXPECT_TRUE(server.WaitClosed());
  EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
}

TEST_F(RemoteViewerTest, AStopWhileTheStartMessageIsUpLeavesNoTimerBehind) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  LogIn(server, STREAM_CIF);
  // The user reads the message while the server stops.
  m_onMessage = [&](const MessageBoxRequest& request) {
    if (request.text == MSG_REMOTE_START) {
      server.Send(Control(REMOTE_CMD_STOP));
      PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 1; });
    }
    return IDOK;
  };
  server.Send(Control(REMOTE_CMD_START));
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 1; }));
  PumpWaitingMessages();
  EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
  EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);
  EXPECT_EQ(Count(MSG_NOT_CONNECTED), 0);
}

TEST_F(RemoteViewerTest, RejectionsWhileTheirMessageIsUpOpenNoSecondBox) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  LogIn(server, STREAM_CIF);
  int depth = 0, deepest = 0;
  m_onMessage = [&](const MessageBoxRequest& request) {
    deepest = std::max(deepest, ++depth);
    // A hostile server goes on rejecting while the user reads the first rejection.
    if (request.text == MSG_REMOTE_REJECTED && Count(MSG_REMOTE_REJECTED) == 1) {
      for (int i = 0; i < 200; ++i) server.Send(Control(REMOTE_CMD_REJECT));
      server.QuietFor(300ms);
    }
    --depth;
    return IDOK;
  };
  server.Send(Control(REMOTE_CMD_REJECT));
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_REJECTED) == 1; }));
  server.QuietFor(300ms);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(Count(MSG_REMOTE_REJECTED), 1);
  EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);
  EXPECT_TRUE(m_dlg.m_pClientSocket);
  // Once dismissed, the next rejection is shown again.
  server.Send(Control(REMOTE_CMD_REJECT));
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_REJECTED) == 2; }));
}

TEST_F(RemoteViewerTest, TheConnectionSendsSmallMessagesAtOnce) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  ASSERT_TRUE(m_dlg.ConnectToServer());
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(m_dlg.m_pClientSocket->m_hSocket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
}

// The viewer side of the stop rounds below, in a process of its own; run only by them.
constexpr int kStopRounds = 20;

TEST_F(RemoteViewerTest, DISABLED_ViewerOfStopRounds) {
  const char* serverPort = std::getenv("QL_STOP_ROUNDS_PORT");
  ASSERT_NE(serverPort, nullptr);
  ScopedEnv port("QUORBEL_REMOTE_PORT", serverPort);
  for (int round = 1; round <= kStopRounds; ++round) {
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.ConnectToServer(); }, 20000ms)) << round;
    ASSERT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == round; }, 20000ms)) << round;
    EXPECT_FALSE(m_dlg.m_pClientSocket);
  }
}

TEST_F(RemoteViewerTest, AConnectToNothingAsksAgainUntilTheUserGivesUp) {
  ScopedEnv port("QUORBEL_REMOTE_PORT", std::to_string(FreeLoopbackPort()).c_str());
  int asked = 0;
  m_onMessage = [&](const MessageBoxRequest& request) {
    return request.text == MSG_CONNECT_RETRY && ++asked < 2 ? IDYES : IDNO;
  };
  EXPECT_FALSE(m_dlg.ConnectToServer());
  EXPECT_EQ(Count(MSG_CONNECT_RETRY), 2);
  EXPECT_FALSE(m_dlg.m_pClientSocket);
}

// While the retry question waits, its loop takes the panel's commands: a second Connect,
// clicked or already posted, opens no second question, and every run of answers ends idle
// with the panel ready to connect again.
TEST_F(RemoteViewerTest, ConnectWhileTheRetryQuestionWaitsIsRefused) {
  ScopedEnv port("QUORBEL_REMOTE_PORT", std::to_string(FreeLoopbackPort()).c_str());
  m_dlg.ToggleConnectPanel(FALSE);
  ASSERT_TRUE(m_dlg.m_pConnectPanel);
  CConnectPanel& panel = *m_dlg.m_pConnectPanel;
  struct AnswerCase {
    const char* name;
    std::vector<int> answers;
  };
  for (const AnswerCase& c : {AnswerCase{"no", {IDNO}}, AnswerCase{"yes, then no", {IDYES, IDNO}},
                              AnswerCase{"yes, yes, then no", {IDYES, IDYES, IDNO}}}) {
    SCOPED_TRACE(c.name);
    const int asked = Count(MSG_CONNECT_RETRY);
    size_t answered = 0;
    int depth = 0, deepest = 0;
    bool connectOffMeanwhile = true;
    m_onMessage = [&](const MessageBoxRequest& request) {
      if (request.text != MSG_CONNECT_RETRY) return IDOK;
      deepest = std::max(deepest, ++depth);
      if (depth == 1) {
        connectOffMeanwhile = connectOffMeanwhile && !IsWindowEnabled(SkinButton(panel, "BTN_Connect")) &&
                              m_dlg.m_nRemoteState == REMOTE_CONNECTING;
        ClickSkinButton(panel, "BTN_Connect");
        m_dlg.PostMessage(WM_PANELCMD, PANEL_CONNECT, ACT_CONNECT);
        PumpWaitingMessages();
      }
      --depth;
      return answered < c.answers.size() ? c.answers[answered++] : IDNO;
    };
    EXPECT_FALSE(m_dlg.ConnectToServer());
    PumpWaitingMessages();
    EXPECT_EQ(deepest, 1);
    EXPECT_TRUE(connectOffMeanwhile);
    EXPECT_EQ(Count(MSG_CONNECT_RETRY) - asked, static_cast<int>(c.answers.size()));
    ExpectDisconnected();
  }
  m_onMessage = nullptr;
  m_dlg.ToggleConnectPanel(FALSE);
}

// A server that accepts and then ends the connection before it answers the login: a
// failed connect, asked about once; Yes connects again, and a rejection there is an
// answer, after which the server's close says nothing more.
TEST_F(RemoteViewerTest, AConnectionThatEndsBeforeTheLoginIsAnsweredIsAFailedConnect) {
  struct EndCase {
    const char* name;
    std::string before;  // what the server sends before it ends the connection
    bool greet;          // it greets and reads the login first
    bool reset;
    bool tryAgain;
  };
  const EndCase cases[] = {
      {"closed at once", "", false, false, false},
      {"reset at once", "", false, true, false},
      {"closed after the login", "", true, false, true},
      {"closed after half a message", std::string(1, char(REMOTE_CONTROL)), false, false, false},
      {"closed after garbage", "\x42\x13garbage\x0D", false, false, false},
      {"reset after the login", "", true, true, false},
  };
  m_dlg.ToggleConnectPanel(FALSE);
  ASSERT_TRUE(m_dlg.m_pConnectPanel);
  CConnectPanel& panel = *m_dlg.m_pConnectPanel;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
    const int asked = Count(MSG_CONNECT_RETRY), rejected = Count(MSG_REMOTE_REJECTED);
    bool connectOffMeanwhile = false;
    m_onMessage = [&](const MessageBoxRequest& request) {
      if (request.text != MSG_CONNECT_RETRY) return IDOK;
      connectOffMeanwhile = !IsWindowEnabled(SkinButton(panel, "BTN_Connect")) &&
                            m_dlg.m_nRemoteState == REMOTE_CONNECTING && !m_dlg.m_pClientSocket;
      return c.tryAgain && Count(MSG_CONNECT_RETRY) == asked + 1 ? IDYES : IDNO;
    };
    if (c.greet) {
      LogIn(server, STREAM_CIF);
    } else {
      ASSERT_TRUE(m_dlg.ConnectToServer());
      ASSERT_TRUE(server.Accept());
    }
    if (!c.before.empty()) server.Send(c.before);
    const auto ended = std::chrono::steady_clock::now();
    server.End(c.reset);
    EXPECT_TRUE(PumpUntil([&] { return Count(MSG_CONNECT_RETRY) == asked + 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 3000ms);
    EXPECT_TRUE(connectOffMeanwhile);
    if (c.tryAgain) {
      // Connected again: this time the login is rejected, and the connection closed.
      ASSERT_TRUE(server.Accept());
      server.Send(Control(REMOTE_CMD_HELLO));
      EXPECT_EQ(server.Receive(2), Control(REMOTE_CMD_LOGIN));
      server.Send(Control(REMOTE_CMD_REJECT));
      EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_REJECTED) == rejected + 1; }));
      server.End(false);
      EXPECT_TRUE(PumpUntil([&] { return !m_dlg.m_pClientSocket; }));
    }
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(Count(MSG_CONNECT_RETRY), asked + 1);
    EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 0);
    ExpectDisconnected();
  }
  m_onMessage = nullptr;
  m_dlg.ToggleConnectPanel(FALSE);
}

// A server that greets, reads the login and then says nothing: the connect fails once the
// server's own login limit has passed.
TEST_F(RemoteViewerTest, ALoginNotAnsweredWithinTenSecondsIsAFailedConnect) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  const auto connected = std::chrono::steady_clock::now();
  LogIn(server, STREAM_CIF);
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_CONNECT_RETRY) == 1; }, 20000ms));
  const auto asked = std::chrono::steady_clock::now() - connected;
  EXPECT_GE(asked, 10s);
  EXPECT_LT(asked, 14s);
  std::printf("the question came %.1f s after the connect\n", std::chrono::duration<double>(asked).count());
  // The viewer let the connection go.
  EXPECT_TRUE(server.WaitClosed());
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(Count(MSG_CONNECT_RETRY), 1);
  ExpectDisconnected();
}

// A server that streams and then falls silent without closing (the network gone): the
// viewing ends once no frame has come for 15 s although the viewer asked again.
TEST_F(RemoteViewerTest, AServerSilentForFifteenSecondsEndsTheViewingOnce) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  Start(server, STREAM_CIF);
  for (const std::string& packet : Packets(CodedPicture(352, 288, RGB(200, 40, 60)))) server.Send(packet);
  ASSERT_EQ(server.Receive(2), Control(REMOTE_CMD_ACK));
  const auto lastFrame = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 1; }, 25000ms));
  const auto ended = std::chrono::steady_clock::now() - lastFrame;
  EXPECT_GE(ended, 15s);
  EXPECT_LT(ended, 15s + m_dlg.m_ViewerStopWait + 3s);
  std::printf("the viewing ended %.1f s after the last frame\n", std::chrono::duration<double>(ended).count());
  // It asked again every 3 s meanwhile, and then let the connection go.
  const std::string asked = server.Receive(64, 1000ms);
  EXPECT_GE(asked.size(), 8u);
  for (size_t i = 0; i + 1 < asked.size(); i += 2) EXPECT_EQ(asked.substr(i, 2), Control(REMOTE_CMD_ACK)) << i;
  EXPECT_TRUE(server.WaitClosed());
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 1);
  ExpectDisconnected();
}

// The program as the server, in a process of its own, and this window as its viewer.
class RemotePairTest : public RemoteViewerTest {
 protected:
  void SetUp() override {
    RemoteViewerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartServerProgram(m_workDir.Path(), kUser, kPassword, &m_server));
    ASSERT_GT(m_server, 0);
  }
  void TearDown() override {
    StopServerProgram(m_server);
    RemoteViewerTest::TearDown();
  }

  // Connects (the server may still be starting), then waits for the server's picture.
  bool ShowsTheServersPicture() {
    m_onMessage = [](const MessageBoxRequest&) { return IDNO; };
    bool connected = false;
    PumpUntil([&] { return connected = connected || m_dlg.ConnectToServer(); }, 20000ms);
    m_onMessage = nullptr;
    return connected && PumpUntil([&] { return ViewShows(kStillBackground); }, 20000ms);
  }

  // Points of the view as the window shows, away from the logo the server's detector
  // draws into its top-left corner.
  std::vector<COLORREF> ViewPixels() {
    const HBITMAP grab = GrabWindow(m_dlg);
    HDC dc = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, grab);
    std::vector<COLORREF> colours;
    for (const POINT p : {POINT{kViewCentreX, kViewCentreY}, POINT{17 + 420, 38 + 10}, POINT{17 + 5, 38 + 315},
                          POINT{17 + 420, 38 + 315}})
      colours.push_back(::GetPixel(dc, p.x, p.y));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(grab);
    return colours;
  }

  bool ViewShows(COLORREF colour) {
    const std::vector<COLORREF> colours = ViewPixels();
    return std::all_of(colours.begin(), colours.end(), [colour](COLORREF c) { return Near(c, colour, 16); });
  }

  void SaveReview(const char* name) {
    const HBITMAP grab = GrabWindow(m_dlg);
    EXPECT_TRUE(SaveBitmapAsPng(grab, (std::string(QL_REVIEW_DIR "/remote_viewer_") + name + ".png").c_str()));
    ::DeleteObject(grab);
  }

  ScopedEnv m_port{"QUORBEL_REMOTE_PORT", std::to_string(FreeLoopbackPort()).c_str()};
  TempFolder m_logDir{"ql-companion-log"};
  ScopedEnv m_log{"PLIMSETT_LOG", (m_logDir.Path() / "plimsett.log").c_str()};
  pid_t m_server = -1;
};

TEST_F(RemotePairTest, TheViewerShowsTheServersPictureAndTheServerServesTheNextViewer) {
  for (const int width : {176, 352}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(m_dlg.SetStreamSize(width));
    ASSERT_TRUE(ShowsTheServersPicture()) << std::hex << ViewPixels()[0];
    EXPECT_EQ(Count(MSG_REMOTE_START), width == 176 ? 1 : 2);
    SaveReview(width == 176 ? "qcif" : "cif");
    m_dlg.StopRemote(TRUE);
    EXPECT_FALSE(m_dlg.m_pClientSocket);
    // A grey picture in between, so that the next picture is seen to arrive.
    std::vector<BYTE> grey(352 * 288 * 3, 0x80);
    BITMAPINFOHEADER header = *m_dlg.m_pViewBmi;
    header.biWidth = 352;
    header.biHeight = 288;
    DrawDibDraw(m_dlg.m_hDrawDib.get(), m_dlg.m_hViewDC, 0, 0, 426, 320, &header, grey.data(), 0, 0, 352, 288, 0);
    ASSERT_FALSE(ViewShows(kStillBackground));
  }
}

TEST_F(RemotePairTest, TheViewerIsToldOnceWhenANewerLoginTakesOverAndWhenTheServerIsKilled) {
  ASSERT_TRUE(ShowsTheServersPicture());
  {
    // Another viewer logs in with the same credentials.
    struct Connection {
      ~Connection() { close(fd); }
      int fd;
    } other{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(GetRemotePort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(other.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string login = Control(REMOTE_CMD_LOGIN) + char(5) + kUser + char(6) + kPassword + char(STREAM_CIF);
    ASSERT_EQ(send(other.fd, login.data(), login.size(), MSG_NOSIGNAL), static_cast<ssize_t>(login.size()));
    EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 1; }, 20000ms));
    EXPECT_FALSE(m_dlg.m_pClientSocket);
  }

  // Viewing again, until the server process dies.
  ASSERT_TRUE(m_dlg.ConnectToServer());
  ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_nRemoteState == REMOTE_CONNECTED; }, 20000ms));
  kill(m_server, SIGKILL);
  waitpid(m_server, nullptr, 0);
  m_server = -1;
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 2; }));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, m_dlg.m_ViewerStopWait + kAckResendPeriod / 2);
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 2);
  EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);
  EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
  EXPECT_FALSE(m_dlg.m_pClientSocket);
}

// A server in this process, and the viewer in a process of its own, whose user reads
// nothing: the server's user disconnects right after each frame.
class RemoteStopRoundsTest : public ServerWindowFixture {};

TEST_F(RemoteStopRoundsTest, TheViewerShowsEveryStopThatFollowsAFrame) {
  ScopedEnv port("QL_STOP_ROUNDS_PORT", std::to_string(m_port).c_str());
  const pid_t viewer = StartProgram({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=RemoteViewerTest.DISABLED_ViewerOfStopRounds"});
  ASSERT_GT(viewer, 0);
  int round = 0;
  for (; round < kStopRounds; ++round) {
    // The frame's packets have gone and its acknowledgement is awaited.
    if (!PumpUntil([&] { return m_dlg.m_pServerSocket && g_FrameHandOff.IsAwaitingAck(); }, 30000ms)) break;
    m_dlg.StopRemote(TRUE);
  }
  EXPECT_EQ(round, kStopRounds);
  if (round < kStopRounds) kill(viewer, SIGKILL);
  // The viewer's last stop takes its 2 s wait; it is served meanwhile.
  int status = -1;
  PumpUntil([&] { return waitpid(viewer, &status, WNOHANG) == viewer; }, 30000ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
