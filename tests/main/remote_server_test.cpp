// The server role against viewers played by the test over loopback: the greeting, the
// login in its forms (split, malformed, non-ASCII, wrong), a login while a clip records, frames
// only to the connection that logged in and started, one frame in flight, the stop from
// either side, the newest correct login taking over and stopping the earlier viewer, a
// viewer that vanishes in the middle of a frame or falls silent, and hostile peers: idle
// connections, password guessing, stops while the stop's message is up, a viewer that
// stops reading.
#include "main_window_support.h"
#include "server_window.h"

#include <frame_hand_off.h>

#include <remote/frame_assembler.h>
#include <remote/picture_coding.h>
#include <remote/remote_message_reader.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

std::string Control(BYTE command) { return std::string{char(REMOTE_CONTROL), char(command)}; }

std::string Login(const std::string& user, const std::string& password, int sizeCode) {
  return Control(REMOTE_CMD_LOGIN) + char(user.size()) + user + char(password.size()) + password + char(sizeCode);
}

// A viewer played by the test: a plain non-blocking loopback connection, read while the
// main window's loop runs.
class ScriptedViewer {
 public:
  // A small receive buffer lets a viewer that stops reading hold up the server soon.
  explicit ScriptedViewer(UINT port, int receiveBuffer = 0) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_bConnected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    fcntl(m_fd, F_SETFL, O_NONBLOCK);
  }
  ScriptedViewer(const ScriptedViewer&) = delete;
  ScriptedViewer& operator=(const ScriptedViewer&) = delete;
  ~ScriptedViewer() {
    if (m_fd >= 0) close(m_fd);
  }

  bool Connected() const { return m_bConnected; }

  void Send(const std::string& bytes) {
    ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Waits for the next message and tells whether it is this control message; frame
  // packets before it are passed over when so told.
  bool ExpectControl(BYTE command, std::chrono::milliseconds limit = 10000ms, bool skipFrames = false) {
    const BYTE* message = nullptr;
    int length = 0;
    do {
      if (!NextMessage(message, length, limit)) return false;
    } while (skipFrames && message[0] == REMOTE_FRAME);
    return length == REMOTE_CONTROL_SIZE && message[0] == REMOTE_CONTROL && message[1] == command;
  }

  // Waits for the next whole frame, acknowledges it unless told not to, and returns the
  // size it decodes to ({0, 0} when it does not decode); {-1, -1} when none came in time.
  // The decoded picture's centre goes to *centre when asked for.
  std::pair<int, int> NextFrame(std::chrono::milliseconds limit = 10000ms, bool acknowledge = true,
                                COLORREF* centre = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const BYTE* message = nullptr;
    int length = 0;
    while (NextMessage(message, length,
                       std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()))) {
      if (message[0] != REMOTE_FRAME || m_Frame.AddPacket(message, length) != FramePacketResult::Complete) continue;
      ++m_nFrames;
      std::vector<BYTE> rgb(352 * 288 * 3);
      int w = 0, h = 0;
      const bool decoded = VideoDecodeFrame(m_Frame.GetFrame(), m_Frame.GetFrameLength(), rgb.data(),
                                            static_cast<int>(rgb.size()), &w, &h);
      if (decoded && centre) {
        const BYTE* pixel = rgb.data() + (static_cast<size_t>(h / 2) * w + w / 2) * 3;
        *centre = RGB(pixel[2], pixel[1], pixel[0]);
      }
      if (acknowledge) Send(Control(REMOTE_CMD_ACK));
      return decoded ? std::pair<int, int>{w, h} : std::pair<int, int>{0, 0};
    }
    return {-1, -1};
  }

  // Runs the loop for a while and tells whether any bytes came meanwhile.
  bool QuietFor(std::chrono::milliseconds span) {
    const size_t before = m_nBytes;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) Poll();
    return m_nBytes == before;
  }

  // Waits until the server has closed the connection.
  bool WaitClosed(std::chrono::milliseconds limit = 10000ms) {
    return PumpUntil(
        [&] {
          Poll();
          return m_bClosed;
        },
        limit);
  }

  // Leaves without a word, resetting the connection.
  void Vanish() {
    const linger abort{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(m_fd);
    m_fd = -1;
  }

  // Waits for the bytes of the first packet of a frame, without reading the frame whole.
  bool WaitFrameStart() {
    return PumpUntil([&] {
      BYTE header[REMOTE_FRAME_HEADER_SIZE];
      return recv(m_fd, header, sizeof header, MSG_PEEK) == sizeof header && header[0] == REMOTE_FRAME;
    });
  }

  int Frames() const { return m_nFrames; }
  bool Closed() const { return m_bClosed; }
  // Whether no message has come beyond those read so far.
  bool NothingMore() {
    const BYTE* message = nullptr;
    int length = 0;
    return !NextMessage(message, length, 0ms);
  }

 private:
  void Poll() {
    PumpWaitingMessages();
    BYTE buffer[65536];
    for (;;) {
      const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        m_Reader.Append(buffer, static_cast<int>(n));
        m_nBytes += static_cast<size_t>(n);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_bClosed = true;
      break;
    }
    std::this_thread::sleep_for(1ms);
  }

  bool NextMessage(const BYTE*& message, int& length, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (m_Reader.NextMessage(message, length)) return true;
      if (m_bClosed || std::chrono::steady_clock::now() >= end) return false;
      Poll();
    }
  }

  int m_fd = -1;
  bool m_bConnected = false;
  bool m_bClosed = false;
  size_t m_nBytes = 0;
  int m_nFrames = 0;
  CRemoteMessageReader m_Reader;
  CFrameAssembler m_Frame;
};

