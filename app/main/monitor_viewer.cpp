// Remote monitoring, the viewer role: connecting, the login, the acknowledgements and
// drawing the server's picture.
#include "monitor_dlg.h"

#include <qlafx/message_box.h>
#include <remote/picture_coding.h>

#include <chrono>
#include <vector>

namespace {

// The viewer gives up a connection attempt after this long.
constexpr UINT kConnectTimeOut = 5000;
// A server answers the login this soon after the connection is made, as it demands the
// login itself within this time; later, the connection counts as failed.
constexpr auto kLoginAnswerLimit = std::chrono::seconds(10);
constexpr UINT kLoginWatchPeriod = 500;
// A server that has sent no frame for this long, though asked again every 3 s, is gone:
// the same limit the server keeps for a silent viewer.
constexpr auto kServerSilenceLimit = std::chrono::seconds(15);
// Six ticks of 500 ms without a decoded frame ask for the next frame again.
constexpr int kAckResendTicks = 5;
constexpr UINT kAckTimerPeriod = 500;

// The picture area, whose own context m_hViewDC is.
constexpr int kViewWidth = 426, kViewHeight = 320;
// The decoded picture: enough for CIF.
constexpr int kViewBufferSize = 327680;

}  // namespace

BOOL CMonitorDlg::ConnectToServer() {
  // The panel offers Connect only while idle. A click that comes while a connect or its
  // question is under way (the question's loop takes the panel's commands) is refused:
  // no connect runs inside another.
  if (m_nRemoteState != REMOTE_IDLE) return FALSE;
  TakeConnectPanelValues();
  return OpenConnection();
}

BOOL CMonitorDlg::OpenConnection() {
  ReleaseClosedSockets();
  // The earlier connection, if any, is replaced, and its login's time-out with it.
  KillTimer(IDT_REMOTE_LOGIN);
  if (m_pClientSocket) RetireSocket(std::move(m_pClientSocket));
  m_nRemoteState = REMOTE_CONNECTING;
  UpdateConnectPanel();
  m_pClientSocket = std::make_unique<CClientSocket>(this);
  if (!m_pClientSocket->Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
    m_pClientSocket.reset();
    SetViewerIdle();
    MessageBox(MSG_SOCKET_FAIL, nullptr, MB_OK);
    return FALSE;
  }
  m_pClientSocket->SetTimeOut(kConnectTimeOut);
  while (!m_pClientSocket->Connect(m_strRemoteServer, GetRemotePort())) {
    if (MessageBox(MSG_CONNECT_RETRY, nullptr, MB_YESNO) != IDYES) {
      RetireSocket(std::move(m_pClientSocket));
      SetViewerIdle();
      return FALSE;
    }
  }
  // Each acknowledgement and the stop go out at once, never merged with what follows.
  m_pClientSocket->SetNoDelay();
  // The state stays idle until the server accepts the login, which must come in time.
  m_pClientSocket->m_tConnected = std::chrono::steady_clock::now();
  SetViewerIdle();
  SetTimer(IDT_REMOTE_LOGIN, kLoginWatchPeriod, nullptr);
  return TRUE;
}

void CMonitorDlg::SetViewerIdle() {
  m_nRemoteState = REMOTE_IDLE;
  UpdateConnectPanel();
}

void CMonitorDlg::OnLoginTimer() {
  const bool bWaiting = m_pClientSocket && !m_pClientSocket->m_bLoginAnswered;
  if (bWaiting && std::chrono::steady_clock::now() - m_pClientSocket->m_tConnected < kLoginAnswerLimit) return;
  KillTimer(IDT_REMOTE_LOGIN);
  if (bWaiting) OnConnectFailed();
}

void CMonitorDlg::OnConnectFailed() {
  CloseRemoteSocket();
  // The question is part of the connect: until it is answered the panel's Connect is off.
  m_nRemoteState = REMOTE_CONNECTING;
  UpdateConnectPanel();
  ShowRemoteMessage(MSG_CONNECT_RETRY);
}

