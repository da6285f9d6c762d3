/*
 * Winsock error reporting is mapped onto errno. The Winsock last error is the thread's Win32 last
 * error, and errno values from socket calls are translated to WSA codes before they are stored.
 * closesocket and WSAPoll wrap close and poll and return SOCKET_ERROR with that code on failure.
 */
#include <qlwin/winsock.h>

#include <qlwin/error.h>

#include <cerrno>
#include <chrono>

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

// Values with no WSA counterpart are returned unchanged, so callers may see a plain errno value as
// a Winsock error.
int WSAErrorFromErrno(int error) {
  switch (error) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAECONNRESET;  // the peer is gone: Winsock reports a reset
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return error;
  }
}

int closesocket(SOCKET s) {
  // Linux releases the descriptor even when close reports EINTR, so it is not retried.
  if (close(s) != 0 && errno != EINTR) {
    WSASetLastError(WSAErrorFromErrno(errno));
    return SOCKET_ERROR;
  }
  return 0;
}

// A negative timeout waits forever and zero returns at once, as poll itself does. Only a positive
// timeout is measured against the deadline, so interruptions by signals do not lengthen the total
// wait. For example, with a timeout of 500 interrupted after 300 ms, poll runs again with about
// 200.
int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
  for (;;) {
    INT left = timeout;
    if (timeout > 0) {
      const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = static_cast<INT>(remaining > 0 ? remaining : 0);
    }
    const int ready = poll(fdArray, fds, left);
    if (ready >= 0) return ready;
    if (errno != EINTR) {
      WSASetLastError(WSAErrorFromErrno(errno));
      return SOCKET_ERROR;
    }
  }
}
