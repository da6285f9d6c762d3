/*
 * Turns socket notifications into calls on the main window. The listening socket reports a waiting
 * connection. Each connection socket reads what arrived, cuts it into whole messages with its
 * reader and dispatches them by type. The server end handles login, start, stop and frame
 * acknowledgements. The client end rebuilds frames from packets, draws and acknowledges each one,
 * and answers the server's control letters. AwaitControl instead reads synchronously, with a
 * shrinking time-out, until one control message arrives.
 */
#include "remote_sockets.h"

#include "monitor_dlg.h"

void CListenSocket::OnAccept(int nErrorCode) {
  CSocket::OnAccept(nErrorCode);
  m_pDlg->OnAcceptClient();
}

BOOL CRemoteSocket::SetNoDelay() {
  const int on = 1;
  return SetSockOpt(TCP_NODELAY, &on, sizeof on, IPPROTO_TCP);
}

BOOL CRemoteSocket::SetUnacknowledgedLimit(std::chrono::milliseconds limit) {
  const unsigned int nMilliseconds = static_cast<unsigned int>(limit.count());
  return SetSockOpt(TCP_USER_TIMEOUT, &nMilliseconds, sizeof nMilliseconds, IPPROTO_TCP);
}

BOOL CRemoteSocket::SendBuffer(const void* pBuffer, int nLength) { return Send(pBuffer, nLength) == nLength; }

void CRemoteSocket::ReadMessages() {
  const int nRead = Receive(m_RecvBuf, sizeof m_RecvBuf);
  if (nRead > 0) TakeBytes(m_RecvBuf, nRead);
}

// m_nHandlers stays raised until the loop ends by any path, so IsInHandler is true during every
// OnMessage call.
void CRemoteSocket::TakeBytes(const BYTE* pData, int nLength) {
  struct HandlerScope {
    int& depth;
    explicit HandlerScope(int& d) : depth(++d) {}
    ~HandlerScope() { --depth; }
  } scope(m_nHandlers);
  m_Reader.Append(pData, nLength);
  const BYTE* pMessage = nullptr;
  int nMessage = 0;
  // A message may close the connection; what follows it is then left unread.
  while (m_hSocket != INVALID_SOCKET && m_Reader.NextMessage(pMessage, nMessage)) OnMessage(pMessage, nMessage);
}

// Each pass first drains messages already buffered, so a control that came with earlier bytes is
// found without a read. Only then does it receive, with the time-out cut to what is left, rounded
// up to whole milliseconds: 0.4 ms left still waits 1 ms instead of 0. The caller's time-out is
// restored on every exit.
BOOL CServerSocket::AwaitControl(BYTE nCommand, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  const UINT nTimeOut = GetTimeOut();
  BYTE buffer[4096];
  BOOL bCame = FALSE;
  while (!bCame) {
    const BYTE* pMessage = nullptr;
    int nLength = 0;
    while (!bCame && m_Reader.NextMessage(pMessage, nLength))
      bCame = nLength == REMOTE_CONTROL_SIZE && pMessage[0] == REMOTE_CONTROL && pMessage[1] == nCommand;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (bCame || left <= 0) break;
    SetTimeOut(static_cast<UINT>(left));
    const int nRead = Receive(buffer, sizeof buffer);
    // A result of zero or less, meaning the peer closed or the read failed, ends the wait.
    if (nRead <= 0) break;
    m_Reader.Append(buffer, nRead);
  }
  SetTimeOut(nTimeOut);
  return bCame;
}

void CServerSocket::OnReceive(int nErrorCode) {
  // Any arrival counts as hearing from the viewer, even one that completes no message.
  m_tLastHeard = Clock::now();
  ReadMessages();
  CSocket::OnReceive(nErrorCode);
}

void CServerSocket::OnClose(int nErrorCode) {
  CSocket::OnClose(nErrorCode);
  m_pDlg->OnViewerGone(this);
}

void CServerSocket::OnMessage(const BYTE* pMessage, int nLength) {
  if (pMessage[0] != REMOTE_CONTROL) return;
  switch (pMessage[1]) {
    case REMOTE_CMD_LOGIN: {
      REMOTE_LOGIN login;
      if (ParseLoginMessage(pMessage, nLength, login)) m_pDlg->OnLoginMessage(this, login);
      break;
    }
    case REMOTE_CMD_START: m_pDlg->OnRemoteStarted(this); break;
    case REMOTE_CMD_STOP: m_pDlg->OnViewerStop(this); break;
    case REMOTE_CMD_ACK: m_pDlg->OnFrameAck(this); break;
    default: break;
  }
}

void CClientSocket::OnReceive(int nErrorCode) {
  ReadMessages();
  CSocket::OnReceive(nErrorCode);
}

void CClientSocket::OnClose(int nErrorCode) {
  CSocket::OnClose(nErrorCode);
  m_pDlg->OnServerGone();
}

void CClientSocket::OnMessage(const BYTE* pMessage, int nLength) {
  // A frame packet is acknowledged only when it completes a frame, and only after that frame is
  // drawn.
  if (pMessage[0] == REMOTE_FRAME) {
    if (m_Frame.AddPacket(pMessage, nLength) == FramePacketResult::Complete) {
      m_pDlg->DecodeAndDraw(m_Frame.GetFrame(), m_Frame.GetFrameLength());
      m_pDlg->SendClientControl(REMOTE_CMD_ACK);
    }
    return;
  }
  switch (pMessage[1]) {
    case REMOTE_CMD_HELLO: m_pDlg->SendClientControl(REMOTE_CMD_LOGIN); break;
    case REMOTE_CMD_START: m_pDlg->OnLoginAccepted(); break;
    case REMOTE_CMD_REJECT: m_pDlg->OnLoginRejected(); break;
    case REMOTE_CMD_STOP:
      m_pDlg->StopRemote(FALSE);
      m_pDlg->ShowRemoteMessage(MSG_REMOTE_STOPPED);
      break;
    default: break;
  }
}
