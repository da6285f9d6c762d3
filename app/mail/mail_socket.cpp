#include "mail_socket.h"

#include "mail_seams.h"

#include <qlwin/error.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a send that waits for room tries again.
constexpr INT kSendRetryMs = 100;
// A peer's system opens its window again once a segment fits, as it counts its buffer:
// seen after at most three segments read (four, to be safe).
constexpr ULONGLONG kSegmentsUntilHeard = 4;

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

}  // namespace

// One lookup, shared by the thread that makes it and the one that waits for it, so that
// either may be gone when the other ends.
struct CMailSocket::HostLookup {
  std::mutex lock;
  std::condition_variable changed;
  bool bFinished = false;
  bool bAbandoned = false;
  bool bFound = false;
  in_addr address{};
};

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
    if (!Resolve(localAddress, local.sin_addr)) return FALSE;
    if (bind(m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return FailWithErrno();
  }

  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  if (host == nullptr) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  if (!Resolve(host, server.sin_addr)) return FALSE;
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
  StartStream();
  return TRUE;
}

void CMailSocket::StartStream() {
  m_streamStart = Clock::now();
  m_nStreamStartBytes = m_nBytesSent;
}

Clock::time_point CMailSocket::ReadAtMinimumRate(ULONGLONG bytes) const {
  if (m_dwMinSendRate == 0) return Clock::time_point::max();
  return m_streamStart + milliseconds(m_dwSendTimeout) +
         milliseconds((std::max(bytes, m_nStreamStartBytes) - m_nStreamStartBytes) * 1000 / m_dwMinSendRate);
}

