// CAsyncSocket: the class library's event-driven IPv4 TCP socket. The descriptor never
// blocks; its readiness arrives as virtual notifications (OnAccept, OnConnect, OnReceive,
// OnSend, OnClose) on the user-interface thread's event loop, which is the only thread
// that may use a socket.
//
// As with Windows sockets, a notification is not repeated until the call that answers it:
// OnReceive until Receive, OnAccept until Accept, OnSend until a Send would block. OnClose
// comes once, after every byte the peer sent has been received. Out-of-band data is not
// delivered. A handler may close or delete its own socket; the layer touches nothing of
// the socket after a handler returns. Sends never raise SIGPIPE.
#pragma once

#include <qlafx/cstring.h>
#include <qlwin/winsock.h>

#include <netinet/tcp.h>

#include <memory>

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

// The socket layer needs no start-up on this platform; TRUE.
BOOL AfxSocketInit();

namespace qlafx {
struct SocketNotifiers;
}

class CAsyncSocket {
 public:
  CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;
  virtual ~CAsyncSocket();

  // A stream socket; bound when a port or a dotted local address is given (the port may be
  // taken again at once after an earlier owner closed it). Only SOCK_STREAM is supported.
  BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, long lEvent = FD_ALL_EVENTS,
              LPCSTR lpszSocketAddress = nullptr);
  BOOL Listen(int nConnectionBacklog = 5);
  // Takes a pending connection into rConnectedSocket, which must hold no socket; it gets
  // this socket's notifications. FALSE with WSAEWOULDBLOCK when none is pending. When the
  // process is out of descriptors (WSAEMFILE, WSAENOBUFS) the connection stays pending and
  // OnAccept pauses for a moment, rather than coming back at once for as long as it lasts.
  virtual BOOL Accept(CAsyncSocket& rConnectedSocket);
  // Starts connecting to a dotted address or a host name; FALSE with WSAEWOULDBLOCK while
  // the connection is under way, and OnConnect tells the result. After a failed attempt
  // the object holds a fresh socket and may connect again.
  virtual BOOL Connect(LPCSTR lpszHostAddress, UINT nHostPort);
  // One send: the bytes taken (possibly fewer than given), or SOCKET_ERROR, with
  // WSAEWOULDBLOCK when none fit now (OnSend follows when they would).
  virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
  // One receive: the bytes read, 0 when the peer has closed, or SOCKET_ERROR, with
  // WSAEWOULDBLOCK when nothing is waiting.
  virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
  // Stops the notifications and closes the socket; harmless without one.
  virtual void Close();

  // Sets a socket option, as setsockopt does (TCP_NODELAY at level IPPROTO_TCP, say).
  BOOL SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen, int nLevel = SOL_SOCKET);
  BOOL GetPeerName(CString& rPeerAddress, UINT& rPeerPort) const;
  BOOL GetSockName(CString& rSocketAddress, UINT& rSocketPort) const;
  static int GetLastError() { return WSAGetLastError(); }

  SOCKET m_hSocket = INVALID_SOCKET;

 protected:
  virtual void OnReceive(int nErrorCode);
  virtual void OnSend(int nErrorCode);
  virtual void OnAccept(int nErrorCode);
  virtual void OnConnect(int nErrorCode);
  virtual void OnClose(int nErrorCode);

  // For the blocking form: starts a connection without waiting. 0 when connected at once,
  // WSAEINPROGRESS while under way, else the error (a failed attempt replaces the socket).
  int StartConnect(LPCSTR lpszHostAddress, UINT nHostPort);
  // For the blocking form: the attempt has connected (TRUE), and the notifications of a
  // connected socket start; or it failed (FALSE), and a fresh socket replaces this one.
  void FinishConnect(BOOL bConnected);

 private:
  friend struct qlafx::SocketNotifiers;
  void OnReadable();
  void OnWritable();
  // Takes the descriptor and starts the notifications that its state calls for.
  BOOL Attach(SOCKET hSocket, long lEvent);
  void WatchConnected();
  void ResumeReading();

  enum class State { None, Created, Listening, Connecting, Connected };
  State m_State = State::None;
  long m_lEvent = 0;
  UINT m_nBoundPort = 0;
  CString m_strBoundAddress;
  bool m_bPeerClosed = false;
  std::unique_ptr<qlafx::SocketNotifiers> m_pNotifiers;
};
