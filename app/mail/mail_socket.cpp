#include "mail_socket.h"

#include <qlwin/error.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

BOOL FailWithErrno() {
  WSASetLastError(WSAErrorFromErrno(errno));
  return FALSE;
}

BOOL FailAborted() {
  WSASetLastError(WSAEINTR);
  return FALSE;
}

// A poll time-out for the milliseconds left until the deadline, never below 0.
INT MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<INT>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// A dotted address, else the first IPv4 address of the host name.
bool ResolveIPv4(LPCSTR host, in_addr& address) {
  if (inet_aton(host, &address) != 0) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

CMailSocket::~CMailSocket() { Close(); }

BOOL CMailSocket::Create() {
  Close();
  const std::lock_guard<std::mutex> lock(m_handleLock);
  if (m_bAborted) return FailAborted();
  m_hSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_hSocket == INVALID_SOCKET) return FailWithErrno();
  return TRUE;
}

BOOL CMailSocket::Connect(LPCSTR host, int port, LPCSTR localAddress) {
  if (localAddress != nullptr && *localAddress != '\0') {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    if (!ResolveIPv4(localAddress, local.sin_addr)) {
      WSASetLastError(WSAEINVAL);
      return FALSE;
    }
    if (bind(m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return FailWithErrno();
  }

  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  if (host == nullptr || !ResolveIPv4(host, server.sin_addr)) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  // A server that never answers (its packets dropped on the way) would hold a blocking
  // connect for minutes: the connection is made in the background and waited for.
  const int flags = fcntl(m_hSocket, F_GETFL);
  if (flags < 0 || fcntl(m_hSocket, F_SETFL, flags | O_NONBLOCK) != 0) return FailWithErrno();
  if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return FailWithErrno();
    WSAPOLLFD entry{m_hSocket, POLLOUT, 0};
    const INT timeout = m_dwConnectTimeout == 0                            ? -1
                        : m_dwConnectTimeout > static_cast<DWORD>(INT_MAX) ? INT_MAX
                                                                           : static_cast<INT>(m_dwConnectTimeout);
    const int ready = WSAPoll(&entry, 1, timeout);
    if (ready == SOCKET_ERROR) return FALSE;
    if (ready == 0) {
      WSASetLastError(WSAETIMEDOUT);
      return FALSE;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return FailWithErrno();
    if (error != 0) {
      WSASetLastError(WSAErrorFromErrno(error));
      return FALSE;
    }
  }
  // An abort that came before the connection was asked for leaves nothing to wake.
  if (m_bAborted) return FailAborted();
  if (fcntl(m_hSocket, F_SETFL, flags) != 0) return FailWithErrno();
  return TRUE;
}

BOOL CMailSocket::Send(LPCSTR data, int len) {
  // The time-out bounds the whole send: a peer that takes a few bytes at a time is given
  // no longer than one that takes none.
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_dwSendTimeout);
  int sent = 0;
  while (sent < len) {
    const ssize_t result = send(m_hSocket, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (result >= 0) {
      sent += static_cast<int>(result);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return FailWithErrno();
    WSAPOLLFD entry{m_hSocket, POLLOUT, 0};
    const int ready = WSAPoll(&entry, 1, m_dwSendTimeout == 0 ? -1 : MillisecondsUntil(deadline));
    if (ready == SOCKET_ERROR) return FALSE;
    if (ready == 0) {
      WSASetLastError(WSAETIMEDOUT);
      return FALSE;
    }
  }
  return TRUE;
}

int CMailSocket::Receive(LPSTR buffer, int size) {
  for (;;) {
    const ssize_t result = recv(m_hSocket, buffer, static_cast<size_t>(size), 0);
    if (result >= 0) return static_cast<int>(result);
    if (errno != EINTR) {
      WSASetLastError(WSAErrorFromErrno(errno));
      return SOCKET_ERROR;
    }
  }
}

int CMailSocket::Close() {
  const std::lock_guard<std::mutex> lock(m_handleLock);
  if (m_hSocket == INVALID_SOCKET) return -1;
  const int result = closesocket(m_hSocket);
  m_hSocket = INVALID_SOCKET;
  return result;
}

BOOL CMailSocket::WaitReadable(BOOL& bReadable, DWORD timeoutMs) {
  bReadable = FALSE;
  // The wait would ignore a missing socket and take its whole time.
  if (m_hSocket == INVALID_SOCKET) {
    WSASetLastError(WSAENOTSOCK);
    return FALSE;
  }
  WSAPOLLFD entry{m_hSocket, POLLIN, 0};
  const INT timeout = timeoutMs > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<INT>(timeoutMs);
  const int ready = WSAPoll(&entry, 1, timeout);
  if (ready == SOCKET_ERROR) return FALSE;
  if (ready > 0 && (entry.revents & POLLNVAL)) {
    WSASetLastError(WSAENOTSOCK);
    return FALSE;
  }
  bReadable = ready > 0;
  return TRUE;
}

void CMailSocket::Abort() {
  const std::lock_guard<std::mutex> lock(m_handleLock);
  m_bAborted = true;
  // Also wakes a connect still under way: the socket is then disconnected.
  if (m_hSocket != INVALID_SOCKET) shutdown(m_hSocket, SHUT_RDWR);
}
