// Remote monitoring, the viewer role: connecting, the login, the acknowledgements and
// drawing the server's picture.
#include "monitor_dlg.h"
#include "preview_wnd.h"

#include <qlafx/message_box.h>
#include <remote/picture_coding.h>

#include <chrono>
#include <vector>

namespace {

// The viewer gives up a connection attempt after this long.
constexpr UINT kConnectTimeOut = 5000;
constexpr UINT kLoginWatchPeriod = 500;
// The protocol has no message that tells a server is alive, and a server that records a
// clip sends no frame for as long as the clip lasts. But while no frame comes the viewer
// resends its acknowledgement every 3 s, and a live server's system acknowledges those
// bytes: what stays unacknowledged this long went to a peer, or down a path, that is
// gone.
constexpr auto kDeadLinkLimit = std::chrono::seconds(14);
// Six ticks of 500 ms without a decoded frame ask for the next frame again.
constexpr int kAckResendTicks = 5;
constexpr UINT kAckTimerPeriod = 500;

// The picture area, whose own context m_hViewDC is.
constexpr int kViewWidth = 426, kViewHeight = 320;
// The decoded picture: enough for CIF.
constexpr int kViewBufferSize = 327680;

}  // namespace

void CMonitorDlg::SetViewerState(ViewerState state) {
  m_ViewerState = state;
  if (state == ViewerState::AwaitingLogin) {
    m_tLoginDue = std::chrono::steady_clock::now() + REMOTE_LOGIN_ANSWER_LIMIT;
    SetTimer(IDT_REMOTE_LOGIN, kLoginWatchPeriod, nullptr);
  } else {
    KillTimer(IDT_REMOTE_LOGIN);
  }
  if (state == ViewerState::Viewing) {
    m_nAckTicks = 0;
    m_nAckTimer = SetTimer(IDT_REMOTE_ACK, kAckTimerPeriod, nullptr);
  } else if (m_nAckTimer) {
    KillTimer(IDT_REMOTE_ACK);
    m_nAckTimer = 0;
  }
  UpdateConnectPanel();
}

int CMonitorDlg::GetRemoteState() const {
  if (m_bServerMode) return m_nRemoteState;
  switch (m_ViewerState) {
    case ViewerState::Idle: return REMOTE_IDLE;
    case ViewerState::Viewing: return REMOTE_CONNECTED;
    default: return REMOTE_CONNECTING;
  }
}

BOOL CMonitorDlg::ConnectToServer() {
  // The panel offers Connect only while idle. A click that comes while a connect or one
  // of its boxes is under way (a box's loop takes the panel's commands) is refused: no
  // connect runs inside another. So is one while a box of remote monitoring is up or due,
  // such as the stop's: the connect's own boxes would open on top of it.
  if (m_ViewerState != ViewerState::Idle || !m_RemoteBoxes.empty()) return FALSE;
  TakeConnectPanelValues();
  return OpenConnection();
}

BOOL CMonitorDlg::OpenConnection() {
  ReleaseClosedSockets();
  // The earlier connection, if any, is replaced.
  if (m_pClientSocket) RetireSocket(std::move(m_pClientSocket));
  SetViewerState(ViewerState::Connecting);
  m_pClientSocket = std::make_unique<CClientSocket>(this);
  if (!m_pClientSocket->Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
    m_pClientSocket.reset();
    SetViewerState(ViewerState::Idle);
    MessageBox(MSG_SOCKET_FAIL, nullptr, MB_OK);
    return FALSE;
  }
  m_pClientSocket->SetTimeOut(kConnectTimeOut);
  while (!m_pClientSocket->Connect(m_strRemoteServer, GetRemotePort())) {
    if (MessageBox(MSG_CONNECT_RETRY, nullptr, MB_YESNO) != IDYES) {
      RetireSocket(std::move(m_pClientSocket));
      SetViewerState(ViewerState::Idle);
      return FALSE;
    }
  }
  // Each acknowledgement and the stop go out at once, never merged with what follows.
  m_pClientSocket->SetNoDelay();
  m_pClientSocket->SetUnacknowledgedLimit(kDeadLinkLimit);
  SetViewerState(ViewerState::AwaitingLogin);
  return TRUE;
}

void CMonitorDlg::OnLoginTimer() {
  if (m_ViewerState != ViewerState::AwaitingLogin) {
    KillTimer(IDT_REMOTE_LOGIN);
  } else if (std::chrono::steady_clock::now() >= m_tLoginDue) {
    OnConnectFailed();
  }
}

void CMonitorDlg::OnConnectFailed() {
  CloseRemoteSocket();
  // The question is part of the connect: until it is answered the panel's Connect is off.
  SetViewerState(ViewerState::Connecting);
  AskRemoteBox(RemoteBox::Retry, MSG_CONNECT_RETRY);
}

