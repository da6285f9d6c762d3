// Remote monitoring, the viewer role: connecting, the login, the acknowledgements and
// drawing the server's picture.
#include "monitor_dlg.h"

#include <qlafx/message_box.h>
#include <remote/picture_coding.h>

#include <vector>

namespace {

// The viewer gives up a connection attempt after this long.
constexpr UINT kConnectTimeOut = 5000;
// Six ticks of 500 ms without a decoded frame ask for the next frame again.
constexpr int kAckResendTicks = 5;
constexpr UINT kAckTimerPeriod = 500;

// The picture area, whose own context m_hViewDC is.
constexpr int kViewWidth = 426, kViewHeight = 320;
// The decoded picture: enough for CIF.
constexpr int kViewBufferSize = 327680;

}  // namespace

BOOL CMonitorDlg::ConnectToServer() {
  TakeConnectPanelValues();
  ReleaseClosedSockets();
  // The earlier connection, if any, is replaced.
  if (m_pClientSocket) RetireSocket(std::move(m_pClientSocket));
  m_pClientSocket = std::make_unique<CClientSocket>(this);
  if (!m_pClientSocket->Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
    m_pClientSocket.reset();
    MessageBox(MSG_SOCKET_FAIL, nullptr, MB_OK);
    return FALSE;
  }
  m_pClientSocket->SetTimeOut(kConnectTimeOut);
  while (!m_pClientSocket->Connect(m_strRemoteServer, GetRemotePort())) {
    if (MessageBox(MSG_CONNECT_RETRY, nullptr, MB_YESNO) != IDYES) {
      RetireSocket(std::move(m_pClientSocket));
      return FALSE;
    }
  }
  // Each acknowledgement and the stop go out at once, never merged with what follows.
  m_pClientSocket->SetNoDelay();
  return TRUE;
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
  // Before the login is accepted nothing has started, and a rejection has its own message.
  if (m_nRemoteState != REMOTE_CONNECTED && !m_pClientSocket->m_bStartPending) {
    CloseRemoteSocket();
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
  m_nAckTimer = SetTimer(IDT_REMOTE_ACK, kAckTimerPeriod, nullptr);
}

void CMonitorDlg::OnRemoteAckTimer() {
  if (++m_nAckTicks > kAckResendTicks) {
    SendClientControl(REMOTE_CMD_ACK);
    m_nAckTicks = 0;
  }
}

void CMonitorDlg::DecodeAndDraw(const BYTE* pFrame, int nLength) {
  m_nAckTicks = 0;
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
