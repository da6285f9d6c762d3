// The viewer role: against a server played by the test (the login's bytes, rejection,
// the start, frames drawn and acknowledged, dropped frames, the stop, a stop while
// "Start remote monitoring" is up, a flood of rejections, a connect to nothing), against
// the program itself as a server process, whose picture the viewer shows at CIF and QCIF,
// and as a process of its own against a server in this one that stops right after frames;
// a connection that ends without a stop, pushed out by a newer login or by a server that
// is killed, ends the viewing once and soon. A second connect while the retry question
// waits is refused; a connection that ends, or stays silent, before its login is answered
// is a failed connect; a server that pauses its stream keeps its viewer; a session that
// ends while its start box is up shows its stop after that box.
#include "remote_viewer_support.h"
#include "server_process.h"

#include <frame_hand_off.h>

#include <free_port.h>
#include <qlafx/window_testing.h>
#include <tools_panel.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>

namespace {

// The viewer asks again for a frame after 3 s without one: a connection's end must be
// noticed well before that would notice it.
constexpr auto kAckResendPeriod = 3000ms;

TEST_F(RemoteViewerTest, LogsInWithItsSizeAndIsToldOfARejection) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  ASSERT_TRUE(m_dlg.SetStreamSize(176));
  LogIn(server, STREAM_QCIF);
  server.Send(Control(REMOTE_CMD_REJECT));
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_REJECTED) == 1; }));
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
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

// The viewer's full-screen button spreads the server's picture over the screen, at once
// and with each frame, even one that comes after a frame that fails to decode; the tool
// bar, which a right double-click opens and which offers a viewer only its zoom-out and
// close buttons, brings the picture back into the main window.
TEST_F(RemoteViewerTest, TheFullScreenButtonSpreadsThePictureOverTheScreenAndTheToolBarBringsItBack) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  m_dlg.ShowWindow(SW_SHOW);
  Start(server, STREAM_CIF);
  const auto showFrame = [&](const std::vector<BYTE>& frame) {
    for (const std::string& packet : Packets(frame)) server.Send(packet);
    EXPECT_EQ(server.Receive(2), Control(REMOTE_CMD_ACK));
  };
  constexpr COLORREF kRed = RGB(200, 40, 60), kGreen = RGB(30, 160, 90);
  showFrame(CodedPicture(352, 288, kRed));

  m_dlg.OnSkinButton("BTN_FullScreen");
  ASSERT_TRUE(m_dlg.m_pFullView);
  CPreviewWnd& view = *m_dlg.m_pFullView;
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  CRect rect;
  view.GetWindowRect(&rect);
  EXPECT_EQ(rect, CRect(0, 0, w, h));
  EXPECT_TRUE(view.IsWindowVisible());
  EXPECT_EQ(::GetWindow(view.m_hWnd, GW_OWNER), m_dlg.m_hWnd);
  const auto fullViewShows = [&](COLORREF colour) {
    return PumpUntil([&] {
      return Near(WindowPixel(view, w / 2, h / 2), colour, 12) && Near(WindowPixel(view, 3, 3), colour, 12) &&
             Near(WindowPixel(view, w - 3, h - 3), colour, 12);
    });
  };
  EXPECT_TRUE(fullViewShows(kRed)) << "the picture so far";
  std::vector<BYTE> junk(3000, 0x5A);
  junk[0] = 0;
  showFrame(junk);
  EXPECT_TRUE(fullViewShows(kRed)) << "after a frame that does not decode";
  showFrame(CodedPicture(176, 144, kGreen));
  EXPECT_TRUE(fullViewShows(kGreen)) << "the next frame";

  view.SendMessage(WM_RBUTTONDBLCLK, 0, MAKELPARAM(w / 2, h / 2));
  ASSERT_TRUE(PumpUntil([&] { return m_dlg.m_pToolsPanel != nullptr; }));
  CToolsPanel& tools = *m_dlg.m_pToolsPanel;
  for (const char* name : {"BTN_Zone1", "BTN_FullZone", "BTN_ClearZone", "BTN_StartDetect", "BTN_Property"})
    EXPECT_FALSE(IsWindowEnabled(SkinButton(tools, name))) << name;
  EXPECT_TRUE(IsWindowEnabled(SkinButton(tools, "BTN_Cancel")));
  ClickSkinButton(tools, "BTN_ZoomOut");
  EXPECT_TRUE(PumpUntil([&] { return !m_dlg.m_pFullView && !m_dlg.m_pToolsPanel; }));
  EXPECT_TRUE(Near(ViewAreaPixel(m_dlg, 213, 160), kGreen, 12));
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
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
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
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
    EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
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