void CMonitorDlg::OnRetryAnswered(BOOL bAgain) {
  if (bAgain) {
    OpenConnection();
  } else {
    SetViewerState(ViewerState::Idle);
  }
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
        SetViewerState(ViewerState::Idle);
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

void CMonitorDlg::OnLoginAccepted() {
  // A start that no login waits for is not expected, and ignored.
  if (m_ViewerState != ViewerState::AwaitingLogin) return;
  SetViewerState(ViewerState::AwaitingStart);
  AskRemoteBox(RemoteBox::Start, MSG_REMOTE_START);
}

void CMonitorDlg::OnLoginRejected() {
  // The connection stays until the server closes it or a new connect replaces it.
  if (m_ViewerState == ViewerState::AwaitingLogin) SetViewerState(ViewerState::Idle);
  ShowRemoteMessage(MSG_REMOTE_REJECTED);
}

void CMonitorDlg::OnStartAnswered() {
  if (m_ViewerState != ViewerState::AwaitingStart) return;
  // The session ended while the box was up: its stop's box comes next.
  if (!m_pClientSocket) {
    SetViewerState(ViewerState::Idle);
    return;
  }
  OnServerAccepted();
}

void CMonitorDlg::OnServerGone() {
  if (!m_pClientSocket) return;
  switch (m_ViewerState) {
    case ViewerState::Idle:
      // A rejected connection, closed by the server: nothing had started.
      CloseRemoteSocket();
      break;
    case ViewerState::Connecting:
    case ViewerState::AwaitingLogin: OnConnectFailed(); break;
    case ViewerState::AwaitingStart:
    case ViewerState::Viewing:
      StopRemote(FALSE);
      ShowRemoteMessage(MSG_REMOTE_STOPPED);
      break;
  }
}

void CMonitorDlg::OnServerAccepted() {
  SetViewerState(ViewerState::Viewing);
  SendClientControl(REMOTE_CMD_START);
}

void CMonitorDlg::OnRemoteAckTimer() {
  if (++m_nAckTicks > kAckResendTicks) {
    SendClientControl(REMOTE_CMD_ACK);
    m_nAckTicks = 0;
  }
}

void CMonitorDlg::DecodeAndDraw(const BYTE* pFrame, int nLength) {
  m_nAckTicks = 0;
  m_DecodeBuffer.resize(kViewBufferSize);
  int nWidth = 0, nHeight = 0;
  if (!VideoDecodeFrame(pFrame, nLength, m_DecodeBuffer.data(), kViewBufferSize, &nWidth, &nHeight) || !m_hDrawDib)
    return;
  m_ViewPicture.swap(m_DecodeBuffer);
  m_nViewWidth = nWidth;
  m_nViewHeight = nHeight;
  // Drawn at the size the picture has, whatever size was asked for.
  BITMAPINFOHEADER header = *m_pViewBmi;
  header.biWidth = nWidth;
  header.biHeight = nHeight;
  DrawDibDraw(m_hDrawDib.get(), m_hViewDC, 0, 0, kViewWidth, kViewHeight, &header, m_ViewPicture.data(), 0, 0, nWidth,
              nHeight, DDF_SAME_DRAW);
  if (m_pFullView) {
    HDC hdc = ::GetDC(m_pFullView->m_hWnd);
    DrawFullView(hdc);
    ::ReleaseDC(m_pFullView->m_hWnd, hdc);
  }
}

void CMonitorDlg::ToggleViewerFullScreen() {
  if (m_pFullView) {
    m_pFullView->DestroyWindow();
    m_pFullView.reset();
    return;
  }
  if (!m_hWnd) return;
  // Kept before it is shown, so that its first paint draws the picture.
  m_pFullView = std::make_unique<CPreviewWnd>();
  CPreviewWnd& view = *m_pFullView;
  if (!view.Create(IDD_PREVIEW, this)) {
    m_pFullView.reset();
    return;
  }
  // Its right double-click opens the tool bar, whose zoom-out button ends it, as the
  // server's full screen does.
  view.m_bFullScreen = 1;
  view.m_nOffsetX = 0;
  view.m_nOffsetY = 0;
  view.m_nWidth = ::GetSystemMetrics(SM_CXSCREEN);
  view.m_nHeight = ::GetSystemMetrics(SM_CYSCREEN);
  view.SetRepaintHandler([this](HWND, HDC hdc) { DrawFullView(hdc); });
  view.MoveWindow(0, 0, view.m_nWidth, view.m_nHeight);
  view.ShowWindow(SW_SHOW);
}

void CMonitorDlg::DrawFullView(HDC hdc) {
  if (!m_pFullView) return;
  const RECT all{0, 0, m_pFullView->m_nWidth, m_pFullView->m_nHeight};
  if (m_nViewWidth == 0 || !m_hDrawDib) {
    ::FillRect(hdc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    return;
  }
  BITMAPINFOHEADER header = *m_pViewBmi;
  header.biWidth = m_nViewWidth;
  header.biHeight = m_nViewHeight;
  DrawDibDraw(m_hDrawDib.get(), hdc, 0, 0, all.right, all.bottom, &header, m_ViewPicture.data(), 0, 0, m_nViewWidth,
              m_nViewHeight, DDF_SAME_DRAW);
}
