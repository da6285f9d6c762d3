// The blocking socket: each call retries its non-blocking form after a poll for readiness.
#include <qlafx/csocket.h>

#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(UINT nMilliseconds) { return Clock::now() + std::chrono::milliseconds(nMilliseconds); }

// Waits until the socket is ready for the events or the deadline passes; FALSE with the
// last error set (WSAETIMEDOUT when the time ran out).
BOOL WaitUntil(SOCKET hSocket, short events, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  WSAPOLLFD entry{hSocket, events, 0};
  const int ready = WSAPoll(&entry, 1, static_cast<INT>(left > 0 ? left : 0));
  if (ready == SOCKET_ERROR) return FALSE;
  if (ready == 0) {
    WSASetLastError(WSAETIMEDOUT);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL CSocket::Accept(CAsyncSocket& rConnectedSocket) {
  const auto deadline = DeadlineAfter(m_nTimeOut);
  // A connection may vanish between the poll and the accept; then the wait goes on.
  for (;;) {
    if (CAsyncSocket::Accept(rConnectedSocket)) return TRUE;
    if (GetLastError() != WSAEWOULDBLOCK || !WaitUntil(m_hSocket, POLLIN, deadline)) return FALSE;
  }
}

BOOL CSocket::Connect(LPCSTR lpszHostAddress, UINT nHostPort) {
  const auto deadline = DeadlineAfter(m_nTimeOut);
  const int started = StartConnect(lpszHostAddress, nHostPort);
  if (started == 0) {
    FinishConnect(TRUE);
    return TRUE;
  }
  if (started != WSAEINPROGRESS) {
    WSASetLastError(started);
    return FALSE;
  }
  int error = 0;
  if (WaitUntil(m_hSocket, POLLOUT, deadline)) {
    socklen_t size = sizeof error;
    if (getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    error = WSAErrorFromErrno(error);
  } else {
    error = GetLastError();
  }
  if (error != 0) WSASetLastError(error);
  FinishConnect(error == 0);
  return error == 0;
}

int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
  if (!lpBuf || nBufLen <= 0) return CAsyncSocket::Send(lpBuf, nBufLen, nFlags);
  const BYTE* const bytes = static_cast<const BYTE*>(lpBuf);
  int sent = 0;
  // A peer that reads a little now and then must not hold the caller past the time-out.
  const auto deadline = DeadlineAfter(m_nTimeOut);
  while (sent < nBufLen) {
    const int result = CAsyncSocket::Send(bytes + sent, nBufLen - sent, nFlags);
    if (result != SOCKET_ERROR) {
      sent += result;
    } else if (GetLastError() != WSAEWOULDBLOCK || !WaitUntil(m_hSocket, POLLOUT, deadline)) {
      return SOCKET_ERROR;
    }
  }
  return sent;
}

int CSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
  const auto deadline = DeadlineAfter(m_nTimeOut);
  for (;;) {
    const int result = CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
    if (result != SOCKET_ERROR || GetLastError() != WSAEWOULDBLOCK) return result;
    if (!WaitUntil(m_hSocket, POLLIN, deadline)) return SOCKET_ERROR;
  }
}
