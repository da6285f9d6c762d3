// The SMTP client's thin layer over a blocking TCP socket. Every failure is
// reported by the result and the thread's last error (a Winsock code).
//
// One thread works the socket; Abort is the one call another thread may make.
#pragma once

#include <qlwin/types.h>
#include <qlwin/winsock.h>

#include <atomic>
#include <mutex>

class CMailSocket {
 public:
  CMailSocket() = default;
  CMailSocket(const CMailSocket&) = delete;
  CMailSocket& operator=(const CMailSocket&) = delete;
  virtual ~CMailSocket();

  // A new IPv4 stream socket; a socket held before is closed first. Fails with WSAEINTR
  // once the socket has been aborted.
  BOOL Create();
  // Binds to the local address first when one is given. A host (or local address)
  // that is neither a dotted address nor a name that resolves fails with WSAEINVAL.
  BOOL Connect(LPCSTR host, int port, LPCSTR localAddress);
  // Sends all len bytes; FALSE when they could not all be sent. A peer that has gone
  // away gives an error, never a signal; one that has not taken them all within the send
  // time-out gives WSAETIMEDOUT.
  BOOL Send(LPCSTR data, int len);
  // How long one Send may take in all, however the peer takes the bytes (0: for ever,
  // the default).
  void SetSendTimeout(DWORD timeoutMs) { m_dwSendTimeout = timeoutMs; }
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
  // From any thread: shuts the connection in both directions, so that the wait under
  // way ends at once and every later connect, send and receive fails, also on a socket
  // created afterwards.
  void Abort();

 protected:
  // Changed by the working thread only, under the lock, which Abort takes to reach it.
  SOCKET m_hSocket = INVALID_SOCKET;
  DWORD m_dwConnectTimeout = 0;
  DWORD m_dwSendTimeout = 0;

 private:
  std::mutex m_handleLock;
  std::atomic<bool> m_bAborted{false};
};
