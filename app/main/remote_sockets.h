// The sockets of remote monitoring. The main window creates, owns and deletes them; each
// hands what arrives to the main window's remote methods on the user-interface thread.
//
//   CListenSocket  the server's listening socket: a connection is waiting
//   CServerSocket  the server's end of one viewer's connection: logins and commands
//   CClientSocket  the viewer's end: commands, and frames put together from packets
//
// Messages are cut from the bytes by CRemoteMessageReader, so a read that splits or
// merges messages changes nothing. A connection socket that its own handler closes is
// deleted only after that handler has returned (IsInHandler). Handlers never open a
// message box: the main window shows them once the handler has returned, so no handler
// runs inside another.
#pragma once

#include <qlafx/csocket.h>
#include <remote/frame_assembler.h>
#include <remote/remote_message_reader.h>

#include <chrono>
#include <optional>

class CMonitorDlg;

class CListenSocket : public CSocket {
 public:
  explicit CListenSocket(CMonitorDlg* pDlg) : m_pDlg(pDlg) {}

 protected:
  void OnAccept(int nErrorCode) override;

 private:
  CMonitorDlg* const m_pDlg;
};

// What both ends of a connection share.
class CRemoteSocket : public CSocket {
 public:
  // Small messages go out at once rather than merged with the next one.
  BOOL SetNoDelay();
  // Bytes sent that the peer's system has not acknowledged for this long end the
  // connection, as a break that OnClose tells: the peer, or the path to it, is gone.
  BOOL SetUnacknowledgedLimit(std::chrono::milliseconds limit);
  // Sends the bytes with one blocking send; FALSE when they did not all go within the
  // socket's time-out.
  BOOL SendBuffer(const void* pBuffer, int nLength);
  bool IsInHandler() const { return m_nHandlers > 0; }

 protected:
  // Reads once and hands every whole message to OnMessage, until the socket is closed.
  void ReadMessages();
  // Hands every whole message that the bytes complete to OnMessage, as ReadMessages does
  // with the bytes of its read.
  void TakeBytes(const BYTE* pData, int nLength);
  virtual void OnMessage(const BYTE* pMessage, int nLength) = 0;

  CRemoteMessageReader m_Reader;

 private:
  int m_nHandlers = 0;
  BYTE m_RecvBuf[REMOTE_BUFFER_SIZE];
};

class CServerSocket : public CRemoteSocket {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CServerSocket(CMonitorDlg* pDlg) : m_pDlg(pDlg) {}

  // Reads until the control message with this letter arrives, the peer closes or the
  // time runs out; whatever else arrives meanwhile is dropped. TRUE when it came.
  BOOL AwaitControl(BYTE nCommand, Clock::duration limit);

  // The login of this connection was accepted.
  BOOL m_bLoggedIn = FALSE;
  // The viewer has sent its start since its login was accepted.
  BOOL m_bStarted = FALSE;
  CString m_strPeerAddress;
  Clock::time_point m_tAccepted = Clock::now();
  Clock::time_point m_tLastHeard = Clock::now();
  // A login that waits for its address's back-off to pass, and when it is answered.
  std::optional<REMOTE_LOGIN> m_HeldLogin;
  Clock::time_point m_tLoginDue;

 protected:
  void OnReceive(int nErrorCode) override;
  void OnClose(int nErrorCode) override;
  void OnMessage(const BYTE* pMessage, int nLength) override;

 private:
  CMonitorDlg* const m_pDlg;
};

class CClientSocket : public CRemoteSocket {
 public:
  explicit CClientSocket(CMonitorDlg* pDlg) : m_pDlg(pDlg) {}

 protected:
  void OnReceive(int nErrorCode) override;
  void OnClose(int nErrorCode) override;
  void OnMessage(const BYTE* pMessage, int nLength) override;

 private:
  CMonitorDlg* const m_pDlg;
  CFrameAssembler m_Frame;
};
