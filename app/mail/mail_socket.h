// The SMTP client's thin layer over a blocking TCP socket. Every failure is
// reported by the result and the thread's last error (a Winsock code).
#pragma once

#include <qlwin/types.h>
#include <qlwin/winsock.h>

class CMailSocket {
 public:
  CMailSocket() = default;
  CMailSocket(const CMailSocket&) = delete;
  CMailSocket& operator=(const CMailSocket&) = delete;
  virtual ~CMailSocket();

  // A new IPv4 stream socket; a socket held before is closed first.
  BOOL Create();
  // Binds to the local address first when one is given. A host (or local address)
  // that is neither a dotted address nor a name that resolves fails with WSAEINVAL.
  BOOL Connect(LPCSTR host, int port, LPCSTR localAddress);
  // Sends all len bytes; FALSE when they could not all be sent. A peer that has gone
  // away gives an error, never a signal; one that takes nothing for the send time-out
  // gives WSAETIMEDOUT.
  BOOL Send(LPCSTR data, int len);
  // How long one send may wait for the peer to take data (0: for ever, the default).
  BOOL SetSendTimeout(DWORD timeoutMs);
  // One receive: the bytes read, 0 when the peer closed, SOCKET_ERROR on error.
  int Receive(LPSTR buffer, int size);
  // Closes the socket: the platform's result, or -1 when there was none.
  int Close();
  // FALSE when the wait itself failed; else TRUE with bReadable telling whether
  // data (or the peer's close) arrived within the time-out.
  BOOL WaitReadable(BOOL& bReadable, DWORD timeoutMs);
  // How long Connect waits for the server to take the connection before it fails with
  // WSAETIMEDOUT; 0 waits as long as the system does.
  void SetConnectTimeout(DWORD timeoutMs) { m_dwConnectTimeout = timeoutMs; }

 protected:
  SOCKET m_hSocket = INVALID_SOCKET;
  DWORD m_dwConnectTimeout = 0;
};
