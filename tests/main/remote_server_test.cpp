// The server role against a viewer played by the test over loopback: the greeting, the
// login in its forms (split, malformed, non-ASCII, wrong, while a clip records), frames
// only to the connection that logged in and started, the stop from either side, a second
// connection while a viewer is served, and a viewer that vanishes in the middle of a frame.
#include "main_window_support.h"

#include <remote/frame_assembler.h>
#include <remote/picture_coding.h>
#include <remote/remote_message_reader.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;

constexpr char kUser[] = "guard";
constexpr char kPassword[] = "s3cret";

std::string Control(BYTE command) { return std::string{char(REMOTE_CONTROL), char(command)}; }

std::string Login(const std::string& user, const std::string& password, int sizeCode) {
  return Control(REMOTE_CMD_LOGIN) + char(user.size()) + user + char(password.size()) + password + char(sizeCode);
}

// A viewer played by the test: a plain non-blocking loopback connection, read while the
// main window's loop runs.
class ScriptedViewer {
 public:
  explicit ScriptedViewer(UINT port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

  // Waits for the next message and tells whether it is this control message.
  bool ExpectControl(BYTE command, std::chrono::milliseconds limit = 10000ms) {
    const BYTE* message = nullptr;
    int length = 0;
    if (!NextMessage(message, length, limit)) return false;
    return length == REMOTE_CONTROL_SIZE && message[0] == REMOTE_CONTROL && message[1] == command;
  }

  // Waits for the next whole frame, acknowledges it and returns the size it decodes to
  // ({0, 0} when it does not decode); {-1, -1} when none came in time.
  std::pair<int, int> NextFrame(std::chrono::milliseconds limit = 10000ms) {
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
      Send(Control(REMOTE_CMD_ACK));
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

// A server-mode main window with a camera and the credentials, listening on a free port.
class RemoteServerTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    UseCameras(kStillCamera);
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    PumpWaitingMessages();
    ASSERT_TRUE(m_dlg.m_pListenSocket);
    CString address;
    ASSERT_TRUE(m_dlg.m_pListenSocket->GetSockName(address, m_port));
    m_dlg.m_strRemoteUsername = kUser;
    m_dlg.m_strRemotePassword = kPassword;
  }
  void TearDown() override {
    m_dlg.DestroyWindow();
    MainWindowFixture::TearDown();
  }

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

  CMonitorDlg m_dlg;
  UINT m_port = 0;
};

enum class Answer { Start, RejectAndClose, Nothing };

struct LoginCase {
  const char* name;
  const char* serverUser;
  const char* serverPassword;
  std::vector<std::string> reads;  // the login as the server's reads see it
  bool recording;
  Answer answer;
  std::pair<int, int> frameSize;  // of the frames that follow a start
};

const LoginCase kLoginCases[] = {
    {"CIF", kUser, kPassword, {Login(kUser, kPassword, STREAM_CIF)}, false, Answer::Start, {352, 288}},
    {"QCIF", kUser, kPassword, {Login(kUser, kPassword, STREAM_QCIF)}, false, Answer::Start, {176, 144}},
    {"split over three reads",
     kUser,
     kPassword,
     {Login(kUser, kPassword, STREAM_QCIF).substr(0, 2), Login(kUser, kPassword, STREAM_QCIF).substr(2, 5),
      Login(kUser, kPassword, STREAM_QCIF).substr(7)},
     false,
     Answer::Start,
     {176, 144}},
    {"after a malformed message",
     kUser,
     kPassword,
     {"\x0C\x01\x02", Login(kUser, kPassword, STREAM_CIF)},
     false,
     Answer::Start,
     {352, 288}},
    {"non-ASCII user name",
     "J\xC3\xB6rg",
     kPassword,
     {Login("J\xC3\xB6rg", kPassword, STREAM_QCIF)},
     false,
     Answer::Start,
     {176, 144}},
    {"wrong password", kUser, kPassword, {Login(kUser, "s3creT", STREAM_CIF)}, false, Answer::RejectAndClose, {}},
    {"user name in other letter case",
     kUser,
     kPassword,
     {Login("Guard", kPassword, STREAM_CIF)},
     false,
     Answer::RejectAndClose,
     {}},
    {"no password configured", kUser, "", {Login(kUser, "", STREAM_CIF)}, false, Answer::RejectAndClose, {}},
    {"non-ASCII name in other bytes",
     "J\xC3\xB6rg",
     kPassword,
     {Login("J\xC3\x96rg", kPassword, STREAM_CIF)},
     false,
     Answer::RejectAndClose,
     {}},
    {"while a clip records", kUser, kPassword, {Login(kUser, kPassword, STREAM_CIF)}, true, Answer::RejectAndClose, {}},
    {"unknown size code", kUser, kPassword, {Login(kUser, kPassword, 2)}, false, Answer::Nothing, {}},
};

TEST_F(RemoteServerTest, LoginsInEveryForm) {
  for (const LoginCase& c : kLoginCases) {
    SCOPED_TRACE(c.name);
    m_dlg.m_strRemoteUsername = c.serverUser;
    m_dlg.m_strRemotePassword = c.serverPassword;
    m_dlg.m_bRecording = c.recording;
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
        EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_CONNECTED);
        viewer->Send(Control(REMOTE_CMD_STOP));
        EXPECT_TRUE(viewer->WaitClosed());
        EXPECT_EQ(m_messages.back(), MSG_REMOTE_STOPPED);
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
  m_dlg.m_bRecording = FALSE;
}

TEST_F(RemoteServerTest, AConnectionThatDidNotLogInGetsNoFrames) {
  auto viewer = Greeted();
  viewer->Send(Control(REMOTE_CMD_START));
  viewer->Send(Control(REMOTE_CMD_ACK));
  EXPECT_TRUE(viewer->QuietFor(1500ms));
  EXPECT_FALSE(g_bRemoteStreaming);
}

TEST_F(RemoteServerTest, ASecondConnectionNeitherTakesNorStopsTheServedStream) {
  auto served = Served();

  auto second = Greeted();
  second->Send(Login(kUser, kPassword, STREAM_QCIF));
  EXPECT_TRUE(second->ExpectControl(REMOTE_CMD_REJECT));
  EXPECT_TRUE(second->WaitClosed());

  auto third = Greeted();
  third->Send(Control(REMOTE_CMD_START));
  third->Send(Control(REMOTE_CMD_ACK));
  third->Send(Control(REMOTE_CMD_STOP));
  EXPECT_TRUE(third->WaitClosed());

  // The served viewer goes on at its own size, and the others had no frame.
  EXPECT_EQ(served->NextFrame(), std::make_pair(352, 288));
  EXPECT_EQ(served->NextFrame(), std::make_pair(352, 288));
  EXPECT_EQ(g_StreamSize.GetWidth(), 352);
  EXPECT_EQ(second->Frames() + third->Frames(), 0);
  EXPECT_TRUE(std::find(m_messages.begin(), m_messages.end(), MSG_REMOTE_STOPPED) == m_messages.end());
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
  EXPECT_EQ(m_dlg.m_nRemoteState, REMOTE_IDLE);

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

}  // namespace