// The session ends, by the server's stop, its close or a reset, while the user reads
// "Start remote monitoring": the box ends by itself and nothing starts; then the stop's
// box shows alone, Connect does nothing while either is up, and is ready again once the
// stop is answered. A stop that comes in the same read as the login's acceptance ends
// the session before the start box comes up: only the stop's box shows.
TEST_F(RemoteViewerTest, ASessionThatEndsWhileTheStartBoxIsUpShowsTheStopAfterIt) {
  enum class End { Stop, Close, Reset };
  const struct {
    const char* name;
    End end;
    bool withTheAcceptance;
  } cases[] = {
      {"stop", End::Stop, false},
      {"close", End::Close, false},
      {"reset", End::Reset, false},
      {"stop with the acceptance", End::Stop, true},
  };
  // The test's server needs no time to finish before the viewer closes its end.
  m_dlg.m_ViewerStopWait = 0ms;
  m_dlg.ToggleConnectPanel(FALSE);
  ASSERT_TRUE(m_dlg.m_pConnectPanel);
  CConnectPanel& panel = *m_dlg.m_pConnectPanel;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
    m_messages.clear();
    LogIn(server, STREAM_CIF);
    int depth = 0, deepest = 0;
    bool endedByItself = false, offMeanwhile = false;
    m_onMessage = [&](const MessageBoxRequest& request) {
      deepest = std::max(deepest, ++depth);
      if (request.text == MSG_REMOTE_START) {
        if (c.end == End::Stop) {
          server.Send(Control(REMOTE_CMD_STOP));
        } else {
          server.End(c.end == End::Reset);
        }
        // The user does not answer: the program ends the box.
        endedByItself = PumpUntil([&] { return request.ended != 0; }, 5000ms);
        offMeanwhile = !IsWindowEnabled(SkinButton(panel, "BTN_Connect"));
      }
      // The user clicks Connect while the box is up: it does nothing.
      ClickSkinButton(panel, "BTN_Connect");
      PumpUntil([] { return false; }, 100ms);
      --depth;
      return IDOK;
    };
    server.Send(Control(REMOTE_CMD_START) + (c.withTheAcceptance ? Control(REMOTE_CMD_STOP) : std::string()));
    EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 1; }));
    PumpUntil([] { return false; }, 300ms);
    if (c.withTheAcceptance) {
      EXPECT_EQ(m_messages, (std::vector<std::string>{MSG_REMOTE_STOPPED}));
    } else {
      EXPECT_EQ(m_messages, (std::vector<std::string>{MSG_REMOTE_START, MSG_REMOTE_STOPPED}));
      EXPECT_TRUE(endedByItself) << "the start box stayed";
      EXPECT_TRUE(offMeanwhile);
    }
    EXPECT_EQ(deepest, 1);
    // Nothing was started: no start went out after the login.
    EXPECT_TRUE(server.QuietFor(100ms));
    ExpectDisconnected();
    EXPECT_EQ(m_dlg.m_ViewerState, ViewerState::Idle);
    m_onMessage = nullptr;
  }
  m_dlg.ToggleConnectPanel(FALSE);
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
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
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
    // Connected once: a second connect while the first waits for its answer is refused.
    bool connected = false;
    ASSERT_TRUE(PumpUntil([&] { return connected = connected || m_dlg.ConnectToServer(); }, 20000ms)) << round;
    ASSERT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == round; }, 20000ms)) << round;
    EXPECT_FALSE(m_dlg.m_pClientSocket);
  }
}