// A server-mode main window, and viewers played by the test.
class RemoteServerTest : public ServerWindowFixture {
 protected:
  // A viewer that has been greeted.
  std::unique_ptr<ScriptedViewer> Greeted() {
    auto viewer = std::make_unique<ScriptedViewer>(m_port);
    EXPECT_TRUE(viewer->Connected());
    EXPECT_TRUE(viewer->ExpectControl(REMOTE_CMD_HELLO));
    return viewer;
  }

  // A viewer that has logged in and started, and has had its first frame.
  std::unique_ptr<ScriptedViewer> Served(int sizeCode = STREAM_CIF) {
    auto viewer = Greeted();
    viewer->Send(Login(kUser, kPassword, sizeCode));
    EXPECT_TRUE(viewer->ExpectControl(REMOTE_CMD_START));
    viewer->Send(Control(REMOTE_CMD_START));
    EXPECT_NE(viewer->NextFrame(), std::make_pair(-1, -1));
    return viewer;
  }
};

enum class Answer { Start, RejectAndClose, Nothing };

struct LoginCase {
  const char* name;
  const char* serverUser;
  const char* serverPassword;
  std::vector<std::string> reads;  // the login as the server's reads see it
  Answer answer;
  std::pair<int, int> frameSize;  // of the frames that follow a start
};

