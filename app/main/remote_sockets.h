// The sockets of remote monitoring. The main window creates, owns and deletes them; each
// hands what arrives to the main window's remote methods on the user-interface thread.
//
//   CListenSocket  the server's listening socket: a connection is waiting
//   CServerSocket  the server's end of one viewer's connection: logins and commands
//   CClientSocket  the viewer's end: commands, and frames put together from packets
//
// Messages are cut from the bytes by CRemoteMessageReader, so a read that splits or
// merges messages changes nothing. A connection socket that its own handler closes is
// deleted only after that handler has returned (IsInHandler).
#pragma once

#include <qlafx/csocket.h>
#include <remote/frame_assembler.h>
#include <remote/remote_message_reader.h>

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
  // Sends the bytes with one blocking send; FALSE when they did not all go.
  BOOL SendBuffer(const void* pBuffer, int nLength);
  bool IsInHandler() const { return m_nHandlers > 0; }

 protected:
  // Reads once and hands every whole message to OnMessage, until the socket is closed.
  void ReadMessages();
  virtual void OnMessage(const BYTE* pMessage, int nLength) = 0;

 private:
  int m_nHandlers = 0;
  CRemoteMessageReader m_Reader;
  BYTE m_RecvBuf[REMOTE_BUFFER_SIZE];
};

class CServerSocket : public CRemoteSocket {
 public:
  explicit CServerSocket(CMonitorDlg* pDlg) : m_pDlg(pDlg) {}

  // The login of this connection was accepted.
  BOOL m_bLoggedIn = FALSE;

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
  void OnMessage(const BYTE* pMessage, int nLength) override;

 private:
  CMonitorDlg* const m_pDlg;
  CFrameAssembler m_Frame;
};