// The viewer side of the clip test below, in a process of its own; run only by it. It
// watches until the server stops it: every frame drawn turns the grey painted over the
// view back into the camera's picture.
TEST_F(RemoteViewerTest, DISABLED_ViewerThroughAClip) {
  const char* serverPort = std::getenv("QL_CLIP_PORT");
  ASSERT_NE(serverPort, nullptr);
  ScopedEnv port("QUORBEL_REMOTE_PORT", serverPort);
  bool connected = false;
  ASSERT_TRUE(PumpUntil([&] { return connected = connected || m_dlg.ConnectToServer(); }, 20000ms));
  std::vector<std::chrono::steady_clock::time_point> frames;
  PumpUntil(
      [&] {
        if (ViewShows(kStillBackground)) {
          frames.push_back(std::chrono::steady_clock::now());
          PaintViewGrey();
        }
        return Count(MSG_REMOTE_STOPPED) > 0;
      },
      120s);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 1);
  EXPECT_EQ(Count(MSG_REMOTE_START), 1);
  // The longest time without a frame is the clip's; frames came before and after it.
  ASSERT_GE(frames.size(), 2u);
  size_t after = 1;
  for (size_t i = 1; i < frames.size(); ++i)
    if (frames[i] - frames[i - 1] > frames[after] - frames[after - 1]) after = i;
  const std::chrono::duration<double> pause = frames[after] - frames[after - 1];
  EXPECT_GE(pause, 15s);
  EXPECT_GE(after, 3u);
  EXPECT_GE(frames.size() - after, 3u);
  std::printf("the viewer drew %zu frames before the clip and %zu after, with %.1f s between\n", after,
              frames.size() - after, pause.count());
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
                              m_dlg.GetRemoteState() == REMOTE_CONNECTING;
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
                            m_dlg.GetRemoteState() == REMOTE_CONNECTING && !m_dlg.m_pClientSocket;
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

// A server that streams, pauses with the connection open (as while it records a clip),
// then streams again: the viewer asks again every 3 s meanwhile, the session lasts, and
// the frames after the pause are drawn.
TEST_F(RemoteViewerTest, AServerThatPausesForThirtySecondsKeepsItsViewer) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  Start(server, STREAM_CIF);
  for (const std::string& packet : Packets(CodedPicture(352, 288, RGB(200, 40, 60)))) server.Send(packet);
  ASSERT_EQ(server.Receive(2), Control(REMOTE_CMD_ACK));
  const auto paused = std::chrono::steady_clock::now();
  std::string asked;
  PumpUntil(
      [&] {
        asked += server.Receive(2, 100ms);
        return false;
      },
      30s);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 0);
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
  EXPECT_GE(asked.size(), 2u * 9);
  for (size_t i = 0; i + 1 < asked.size(); i += 2) EXPECT_EQ(asked.substr(i, 2), Control(REMOTE_CMD_ACK)) << i;
  // A resend of the pause may be on its way as the frame goes out: the frame's own
  // acknowledgement is the one that follows its drawing.
  for (const std::string& packet : Packets(CodedPicture(352, 288, RGB(30, 160, 90)))) server.Send(packet);
  EXPECT_TRUE(PumpUntil([&] { return Near(ViewAreaPixel(m_dlg, 213, 160), RGB(30, 160, 90), 12); }, 10s))
      << "the frame after the pause was not drawn";
  const std::string acknowledged = server.ReceiveWaiting();
  EXPECT_GE(acknowledged.size(), 2u);
  for (size_t i = 0; i < acknowledged.size(); i += 2) EXPECT_EQ(acknowledged.substr(i, 2), Control(REMOTE_CMD_ACK));
  std::printf("the session lasted through a pause of %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count());
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 0);
}

