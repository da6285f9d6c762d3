// The SMTP client's thin layer over a blocking TCP socket. Every failure is
// reported by the result and the thread's last error (a Winsock code).
//
// One thread works the socket; Abort is the one call another thread may make.
#pragma once

#include <qlwin/types.h>
#include <qlwin/winsock.h>

#include <atomic>
#include <chrono>
#include <memory>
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
  // A name is looked up on a thread of its own, since the resolver cannot be
  // interrupted: an abort ends the wait for it, and its answer is dropped.
  BOOL Connect(LPCSTR host, int port, LPCSTR localAddress);
  // Sends all len bytes; FALSE when they could not all be sent. A peer that has gone
  // away gives an error, never a signal; one that stops taking them gives WSAETIMEDOUT
  // (see SetSendTimeout).
  BOOL Send(LPCSTR data, int len);
  // How many bytes the Sends have handed to the system so far.
  ULONGLONG GetBytesSent() const { return m_nBytesSent; }
  // How long a Send may wait for the peer to take more of its bytes, counted from the
  // last byte it took (0: for ever, the default). With a minimum rate the peer is taken
  // to read the stream (see StartStream) at that rate at least:
  // - its system may hold much of what it took unread, and tells of what it read only
  //   once a whole segment fits again (on loopback 64 KiB, more than two minutes at
  //   500 B/s): it is waited for, beside the time-out, until reading all it has taken
  //   since the stream began, or four segments after the last byte it took, at that
  //   rate would have ended, whichever comes first;
  // - the stream may take no longer than the time-out plus its bytes at that rate, so
  //   that a peer that takes a byte now and then cannot hold it for ever.
  void SetSendTimeout(DWORD timeoutMs, DWORD minBytesPerSecond = 0) {
    m_dwSendTimeout = timeoutMs;
    m_dwMinSendRate = minBytesPerSecond;
  }
  // The minimum rate counts from now and from the bytes sent after now; Connect starts
  // the first stream.
  void StartStream();
  // When a peer reading the stream at the minimum rate would have read all that was sent
  // so far, with the time-out beside it (never, without a minimum rate).
  std::chrono::steady_clock::time_point StreamReadAtMinimumRate() const { return ReadAtMinimumRate(m_nBytesSent); }
  // After a Send: waits until the system holds nothing more for the peer, with the send
  // time-out and minimum rate as a Send has them (a Send ends once its bytes are in the
  // system's buffer, which may hold megabytes). Ends at once, TRUE, when there is
  // something to read (an early reply, or the peer's close), or when the system cannot
  // tell what it holds. FALSE with WSAETIMEDOUT when the peer stopped taking the bytes.
  BOOL WaitTaken();
  // One receive: the bytes read, 0 when the peer closed, SOCKET_ERROR on error.
  int Receive(LPSTR buffer, int size);
  // Closes the socket: the platform's result, or -1 when there was none.
  int Close();
  // Closes the socket and drops whatever the system still holds for the peer: the peer
  // gets a reset instead of the rest. For a dialogue given up, so that nothing sent into
  // it before (the end of a mail's data above all) reaches the peer afterwards.
  int CloseAbortively();
  // FALSE when the wait itself failed; else TRUE with bReadable telling whether
  // data (or the peer's close) arrived within the time-out.
  BOOL WaitReadable(BOOL& bReadable, DWORD timeoutMs);
  // How long Connect waits for the server to take the connection before it fails with
  // WSAETIMEDOUT; 0 waits as long as the system does.
  void SetConnectTimeout(DWORD timeoutMs) { m_dwConnectTimeout = timeoutMs; }
  // From any thread: resets the connection, dropping whatever the system still holds
  // for the peer, so that the wait under way (a host-name lookup included) ends at once
  // and every later connect, send and receive fails, also on a socket created afterwards.
  void Abort();

 protected:
  // Changed by the working thread only, under the lock, which Abort takes to reach it.
  SOCKET m_hSocket = INVALID_SOCKET;
  DWORD m_dwConnectTimeout = 0;
  DWORD m_dwSendTimeout = 0;
  DWORD m_dwMinSendRate = 0;
  ULONGLONG m_nBytesSent = 0;
  std::chrono::steady_clock::time_point m_streamStart;
  ULONGLONG m_nStreamStartBytes = 0;

 private:
  struct HostLookup;
  using Clock = std::chrono::steady_clock;

  // When a Send or WaitTaken gives up, the peer having last taken a byte at lastTaken and
  // the stream to be sent in all ending at byte streamEnd (see SetSendTimeout).
  Clock::time_point GiveUpTime(Clock::time_point lastTaken, ULONGLONG streamEnd) const;
  // The stream's start, the time-out and the stream's bytes up to byte "bytes" at the
  // minimum rate (never, without one).
  Clock::time_point ReadAtMinimumRate(ULONGLONG bytes) const;

  // A dotted address, else the first IPv4 address of the host name; FALSE with
  // WSAEINVAL when the name does not resolve, with WSAEINTR when aborted meanwhile.
  BOOL Resolve(LPCSTR host, in_addr& address);

  std::mutex m_handleLock;
  std::atomic<bool> m_bAborted{false};
  // The lookup waited for, while there is one; under the lock.
  std::shared_ptr<HostLookup> m_pLookup;
};
