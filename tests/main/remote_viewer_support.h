// The viewer role's test peers: a server played by the test over loopback, pictures
// coded as a server codes them, and a viewer-mode main window that logs in to it.
#pragma once

#include "main_window_support.h"
#include "server_window.h"

#include "../panels/panel_support.h"

#include <qlafx/window_testing.h>
#include <remote/colour_conversion.h>
#include <remote/picture_coding.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

// The centre of the viewer's picture area, in the main window.
constexpr int kViewCentreX = 17 + 426 / 2, kViewCentreY = 38 + 320 / 2;

// A pixel of the picture area, as drawn so far.
inline COLORREF ViewAreaPixel(CMonitorDlg& dlg, int x, int y) {
  return WindowPixel(*dlg.GetDlgItem(IDC_REMOTE_VIEW), x, y);
}

inline std::string Control(BYTE command) { return std::string{char(REMOTE_CONTROL), char(command)}; }

// A picture of one colour, as the server codes it: the frame's bytes with the reserved
// byte first.
inline std::vector<BYTE> CodedPicture(int w, int h, COLORREF colour) {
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

inline std::vector<std::string> Packets(const std::vector<BYTE>& frame) {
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

  // Everything that has come so far and not been handed out.
  std::string ReceiveWaiting() {
    Poll();
    return std::exchange(m_In, std::string());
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
    EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_IDLE);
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
    EXPECT_EQ(m_dlg.GetRemoteState(), REMOTE_CONNECTED);
    EXPECT_NE(m_dlg.m_nAckTimer, 0u);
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

  // A grey picture over the view, so that the next picture is seen to arrive.
  void PaintViewGrey() {
    std::vector<BYTE> grey(352 * 288 * 3, 0x80);
    BITMAPINFOHEADER header = *m_dlg.m_pViewBmi;
    header.biWidth = 352;
    header.biHeight = 288;
    DrawDibDraw(m_dlg.m_hDrawDib.get(), m_dlg.m_hViewDC, 0, 0, 426, 320, &header, grey.data(), 0, 0, 352, 288, 0);
  }

  CMonitorDlg m_dlg;
  std::function<int(const MessageBoxRequest&)> m_onMessage;
};