// Each failed login comes after a correct one, which ends the back-off of failures.
const LoginCase kLoginCases[] = {
    {"CIF", kUser, kPassword, {Login(kUser, kPassword, STREAM_CIF)}, Answer::Start, {352, 288}},
    {"wrong password", kUser, kPassword, {Login(kUser, "s3creT", STREAM_CIF)}, Answer::RejectAndClose, {}},
    {"QCIF", kUser, kPassword, {Login(kUser, kPassword, STREAM_QCIF)}, Answer::Start, {176, 144}},
    {"user name in other letter case",
     kUser,
     kPassword,
     {Login("Guard", kPassword, STREAM_CIF)},
     Answer::RejectAndClose,
     {}},
    {"split over three reads",
     kUser,
     kPassword,
     {Login(kUser, kPassword, STREAM_QCIF).substr(0, 2), Login(kUser, kPassword, STREAM_QCIF).substr(2, 5),
      Login(kUser, kPassword, STREAM_QCIF).substr(7)},
     Answer::Start,
     {176, 144}},
    {"no password configured", kUser, "", {Login(kUser, "", STREAM_CIF)}, Answer::RejectAndClose, {}},
    {"after a malformed message",
     kUser,
     kPassword,
     {"\x0C\x01\x02", Login(kUser, kPassword, STREAM_CIF)},
     Answer::Start,
     {352, 288}},
    {"non-ASCII name in other bytes",
     "J\xC3\xB6rg",
     kPassword,
     {Login("J\xC3\x96rg", kPassword, STREAM_CIF)},
     Answer::RejectAndClose,
     {}},
    {"non-ASCII user name",
     "J\xC3\xB6rg",
     kPassword,
     {Login("J\xC3\xB6rg", kPassword, STREAM_QCIF)},
     Answer::Start,
     {176, 144}},
    {"unknown size code", kUser, kPassword, {Login(kUser, kPassword, 2)}, Answer::Nothing, {}},
};

TEST_F(RemoteServerTest, LoginsInEveryForm) {
  for (const LoginCase& c : kLoginCases) {
    SCOPED_TRACE(c.name);
    m_dlg.m_strRemoteUsername = c.serverUser;
    m_dlg.m_strRemotePassword = c.serverPassword;
    auto viewer = Greeted();
    for (const std::string& read : c.reads) {
      viewer->Send(read);
      viewer->QuietFor(100ms);
    }
    switch (c.answer) {
      case Answer::Start:
        ASSERT_TRUE(viewer->ExpectControl(REMOTE_CMD_START));
        EXPECT_EQ(g_StreamSize.GetWidth(), c.frameSize.first);
        viewer->Send(Control(REMOTE_CMD_START));
        EXPECT_EQ(viewer->NextFrame(), c.frameSize);
        EXPECT_EQ(viewer->NextFrame(), c.frameSize);
        EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
        viewer->Send(Control(REMOTE_CMD_STOP));
        EXPECT_TRUE(viewer->WaitClosed());
        EXPECT_TRUE(PumpUntil([&] { return !m_messages.empty() && m_messages.back() == MSG_REMOTE_STOPPED; }));
        break;
      case Answer::RejectAndClose:
        EXPECT_TRUE(viewer->ExpectControl(REMOTE_CMD_REJECT));
        EXPECT_TRUE(viewer->WaitClosed());
        break;
      case Answer::Nothing: EXPECT_TRUE(viewer->QuietFor(500ms)); break;
    }
    EXPECT_FALSE(g_bRemoteStreaming);
    EXPECT_EQ(m_dlg.m_pServerSocket, nullptr);
  }
}

// A correct login while a clip records is accepted; the clip goes on, and the stream
// starts once it ends, at the size the login asked for.
TEST_F(RemoteServerTest, ALoginWhileAClipRecordsIsServedWhenTheClipEnds) {
  m_dlg.ToggleRecording();
  ASSERT_TRUE(m_dlg.m_bRecording);
  auto viewer = Greeted();
  viewer->Send(Login(kUser, kPassword, STREAM_QCIF));
  ASSERT_TRUE(viewer->ExpectControl(REMOTE_CMD_START));
  viewer->Send(Control(REMOTE_CMD_START));
  EXPECT_TRUE(viewer->QuietFor(2000ms));
  EXPECT_TRUE(m_dlg.m_bRecording);
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
  m_dlg.ToggleRecording();
  EXPECT_EQ(viewer->NextFrame(), std::make_pair(176, 144));
  EXPECT_EQ(viewer->NextFrame(), std::make_pair(176, 144));
  EXPECT_EQ(m_dlg.m_pCaptureGraph->GetCaptureWidth(), 176);
}