// The viewer's end of every connection gives up on what the server's system leaves
// unacknowledged for 14 s: the limit that tells a dead link from a server that pauses.
TEST_F(RemoteViewerTest, TheConnectionEndsWhatStaysUnacknowledgedForFourteenSeconds) {
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  ASSERT_TRUE(m_dlg.ConnectToServer());
  unsigned int limit = 0;
  socklen_t size = sizeof limit;
  ASSERT_EQ(getsockopt(m_dlg.m_pClientSocket->m_hSocket, IPPROTO_TCP, TCP_USER_TIMEOUT, &limit, &size), 0);
  EXPECT_EQ(limit, 14000u);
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

  void SaveReview(const char* name) {
    const HBITMAP grab = GrabWindow(m_dlg);
    EXPECT_TRUE(SaveBitmapAsPng(grab, (std::string(QL_REVIEW_DIR "/remote_viewer_") + name + ".png").c_str()));
    ::DeleteObject(grab);
  }

  // A guesser's connection, and its login of a wrong password.
  struct Connection {
    ~Connection() { close(fd); }
    int fd = -1;
  };
  static std::string WrongLogin() {
    return Control(REMOTE_CMD_LOGIN) + char(5) + kUser + char(5) + "guess" + char(STREAM_CIF);
  }
  // Connects the guesser, whose reads then wait at most the time given. The server may
  // still be starting: a connection refused is tried again on a new socket.
  void ConnectGuesser(Connection& guess, time_t waitSeconds) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(GetRemotePort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(WaitFor([&] {
      close(guess.fd);
      guess.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      return connect(guess.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }));
    const timeval wait{waitSeconds, 0};
    setsockopt(guess.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  // This window's connect with the right login then starts the viewing, before it gives up
  // waiting for the answer, and without a question whether to try again.
  void TheRightLoginStartsTheViewing(const char* after) {
    using Clock = std::chrono::steady_clock;
    const auto connected = Clock::now();
    ASSERT_TRUE(m_dlg.ConnectToServer());
    EXPECT_TRUE(PumpUntil([&] { return m_dlg.GetRemoteState() == REMOTE_CONNECTED; }, 20000ms));
    const std::chrono::duration<double> took = Clock::now() - connected;
    std::printf("the right login %s started the viewing after %.1f s\n", after, took.count());
    EXPECT_LT(took, REMOTE_LOGIN_ANSWER_LIMIT);
    EXPECT_EQ(Count(MSG_REMOTE_START), 1);
    EXPECT_EQ(Count(MSG_CONNECT_RETRY), 0);
    EXPECT_TRUE(PumpUntil([&] { return ViewShows(kStillBackground); }, 20000ms));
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
    PaintViewGrey();
    ASSERT_FALSE(ViewShows(kStillBackground));
  }
}

// The server's program stopped while its system still runs: the system acknowledges the
// viewer's requests, so the link is not taken for dead, and the viewer keeps its last
// picture without a box for as long as the program stays stopped; once it continues, the
// pictures come again.
TEST_F(RemotePairTest, AServerProgramThatIsStoppedKeepsItsViewerFrozenAndServesItAgainOnceContinued) {
  ASSERT_TRUE(ShowsTheServersPicture());
  // The questions of the connects made while the server was starting.
  const int retries = Count(MSG_CONNECT_RETRY);
  ASSERT_EQ(kill(m_server, SIGSTOP), 0);
  struct Continue {
    pid_t pid;
    ~Continue() { kill(pid, SIGCONT); }
  } resume{m_server};
  // Longer than what stays unacknowledged ends a connection (14 s), and than the server's
  // silence limit (15 s).
  PumpUntil([] { return false; }, 20000ms);
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
  EXPECT_TRUE(m_dlg.m_pClientSocket);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 0);
  EXPECT_EQ(Count(MSG_CONNECT_RETRY), retries);
  PaintViewGrey();
  ASSERT_FALSE(ViewShows(kStillBackground));
  ASSERT_EQ(kill(m_server, SIGCONT), 0);
  EXPECT_TRUE(PumpUntil([&] { return ViewShows(kStillBackground); }, 20000ms)) << "no picture after the continue";
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 0);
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
  ASSERT_TRUE(PumpUntil([&] { return m_dlg.GetRemoteState() == REMOTE_CONNECTED; }, 20000ms));
  kill(m_server, SIGKILL);
  waitpid(m_server, nullptr, 0);
  m_server = -1;
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 2; }));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, m_dlg.m_ViewerStopWait + kAckResendPeriod / 2);
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 2);
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
  EXPECT_EQ(m_dlg.m_nAckTimer, 0u);
  EXPECT_FALSE(m_dlg.m_pClientSocket);
}

