#include "remote_sockets.h"

#include "monitor_dlg.h"

#include <qlafx/message_box.h>

void CListenSocket::OnAccept(int nErrorCode) {
  CSocket::OnAccept(nErrorCode);
  m_pDlg->OnAcceptClient();
}

BOOL CRemoteSocket::SendBuffer(const void* pBuffer, int nLength) { return Send(pBuffer, nLength) == nLength; }

void CRemoteSocket::ReadMessages() {
  struct HandlerScope {
    int& depth;
    explicit HandlerScope(int& d) : depth(++d) {}
    ~HandlerScope() { --depth; }
  } scope(m_nHandlers);
  const int nRead = Receive(m_RecvBuf, sizeof m_RecvBuf);
  if (nRead <= 0) return;
  m_Reader.Append(m_RecvBuf, nRead);
  const BYTE* pMessage = nullptr;
  int nLength = 0;
  // A message may close the connection; what follows it is then left unread.
  while (m_hSocket != INVALID_SOCKET && m_Reader.NextMessage(pMessage, nLength)) OnMessage(pMessage, nLength);
}

void CServerSocket::OnReceive(int nErrorCode) {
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
      if (ParseLoginMessage(pMessage, nLength, login)) m_pDlg->CheckRemoteLogin(this, login);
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

void CClientSocket::OnMessage(const BYTE* pMessage, int nLength) {
  if (pMessage[0] == REMOTE_FRAME) {
    if (m_Frame.AddPacket(pMessage, nLength) == FramePacketResult::Complete) {
      m_pDlg->DecodeAndDraw(m_Frame.GetFrame(), m_Frame.GetFrameLength());
      m_pDlg->SendClientControl(REMOTE_CMD_ACK);
    }
    return;
  }
  switch (pMessage[1]) {
    case REMOTE_CMD_HELLO: m_pDlg->SendClientControl(REMOTE_CMD_LOGIN); break;
    case REMOTE_CMD_START:
      AfxMessageBox(MSG_REMOTE_START);
      // A stop may have come while the message was up; then there is nothing to start.
      if (m_pDlg->m_pClientSocket.get() == this && m_hSocket != INVALID_SOCKET) m_pDlg->OnServerAccepted();
      break;
    case REMOTE_CMD_REJECT: AfxMessageBox(MSG_REMOTE_REJECTED); break;
    case REMOTE_CMD_STOP:
      m_pDlg->StopRemote(FALSE);
      AfxMessageBox(MSG_REMOTE_STOPPED);
      break;
    default: break;
  }
}