Clock::time_point CMailSocket::GiveUpTime(Clock::time_point lastTaken, ULONGLONG streamEnd) const {
  const milliseconds timeout(m_dwSendTimeout);
  Clock::time_point giveUp = lastTaken + timeout;
  if (m_dwMinSendRate == 0) return giveUp;
  // The peer's system tells of what the peer read only once a whole segment fits into its
  // window again. A peer that reads at the minimum rate is heard of again by the time it
  // has read all it took, and, counting its buffer as its system does, no later than
  // after a few segments.
  int queued = 0;
  tcp_info info{};
  socklen_t size = sizeof info;
  if (ioctl(m_hSocket, SIOCOUTQ, &queued) == 0 && getsockopt(m_hSocket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0) {
    const ULONGLONG taken = m_nBytesSent - std::min<ULONGLONG>(m_nBytesSent, static_cast<ULONGLONG>(queued));
    const ULONGLONG segments = kSegmentsUntilHeard * std::max(info.tcpi_snd_mss, info.tcpi_advmss);
    if (taken > m_nStreamStartBytes) {
      giveUp = std::max(giveUp, std::min(ReadAtMinimumRate(taken),
                                         lastTaken + timeout + milliseconds(segments * 1000 / m_dwMinSendRate)));
    }
  }
  return std::min(giveUp, ReadAtMinimumRate(streamEnd));
}

BOOL CMailSocket::Send(LPCSTR data, int len) {
  // A peer may take the bytes as slowly as it likes while it keeps taking them: the
  // time-out counts from the last byte it took. The minimum rate bounds the whole.
  const ULONGLONG streamEnd = m_nBytesSent + static_cast<ULONGLONG>(std::max(len, 0));
  Clock::time_point lastTaken = Clock::now();
  int sent = 0;
  while (sent < len) {
    if (m_bAborted) return FailAborted();
    const ssize_t result = send(m_hSocket, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (result >= 0) {
      sent += static_cast<int>(result);
      m_nBytesSent += static_cast<ULONGLONG>(result);
      lastTaken = Clock::now();
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return FailWithErrno();
    // The system tells of room only once much of the buffer is free again, which a slow
    // peer may take longer to free than the time-out: the send is tried again now and then
    // to see each byte the peer takes.
    const INT left = m_dwSendTimeout == 0 ? -1 : MillisecondsUntil(GiveUpTime(lastTaken, streamEnd));
    WSAPOLLFD entry{m_hSocket, POLLOUT, 0};
    const int ready = WSAPoll(&entry, 1, left < 0 ? -1 : std::min(left, kSendRetryMs));
    if (ready == SOCKET_ERROR) return FALSE;
    if (ready == 0 && left <= kSendRetryMs) {
      WSASetLastError(WSAETIMEDOUT);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CMailSocket::WaitTaken() {
  int queued = 0;
  if (ioctl(m_hSocket, SIOCOUTQ, &queued) != 0) return TRUE;
  Clock::time_point lastTaken = Clock::now();
  while (queued > 0) {
    const INT left = m_dwSendTimeout == 0 ? kSendRetryMs : MillisecondsUntil(GiveUpTime(lastTaken, m_nBytesSent));
    if (left == 0) {
      WSASetLastError(WSAETIMEDOUT);
      return FALSE;
    }
    // The system tells nothing when the peer takes bytes: what it holds is looked at now
    // and then.
    WSAPOLLFD entry{m_hSocket, POLLIN, 0};
    const int ready = WSAPoll(&entry, 1, std::min(left, kSendRetryMs));
    if (ready == SOCKET_ERROR) return FALSE;
    if (ready > 0) return TRUE;
    int nowQueued = 0;
    if (ioctl(m_hSocket, SIOCOUTQ, &nowQueued) != 0) return TRUE;
    if (nowQueued < queued) lastTaken = Clock::now();
    queued = nowQueued;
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

int CMailSocket::CloseAbortively() {
  {
    const std::lock_guard<std::mutex> lock(m_handleLock);
    if (m_hSocket == INVALID_SOCKET) return -1;
    const linger reset{1, 0};
    setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  return Close();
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
  if (m_hSocket != INVALID_SOCKET) {
    // Disconnecting resets the connection, drops what the system holds for the peer and
    // wakes every wait on the socket, a connect still under way included. The system
    // refuses it while a thread sleeps in a blocking call on the socket: then the
    // connection is shut, and reset when it is closed.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    if (connect(m_hSocket, &unspecified, sizeof unspecified) != 0) {
      const linger reset{1, 0};
      setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      shutdown(m_hSocket, SHUT_RDWR);
    }
  }
  if (m_pLookup) {
    const std::lock_guard<std::mutex> lookupLock(m_pLookup->lock);
    m_pLookup->bAbandoned = true;
    m_pLookup->changed.notify_all();
  }
}

BOOL CMailSocket::Resolve(LPCSTR host, in_addr& address) {
  if (inet_aton(host, &address) != 0) return TRUE;
  auto lookup = std::make_shared<HostLookup>();
  {
    const std::lock_guard<std::mutex> lock(m_handleLock);
    if (m_bAborted) return FailAborted();
    m_pLookup = lookup;
  }
  bool bStarted = true;
  try {
    std::thread([lookup, find = CurrentMailHostLookup(), name = std::string(host)] {
      in_addr found{};
      const bool bFound = find(name, found);
      const std::lock_guard<std::mutex> lock(lookup->lock);
      lookup->bFound = bFound;
      lookup->address = found;
      lookup->bFinished = true;
      lookup->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    bStarted = false;
  }
  std::unique_lock<std::mutex> lookupLock(lookup->lock);
  if (bStarted) lookup->changed.wait(lookupLock, [&] { return lookup->bFinished || lookup->bAbandoned; });
  const bool bFinished = lookup->bFinished;
  const bool bFound = lookup->bFound;
  address = lookup->address;
  lookupLock.unlock();
  {
    const std::lock_guard<std::mutex> lock(m_handleLock);
    m_pLookup.reset();
  }
  if (!bStarted) {
    WSASetLastError(WSAENOBUFS);
    return FALSE;
  }
  if (!bFinished) return FailAborted();
  if (!bFound) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  return TRUE;
}
