// The event-driven socket over a non-blocking descriptor and two socket notifiers.
#include <qlafx/casyncsocket.h>

#include "window_object.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>

namespace qlafx {

// A notifier may be the one whose signal is running when its socket closes, so it is
// switched off at once and freed by the event loop.
struct NotifierDeleter {
  void operator()(QSocketNotifier* notifier) const {
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    notifier->deleteLater();
  }
};
using NotifierPtr = std::unique_ptr<QSocketNotifier, NotifierDeleter>;

struct SocketNotifiers {
  SocketNotifiers(CAsyncSocket& socket, SOCKET hSocket)
      : read(new QSocketNotifier(hSocket, QSocketNotifier::Read)),
        write(new QSocketNotifier(hSocket, QSocketNotifier::Write)) {
    read->setEnabled(false);
    write->setEnabled(false);
    CAsyncSocket* const target = &socket;
    QObject::connect(read.get(), &QSocketNotifier::activated, [target] { target->OnReadable(); });
    QObject::connect(write.get(), &QSocketNotifier::activated, [target] { target->OnWritable(); });
    acceptPause.setSingleShot(true);
    QSocketNotifier* const reader = read.get();
    QObject::connect(&acceptPause, &QTimer::timeout, [reader] { reader->setEnabled(true); });
  }
  NotifierPtr read;
  NotifierPtr write;
  // Brings back OnAccept after the process ran out of descriptors.
  QTimer acceptPause;
};

}  // namespace qlafx

namespace {

// How long a listening socket waits before it tells of a pending connection again, after
// accepting one failed for want of descriptors or memory.
constexpr int kAcceptPauseMs = 200;

// The error becomes the thread's last socket error; SOCKET_ERROR or FALSE is returned.
int SocketError(int error) {
  WSASetLastError(error);
  return SOCKET_ERROR;
}

BOOL Failed(int error) {
  WSASetLastError(error);
  return FALSE;
}

BOOL FailedWithErrno() { return Failed(WSAErrorFromErrno(errno)); }

// The platform's error of a socket whose connection attempt has ended; 0 when connected.
int PendingError(SOCKET hSocket) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

// A new non-blocking stream socket, bound when a port or an address is given.
SOCKET OpenSocket(UINT nPort, const CString& strAddress) {
  const SOCKET hSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (hSocket == INVALID_SOCKET) {
    FailedWithErrno();
    return INVALID_SOCKET;
  }
  if (nPort == 0 && strAddress.IsEmpty()) return hSocket;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(nPort));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!strAddress.IsEmpty() && inet_pton(AF_INET, strAddress, &local.sin_addr) != 1) {
    closesocket(hSocket);
    Failed(WSAEINVAL);
    return INVALID_SOCKET;
  }
  // A server restarted while its last connections wait out their close keeps its port;
  // on this platform the option never lets two sockets listen on one port.
  const int reuse = 1;
  if (nPort != 0) setsockopt(hSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (bind(hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    closesocket(hSocket);
    Failed(WSAErrorFromErrno(error));
    return INVALID_SOCKET;
  }
  return hSocket;
}

// The first IPv4 address of a dotted address or a host name.
bool ResolveAddress(LPCSTR lpszHost, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (!lpszHost || getaddrinfo(lpszHost, nullptr, &hints, &found) != 0 || !found) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

BOOL AddressText(const sockaddr_in& address, CString& rAddress, UINT& rPort) {
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) return FailedWithErrno();
  rAddress = text;
  rPort = ntohs(address.sin_port);
  return TRUE;
}

}  // namespace

BOOL AfxSocketInit() { return TRUE; }

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() { CAsyncSocket::Close(); }

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent, LPCSTR lpszSocketAddress) {
  if (m_hSocket != INVALID_SOCKET) return Failed(WSAEINVAL);
  if (nSocketType != SOCK_STREAM) return Failed(WSAESOCKTNOSUPPORT);
  m_nBoundPort = nSocketPort;
  m_strBoundAddress = lpszSocketAddress ? lpszSocketAddress : "";
  const SOCKET hSocket = OpenSocket(m_nBoundPort, m_strBoundAddress);
  return hSocket != INVALID_SOCKET && Attach(hSocket, lEvent);
}