void CMonitorDlg::SendClientControl(int nCommand) {
  if (!m_pClientSocket) {
    MessageBox(MSG_NOT_CONNECTED, nullptr, MB_OK);
    return;
  }
  BYTE message[REMOTE_LOGIN_MAX_SIZE];
  BOOL bSent = TRUE;
  switch (nCommand) {
    case REMOTE_CMD_LOGIN: {
      REMOTE_LOGIN login;
      login.strUser = m_strRemoteUsername;
      login.strPassword = m_strRemotePassword;
      login.nSizeCode = g_StreamSize.GetSizeCode();
      const int nLength = BuildLoginMessage(login, message);
      if (nLength == 0) {
        // No login goes out, and the server would wait for one: the connection is let go.
        CloseRemoteSocket();
        MessageBox(MSG_LOGIN_TOO_LONG, nullptr, MB_OK);
        return;
      }
      bSent = m_pClientSocket->SendBuffer(message, nLength);
      break;
    }
    case REMOTE_CMD_START:
    case REMOTE_CMD_ACK:
      bSent = m_pClientSocket->SendBuffer(message, BuildControlMessage(static_cast<BYTE>(nCommand), message));
      break;
    case REMOTE_CMD_STOP:
      // The connection ends after the stop whether or not it goes.
      m_pClientSocket->SendBuffer(message, BuildControlMessage(static_cast<BYTE>(nCommand), message));
      break;
    default: break;
  }
  // A connection that cannot take a message is broken: the server is gone.
  if (!bSent) OnServerGone();
}

void CMonitorDlg::OnServerGone() {
  if (!m_pClientSocket) return;
  // Before the login is accepted nothing has started: a login not answered is a connect
  // that failed, and a rejection has its own message.
  if (m_nRemoteState != REMOTE_CONNECTED && !m_pClientSocket->m_bStartPending) {
    if (m_pClientSocket->m_bLoginAnswered) {
      CloseRemoteSocket();
    } else {
      OnConnectFailed();
    }
    return;
  }
  StopRemote(FALSE);
  ShowRemoteMessage(MSG_REMOTE_STOPPED);
}

void CMonitorDlg::OnServerAccepted() {
  m_nRemoteState = REMOTE_CONNECTED;
  UpdateConnectPanel();
  SendClientControl(REMOTE_CMD_START);
  // The start may have found the connection gone, and the viewing stopped.
  if (!m_pClientSocket) return;
  m_nAckTicks = 0;
  m_tLastFrame = std::chrono::steady_clock::now();
  m_nAckTimer = SetTimer(IDT_REMOTE_ACK, kAckTimerPeriod, nullptr);
}

void CMonitorDlg::OnRemoteAckTimer() {
  // Without a close or a reset (the network gone) only the silence tells that the server
  // is gone: the viewing ends as for a closed connection.
  if (std::chrono::steady_clock::now() - m_tLastFrame > kServerSilenceLimit) {
    OnServerGone();
    return;
  }
  if (++m_nAckTicks > kAckResendTicks) {
    SendClientControl(REMOTE_CMD_ACK);
    m_nAckTicks = 0;
  }
}

void CMonitorDlg::DecodeAndDraw(const BYTE* pFrame, int nLength) {
  m_nAckTicks = 0;
  m_tLastFrame = std::chrono::steady_clock::now();
  std::vector<BYTE> picture(kViewBufferSize);
  int nWidth = 0, nHeight = 0;
  if (!VideoDecodeFrame(pFrame, nLength, picture.data(), kViewBufferSize, &nWidth, &nHeight) || !m_hDrawDib) return;
  // Drawn at the size the picture has, whatever size was asked for.
  BITMAPINFOHEADER header = *m_pViewBmi;
  header.biWidth = nWidth;
  header.biHeight = nHeight;
  DrawDibDraw(m_hDrawDib.get(), m_hViewDC, 0, 0, kViewWidth, kViewHeight, &header, picture.data(), 0, 0, nWidth,
              nHeight, DDF_SAME_DRAW);
}