TEST_F(RemoteServerTest, AConnectionThatDidNotLogInGetsNoFrames) {
  auto viewer = Greeted();
  viewer->Send(Control(REMOTE_CMD_START));
  viewer->Send(Control(REMOTE_CMD_ACK));
  EXPECT_TRUE(viewer->QuietFor(1500ms));
  EXPECT_FALSE(g_bRemoteStreaming);
}

TEST_F(RemoteServerTest, TheNewestCorrectLoginTakesOverAndAWrongOneIsRejected) {
  auto served = Served();

  // A wrong login on another connection is rejected and leaves the served viewer alone.
  auto wrong = Greeted();
  wrong->Send(Login(kUser, "guess", STREAM_QCIF));
  EXPECT_TRUE(wrong->ExpectControl(REMOTE_CMD_REJECT));
  EXPECT_TRUE(wrong->WaitClosed());
  EXPECT_EQ(served->NextFrame(), std::make_pair(352, 288));

  // Messages of a connection that did not log in change nothing either.
  auto idle = Greeted();
  idle->Send(Control(REMOTE_CMD_START));
  idle->Send(Control(REMOTE_CMD_ACK));
  idle->Send(Control(REMOTE_CMD_STOP));
  EXPECT_TRUE(idle->WaitClosed());
  EXPECT_EQ(served->NextFrame(10000ms, false), std::make_pair(352, 288));

  // A correct login takes over at its own size. The earlier viewer is told to stop before
  // its connection is closed; the stop comes alone, after the frame it has not yet
  // acknowledged.
  auto next = Greeted();
  next->Send(Login(kUser, kPassword, STREAM_QCIF));
  EXPECT_TRUE(next->ExpectControl(REMOTE_CMD_START));
  EXPECT_TRUE(served->ExpectControl(REMOTE_CMD_STOP));
  EXPECT_TRUE(served->WaitClosed());
  next->Send(Control(REMOTE_CMD_START));
  EXPECT_EQ(next->NextFrame(), std::make_pair(176, 144));
  EXPECT_EQ(next->NextFrame(), std::make_pair(176, 144));
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
  EXPECT_EQ(wrong->Frames() + idle->Frames(), 0);
  EXPECT_TRUE(std::find(m_messages.begin(), m_messages.end(), MSG_REMOTE_STOPPED) == m_messages.end());
}

TEST_F(RemoteServerTest, AWrongLoginFromTheServedViewerLeavesNothingOfItBehind) {
  auto viewer = Served();
  viewer->Send(Login(kUser, "guess", STREAM_CIF));
  EXPECT_TRUE(viewer->ExpectControl(REMOTE_CMD_REJECT, 10000ms, true));
  EXPECT_TRUE(viewer->WaitClosed());
  // Streaming off, so the Device panel takes changes; idle, so Disconnect is not offered.
  EXPECT_FALSE(g_bRemoteStreaming);
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
  EXPECT_EQ(m_dlg.m_pServerSocket, nullptr);

  auto next = Served(STREAM_QCIF);
  EXPECT_EQ(next->NextFrame(), std::make_pair(176, 144));
}