BOOL CAsyncSocket::Attach(SOCKET hSocket, long lEvent) {
  if (!qlafx::onUserInterfaceThread()) qlafx::ensureApplication();
  if (!qlafx::onUserInterfaceThread()) {
    closesocket(hSocket);
    return Failed(WSAEINVAL);
  }
  m_hSocket = hSocket;
  m_lEvent = lEvent;
  m_State = State::Created;
  m_bPeerClosed = false;
  m_pNotifiers = std::make_unique<qlafx::SocketNotifiers>(*this, hSocket);
  return TRUE;
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog) {
  if (m_State != State::Created) return Failed(WSAEINVAL);
  if (listen(m_hSocket, nConnectionBacklog) != 0) return FailedWithErrno();
  m_State = State::Listening;
  m_pNotifiers->read->setEnabled((m_lEvent & FD_ACCEPT) != 0);
  return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket) {
  if (m_State != State::Listening || rConnectedSocket.m_hSocket != INVALID_SOCKET) return Failed(WSAEINVAL);
  // Whatever happens, the next pending connection is told again.
  m_pNotifiers->read->setEnabled((m_lEvent & FD_ACCEPT) != 0);
  SOCKET hSocket;
  do {
    hSocket = accept4(m_hSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (hSocket == INVALID_SOCKET && errno == EINTR);
  if (hSocket == INVALID_SOCKET) {
    const int error = errno;
    // The connection stays pending, so the notifier would fire again at once.
    if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
      m_pNotifiers->read->setEnabled(false);
      m_pNotifiers->acceptPause.start(kAcceptPauseMs);
    }
    return Failed(WSAErrorFromErrno(error));
  }
  if (!rConnectedSocket.Attach(hSocket, m_lEvent)) return FALSE;
  rConnectedSocket.WatchConnected();
  return TRUE;
}

int CAsyncSocket::StartConnect(LPCSTR lpszHostAddress, UINT nHostPort) {
  if (m_State != State::Created) return WSAEINVAL;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(nHostPort));
  if (nHostPort == 0 || nHostPort > 0xFFFF || !ResolveAddress(lpszHostAddress, server.sin_addr)) return WSAEINVAL;
  // The descriptor never blocks, so the attempt is never interrupted: it ends at once or
  // goes on in the background.
  const int result = connect(m_hSocket, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  if (result != 0 && errno != EINPROGRESS) {
    const int error = WSAErrorFromErrno(errno);
    WSASetLastError(error);
    FinishConnect(FALSE);
    return error;
  }
  m_State = State::Connecting;
  return result == 0 ? 0 : WSAEINPROGRESS;
}

BOOL CAsyncSocket::Connect(LPCSTR lpszHostAddress, UINT nHostPort) {
  const int error = StartConnect(lpszHostAddress, nHostPort);
  if (error != 0 && error != WSAEINPROGRESS) return Failed(error);
  // The end of the attempt shows as writability, also when it connected at once.
  m_pNotifiers->write->setEnabled(true);
  return error == 0 ? TRUE : Failed(WSAEWOULDBLOCK);
}

void CAsyncSocket::FinishConnect(BOOL bConnected) {
  m_pNotifiers->write->setEnabled(false);
  if (bConnected) {
    WatchConnected();
    return;
  }
  // A socket whose connection failed cannot be connected again; a fresh one, made as
  // Create made this one, takes its place.
  const long lEvent = m_lEvent;
  const int error = WSAGetLastError();
  CAsyncSocket::Close();
  const SOCKET hSocket = OpenSocket(m_nBoundPort, m_strBoundAddress);
  if (hSocket != INVALID_SOCKET) Attach(hSocket, lEvent);
  WSASetLastError(error);
}

void CAsyncSocket::WatchConnected() {
  m_State = State::Connected;
  m_pNotifiers->read->setEnabled((m_lEvent & (FD_READ | FD_CLOSE)) != 0);
  // A socket that has just connected can send: OnSend tells so once.
  m_pNotifiers->write->setEnabled((m_lEvent & FD_WRITE) != 0);
}

void CAsyncSocket::ResumeReading() {
  if (m_State == State::Connected && !m_bPeerClosed)
    m_pNotifiers->read->setEnabled((m_lEvent & (FD_READ | FD_CLOSE)) != 0);
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
  if (m_State != State::Connected) return SocketError(WSAENOTCONN);
  if (!lpBuf || nBufLen < 0) return SocketError(WSAEFAULT);
  ssize_t sent;
  do {
    sent = send(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  if (sent >= 0) return static_cast<int>(sent);
  const int error = WSAErrorFromErrno(errno);
  if (error == WSAEWOULDBLOCK && (m_lEvent & FD_WRITE)) m_pNotifiers->write->setEnabled(true);
  return SocketError(error);
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
  if (m_State != State::Connected) return SocketError(WSAENOTCONN);
  if (!lpBuf || nBufLen < 0) return SocketError(WSAEFAULT);
  ssize_t got;
  do {
    got = recv(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags | MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  const int error = errno;
  ResumeReading();
  if (got >= 0) return static_cast<int>(got);
  return SocketError(WSAErrorFromErrno(error));
}

void CAsyncSocket::Close() {
  m_pNotifiers.reset();
  if (m_hSocket != INVALID_SOCKET) closesocket(m_hSocket);
  m_hSocket = INVALID_SOCKET;
  m_State = State::None;
  m_bPeerClosed = false;
}

BOOL CAsyncSocket::SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen, int nLevel) {
  if (m_hSocket == INVALID_SOCKET) return Failed(WSAENOTSOCK);
  if (setsockopt(m_hSocket, nLevel, nOptionName, lpOptionValue, static_cast<socklen_t>(nOptionLen)) != 0)
    return FailedWithErrno();
  return TRUE;
}

BOOL CAsyncSocket::GetPeerName(CString& rPeerAddress, UINT& rPeerPort) const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return FailedWithErrno();
  return AddressText(address, rPeerAddress, rPeerPort);
}

BOOL CAsyncSocket::GetSockName(CString& rSocketAddress, UINT& rSocketPort) const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return FailedWithErrno();
  return AddressText(address, rSocketAddress, rSocketPort);
}

// The handlers are called last: a handler may close or delete this socket.
void CAsyncSocket::OnReadable() {
  m_pNotifiers->read->setEnabled(false);
  if (m_State == State::Listening) {
    OnAccept(0);
    return;
  }
  char byte;
  ssize_t waiting;
  do {
    waiting = recv(m_hSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (waiting < 0 && errno == EINTR);
  if (waiting > 0) {
    if (m_lEvent & FD_READ) OnReceive(0);
    return;
  }
  if (waiting < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    ResumeReading();
    return;
  }
  // The peer has closed or reset the connection; it is told once.
  m_bPeerClosed = true;
  const int error = waiting == 0 ? 0 : WSAErrorFromErrno(errno);
  if (m_lEvent & FD_CLOSE) OnClose(error);
}

void CAsyncSocket::OnWritable() {
  m_pNotifiers->write->setEnabled(false);
  if (m_State == State::Connecting) {
    const int error = WSAErrorFromErrno(PendingError(m_hSocket));
    const bool bNotify = (m_lEvent & FD_CONNECT) != 0;
    if (error != 0) WSASetLastError(error);
    FinishConnect(error == 0);
    if (bNotify) OnConnect(error);
    return;
  }
  if (m_lEvent & FD_WRITE) OnSend(0);
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