// Six wrong logins from this address: the server holds the next login of it no longer
// than the viewer waits for its answer, so the right login starts the viewing.
TEST_F(RemotePairTest, TheRightLoginAfterSixWrongOnesStartsTheViewing) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  for (int attempt = 1; attempt <= 6; ++attempt) {
    SCOPED_TRACE(attempt);
    Connection guess;
    ASSERT_NO_FATAL_FAILURE(ConnectGuesser(guess, 40));
    const std::string login = WrongLogin();
    ASSERT_EQ(send(guess.fd, login.data(), login.size(), MSG_NOSIGNAL), static_cast<ssize_t>(login.size()));
    // The greeting, then the rejection.
    std::string answer;
    char buffer[16];
    for (ssize_t n; answer.size() < 4 && (n = recv(guess.fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    ASSERT_EQ(answer, Control(REMOTE_CMD_HELLO) + Control(REMOTE_CMD_REJECT));
  }
  std::printf("six wrong logins were answered within %.1f s\n",
              std::chrono::duration<double>(Clock::now() - started).count());
  TheRightLoginStartsTheViewing("after them");
}

// Six wrong logins from this address sent at once, none waiting for its answer: the right
// login behind them is the newest, and starts the viewing within the longest hold, before
// the viewer gives up.
TEST_F(RemotePairTest, TheRightLoginBehindSixWrongOnesSentAtOnceStartsTheViewing) {
  std::vector<Connection> guesses(6);
  const std::string login = WrongLogin();
  for (Connection& guess : guesses) {
    ASSERT_NO_FATAL_FAILURE(ConnectGuesser(guess, 10));
    // Its greeting, so that the logins reach the server in this order.
    char hello[2];
    ASSERT_EQ(recv(guess.fd, hello, sizeof hello, MSG_WAITALL), 2);
    ASSERT_EQ(send(guess.fd, login.data(), login.size(), MSG_NOSIGNAL), static_cast<ssize_t>(login.size()));
  }
  TheRightLoginStartsTheViewing("behind six wrong ones sent at once");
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

// A server in this process records a clip by hand for 22 s while a viewer in a process of
// its own watches: the stream pauses, the session lasts, and the picture comes back after
// the clip.
class RemoteClipTest : public ServerWindowFixture {};

TEST_F(RemoteClipTest, AViewerWatchesThroughAClipOfTwentyTwoSeconds) {
  ScopedEnv port("QL_CLIP_PORT", std::to_string(m_port).c_str());
  const pid_t viewer = StartProgram({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=RemoteViewerTest.DISABLED_ViewerThroughAClip"});
  ASSERT_GT(viewer, 0);
  struct Reaper {
    ~Reaper() {
      if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    }
    pid_t pid;
  } reaper{viewer};
  ASSERT_TRUE(PumpUntil([] { return g_bRemoteStreaming.load(); }, 30000ms));
  PumpUntil([] { return false; }, 2000ms);
  CServerSocket* const served = m_dlg.m_pServerSocket;
  m_dlg.ToggleRecording();
  ASSERT_TRUE(m_dlg.m_bRecording);
  const auto clipStarted = std::chrono::steady_clock::now();
  PumpUntil([] { return false; }, 22s);
  m_dlg.ToggleRecording();
  const std::chrono::duration<double> clip = std::chrono::steady_clock::now() - clipStarted;
  EXPECT_EQ(m_dlg.m_pServerSocket, served);
  EXPECT_TRUE(g_bRemoteStreaming);
  PumpUntil([] { return false; }, 3000ms);
  std::printf("the session lasted through a clip of %.1f s\n", clip.count());
  m_dlg.StopRemote(TRUE);
  int status = -1;
  bool ended = false;
  PumpUntil([&] { return ended = ended || waitpid(viewer, &status, WNOHANG) == viewer; }, 30000ms);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