TEST_F(RemoteServerTest, ALoginClearsTheZonesAndSendsTheIntervalToTheNewDetector) {
  // The login rebuilds the graph in this object; it reads back what its detector holds.
  struct ProbeGraph : CCaptureGraph {
    void ReadDetector(MOTION_ZONE* zones, int* interval) {
      CComPtr<IMotionControl> control;
      ASSERT_TRUE(m_pDetector);
      ASSERT_EQ(m_pDetector.QueryInterface(IID_IMotionControl, &control), S_OK);
      control->GetParam(MOTION_PARAM_ZONES, zones);
      control->GetParam(MOTION_PARAM_INTERVAL, interval);
    }
  };
  m_dlg.m_pCaptureGraph = std::make_unique<ProbeGraph>();
  m_dlg.m_bFullZoneOn = TRUE;
  m_dlg.m_Zones[0].bEnabled = 1;
  m_dlg.m_bAreaOn[1] = TRUE;
  m_dlg.m_Zones[2] = MOTION_ZONE{1, 10, 10, 60, 60, 0, MOTION_MODE_AREA, 20};
  m_dlg.SendZones();
  m_dlg.m_nSensitiveInterval = 7;

  auto viewer = Served(STREAM_QCIF);
  MOTION_ZONE zones[6] = {};
  int interval = 0;
  static_cast<ProbeGraph*>(m_dlg.m_pCaptureGraph.get())->ReadDetector(zones, &interval);
  EXPECT_EQ(interval, 7);
  EXPECT_FALSE(m_dlg.m_bFullZoneOn);
  for (int n = 0; n < MOTION_ZONE_COUNT; ++n) {
    SCOPED_TRACE(n);
    if (n > 0) {
      EXPECT_FALSE(m_dlg.m_bAreaOn[n - 1]);
    }
    EXPECT_EQ(m_dlg.m_Zones[n].bEnabled, 0);
    EXPECT_EQ(zones[n].bEnabled, 0);
    EXPECT_EQ(zones[n].right, m_dlg.m_Zones[n].right);
  }
}

TEST_F(RemoteServerTest, NoPacketOfTheNextFrameLeavesBeforeTheLastIsAcknowledged) {
  auto viewer = Served();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(viewer->NextFrame(10000ms, false), std::make_pair(352, 288));
    EXPECT_TRUE(viewer->QuietFor(700ms));
    viewer->Send(Control(REMOTE_CMD_ACK));
  }
  EXPECT_EQ(viewer->NextFrame(), std::make_pair(352, 288));
}

TEST_F(RemoteServerTest, BothEndsOfAViewersConnectionSendSmallMessagesAtOnce) {
  auto viewer = Served();
  ASSERT_TRUE(m_dlg.m_pServerSocket);
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(m_dlg.m_pServerSocket->m_hSocket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
}

TEST_F(RemoteServerTest, DisconnectRightAfterAFrameWaitsForItsAcknowledgement) {
  auto viewer = Served();
  // The acknowledgement is on its way when the user disconnects: the stop follows it and
  // comes alone, with no packet of another frame before it.
  ASSERT_EQ(viewer->NextFrame(10000ms, false), std::make_pair(352, 288));
  ASSERT_TRUE(PumpUntil([] { return g_FrameHandOff.IsAwaitingAck(); }));
  viewer->Send(Control(REMOTE_CMD_ACK));
  m_dlg.StopRemote(TRUE);
  EXPECT_TRUE(viewer->ExpectControl(REMOTE_CMD_STOP));
  EXPECT_TRUE(viewer->WaitClosed());

  // Without an acknowledgement the stop goes after a second all the same.
  auto silent = Served();
  ASSERT_EQ(silent->NextFrame(10000ms, false), std::make_pair(352, 288));
  ASSERT_TRUE(PumpUntil([] { return g_FrameHandOff.IsAwaitingAck(); }));
  const auto pressed = std::chrono::steady_clock::now();
  m_dlg.StopRemote(TRUE);
  // Less a poll's rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, 990ms);
  EXPECT_TRUE(silent->ExpectControl(REMOTE_CMD_STOP));
  EXPECT_TRUE(silent->WaitClosed());
}

TEST_F(RemoteServerTest, ConnectionsMustLogInWithinTenSecondsButAViewerMayReadItsStart) {
  const auto opened = std::chrono::steady_clock::now();
  auto idle = Greeted();
  // Logged in, and its user has not yet dismissed "Start remote monitoring".
  auto reading = Greeted();
  reading->Send(Login(kUser, kPassword, STREAM_CIF));
  ASSERT_TRUE(reading->ExpectControl(REMOTE_CMD_START));

  EXPECT_TRUE(idle->WaitClosed(20000ms));
  EXPECT_GE(std::chrono::steady_clock::now() - opened, 10s);
  EXPECT_TRUE(reading->QuietFor(
      std::chrono::duration_cast<std::chrono::milliseconds>(opened + 17s - std::chrono::steady_clock::now())));
  EXPECT_FALSE(reading->Closed());
  reading->Send(Control(REMOTE_CMD_START));
  EXPECT_EQ(reading->NextFrame(), std::make_pair(352, 288));
}

TEST_F(RemoteServerTest, AStartedViewerThatFallsSilentForFifteenSecondsIsDropped) {
  auto viewer = Served();
  // Its acknowledgement of the first frame was the last it sent.
  const auto lastHeard = std::chrono::steady_clock::now();
  EXPECT_TRUE(viewer->WaitClosed(30000ms));
  EXPECT_GE(std::chrono::steady_clock::now() - lastHeard, 15s);
  EXPECT_FALSE(g_bRemoteStreaming);
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
  EXPECT_EQ(m_dlg.m_pServerSocket, nullptr);
}

TEST_F(RemoteServerTest, AtMostEightConnectionsWaitForTheirLoginAndTheOldestGo) {
  std::vector<std::unique_ptr<ScriptedViewer>> waiting;
  for (int i = 0; i < 12; ++i) waiting.push_back(Greeted());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(waiting[i]->WaitClosed()) << i;
  for (int i = 4; i < 12; ++i) EXPECT_FALSE(waiting[i]->Closed()) << i;
  // A viewer still gets in, and the oldest waiting connection makes room for it.
  auto viewer = Served();
  EXPECT_TRUE(waiting[4]->WaitClosed());
  EXPECT_EQ(viewer->NextFrame(), std::make_pair(352, 288));
}

TEST_F(RemoteServerTest, FailedLoginsFromOneAddressAreAnsweredEverSlowerUntilACorrectOne) {
  using Clock = std::chrono::steady_clock;
  // The time from the last answer to the answer of a login sent at once.
  Clock::time_point lastAnswer = Clock::now();
  const auto answerAfterLast = [&](const std::string& login, BYTE answer) {
    auto viewer = Greeted();
    viewer->Send(login);
    EXPECT_TRUE(viewer->ExpectControl(answer, 40000ms));
    const auto waited = Clock::now() - lastAnswer;
    lastAnswer = Clock::now();
    return waited;
  };
  const std::string wrong = Login(kUser, "guess", STREAM_CIF);
  answerAfterLast(wrong, REMOTE_CMD_REJECT);
  // Each hold from the failure it follows: the answer may be measured a little after the
  // server counted the failure, and comes at the server's next look at its held logins
  // (every 200 ms) on a machine that may be busy.
  const struct {
    const char* name;
    std::string login;
    BYTE answer;
    std::chrono::milliseconds hold;
  } holds[] = {{"after one failure", wrong, REMOTE_CMD_REJECT, 1000ms},
               {"after two", wrong, REMOTE_CMD_REJECT, 2000ms},
               {"after three", wrong, REMOTE_CMD_REJECT, 4000ms},
               {"after four, the longest", Login(kUser, kPassword, STREAM_CIF), REMOTE_CMD_START, 5000ms}};
  for (const auto& c : holds) {
    SCOPED_TRACE(c.name);
    const auto waited = answerAfterLast(c.login, c.answer);
    EXPECT_GE(waited, c.hold - 100ms);
    EXPECT_LT(waited, c.hold + 1500ms);
  }
  // The correct login ended the back-off.
  EXPECT_LT(answerAfterLast(wrong, REMOTE_CMD_REJECT), 3000ms);
}

// Logins from one address sent at once: the server checks them one back-off apart, and
// holds only the newest, so a right login behind wrong ones is answered within the
// longest back-off, sooner than a viewer gives up; the connections whose held login a
// newer one replaced end unanswered, their logins never checked.
TEST_F(RemoteServerTest, LoginsFromOneAddressAtOnceAreCheckedOneBackOffApartAndOnlyTheNewestWaits) {
  using Clock = std::chrono::steady_clock;
  const std::string wrong = Login(kUser, "guess", STREAM_CIF);
  auto first = Greeted();
  first->Send(wrong);
  EXPECT_TRUE(first->ExpectControl(REMOTE_CMD_REJECT));
  const auto failed = Clock::now();
  // A right login, then wrong ones behind it: the right one is replaced unchecked.
  std::vector<std::unique_ptr<ScriptedViewer>> guesses;
  for (const std::string& login : {Login(kUser, kPassword, STREAM_CIF), wrong, wrong, wrong, wrong}) {
    guesses.push_back(Greeted());
    guesses.back()->Send(login);
  }
  auto right = Greeted();
  right->Send(Login(kUser, kPassword, STREAM_CIF));
  for (size_t i = 0; i < guesses.size(); ++i) {
    EXPECT_TRUE(guesses[i]->WaitClosed()) << i;
    EXPECT_TRUE(guesses[i]->NothingMore()) << i;
  }
  EXPECT_TRUE(right->ExpectControl(REMOTE_CMD_START, 10000ms));
  const auto answered = Clock::now() - failed;
  EXPECT_GE(answered, 900ms) << "answered before the back-off of the first failure";
  EXPECT_LT(answered, 2500ms);
  right->Send(Control(REMOTE_CMD_START));
  EXPECT_EQ(right->NextFrame(), std::make_pair(352, 288));
}

TEST_F(RemoteServerTest, StopsWhileTheStopMessageIsUpOpenNoSecondBox) {
  int depth = 0, deepest = 0;
  std::unique_ptr<ScriptedViewer> second;
  SetMessageBoxHook([&](const MessageBoxRequest& request) {
    m_messages.push_back(request.text);
    deepest = std::max(deepest, ++depth);
    // While the first stop's message is up, another viewer logs in, starts and stops.
    if (m_messages.size() == 1) {
      second = Served();
      second->Send(Control(REMOTE_CMD_STOP));
      EXPECT_TRUE(second->WaitClosed());
      EXPECT_FALSE(g_bRemoteStreaming);
      EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
    }
    --depth;
    return IDOK;
  });
  auto first = Served();
  first->Send(Control(REMOTE_CMD_STOP));
  EXPECT_TRUE(first->WaitClosed());
  EXPECT_TRUE(PumpUntil([&] { return second && second->Closed(); }));
  PumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(m_messages, std::vector<std::string>{MSG_REMOTE_STOPPED});

  // Once dismissed, the next stop shows its message again.
  auto third = Served();
  third->Send(Control(REMOTE_CMD_STOP));
  EXPECT_TRUE(PumpUntil([&] { return m_messages.size() == 2; }));
}

TEST_F(RemoteServerTest, AViewerThatStopsReadingIsDroppedWithinASecondASend) {
  auto viewer = std::make_unique<ScriptedViewer>(m_port, 4096);
  ASSERT_TRUE(viewer->ExpectControl(REMOTE_CMD_HELLO));
  viewer->Send(Login(kUser, kPassword, STREAM_CIF));
  ASSERT_TRUE(viewer->ExpectControl(REMOTE_CMD_START));
  // Small buffers on both ends, as on a congested link, so that they fill soon.
  ASSERT_TRUE(m_dlg.m_pServerSocket);
  const int sendBuffer = 4096;
  setsockopt(m_dlg.m_pServerSocket->m_hSocket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  viewer->Send(Control(REMOTE_CMD_START));
  // It acknowledges without reading, until the server gives up on it.
  std::chrono::steady_clock::duration longest{};
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (m_dlg.m_pServerSocket && std::chrono::steady_clock::now() < end) {
    viewer->Send(Control(REMOTE_CMD_ACK));
    const auto before = std::chrono::steady_clock::now();
    PumpWaitingMessages();
    longest = std::max(longest, std::chrono::steady_clock::now() - before);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(m_dlg.m_pServerSocket, nullptr);
  EXPECT_FALSE(g_bRemoteStreaming);
  // A frame's sends and pauses, a second for the send that stalls, and room for a
  // loaded machine; the ten seconds of the default time-out are well beyond.
  EXPECT_LT(longest, 4s);
}

TEST_F(RemoteServerTest, AViewerThatVanishesMidFrameLeavesTheServerServingTheNext) {
  auto gone = Served();
  ASSERT_TRUE(gone->WaitFrameStart());
  gone->Vanish();
  EXPECT_TRUE(PumpUntil([&] { return !g_bRemoteStreaming && m_dlg.m_pServerSocket == nullptr; }));

  auto next = Served(STREAM_QCIF);
  EXPECT_EQ(next->NextFrame(), std::make_pair(176, 144));
}

TEST_F(RemoteServerTest, DisconnectOnTheServerStopsTheViewerAndListensOn) {
  auto viewer = Served();
  m_dlg.StopRemote(TRUE);
  EXPECT_TRUE(viewer->ExpectControl(REMOTE_CMD_STOP));
  EXPECT_TRUE(viewer->WaitClosed());
  EXPECT_FALSE(g_bRemoteStreaming);
  EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);

  auto next = Served();
  EXPECT_EQ(next->NextFrame(), std::make_pair(352, 288));
}

TEST_F(RemoteServerTest, AResentAcknowledgementTakesNoFrameBeforeTheLastIsSent) {
  auto viewer = Served();
  // Acknowledgements beyond the one per frame do not let frames pile up: each frame
  // arrives whole and decodes.
  for (int i = 0; i < 3; ++i) viewer->Send(Control(REMOTE_CMD_ACK));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(viewer->NextFrame(), std::make_pair(352, 288));
}

// A camera that offers neither stream size.
class RemoteServerWideCameraTest : public RemoteServerTest {
 protected:
  const char* Cameras() const override {
    return "Wide Camera:formats=640x480,noise=0,speed=0,size=1,background=406080";
  }
};

TEST_F(RemoteServerWideCameraTest, ItsPictureIsScaledToEitherStreamSize) {
  for (const auto& [sizeCode, size] :
       {std::make_pair(STREAM_CIF, std::make_pair(352, 288)), std::make_pair(STREAM_QCIF, std::make_pair(176, 144))}) {
    SCOPED_TRACE(sizeCode);
    auto viewer = Served(sizeCode);
    EXPECT_EQ(m_dlg.m_pCaptureGraph->GetCaptureWidth(), 640);
    COLORREF centre = 0;
    EXPECT_EQ(viewer->NextFrame(10000ms, true, &centre), size);
    EXPECT_TRUE(Near(centre, kStillBackground, 16)) << std::hex << centre;
    viewer->Send(Control(REMOTE_CMD_STOP));
    EXPECT_TRUE(viewer->WaitClosed());
  }
}

// A server whose port another program holds.
class RemoteListenFailureTest : public MainWindowFixture {};

TEST_F(RemoteListenFailureTest, ATakenPortIsToldOnStandardErrorWithTheWayOut) {
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  ScopedEnv remotePort("QUORBEL_REMOTE_PORT", port.c_str());
  UseCameras(kStillCamera);

  testing::internal::CaptureStderr();
  CMonitorDlg dlg;
  const BOOL created = dlg.Create(IDD_MONITOR_DIALOG);
  PumpWaitingMessages();
  const std::string told = testing::internal::GetCapturedStderr();
  close(holder);
  ASSERT_TRUE(created);
  EXPECT_TRUE(dlg.m_bServerMode);
  EXPECT_NE(std::find(m_messages.begin(), m_messages.end(), MSG_LISTEN_FAIL), m_messages.end());
  EXPECT_NE(told.find("TCP port " + port + " "), std::string::npos) << told;
  EXPECT_NE(told.find("QUORBEL_REMOTE_PORT"), std::string::npos) << told;
  dlg.DestroyWindow();
}

}  // namespace
