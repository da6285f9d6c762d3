// CSocket: the class library's blocking socket on CAsyncSocket. Accept, Connect, Send and
// Receive wait with poll for at most the socket's time-out and then fail with
// WSAETIMEDOUT. The waits do not run the event loop, so no notification arrives during
// one; between calls the notifications of CAsyncSocket arrive as before.
#pragma once

#include <qlafx/casyncsocket.h>

constexpr UINT SOCKET_DEFAULT_TIMEOUT = 10000;  // milliseconds

class CSocket : public CAsyncSocket {
 public:
  // Every later wait gives up after this many milliseconds.
  void SetTimeOut(UINT nMilliseconds) { m_nTimeOut = nMilliseconds; }
  UINT GetTimeOut() const { return m_nTimeOut; }

  // Waits for a pending connection.
  BOOL Accept(CAsyncSocket& rConnectedSocket) override;
  // Waits until connected. After a failure or the time-out the object holds a fresh
  // socket and may connect again.
  BOOL Connect(LPCSTR lpszHostAddress, UINT nHostPort) override;
  // Sends every byte and returns nBufLen, or SOCKET_ERROR. The time-out bounds the whole
  // call, however slowly the peer reads; when it runs out part of the bytes may have
  // gone, and the connection is of no further use.
  int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;
  // Waits until bytes or the peer's close arrive, then reads once.
  int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;

 private:
  UINT m_nTimeOut = SOCKET_DEFAULT_TIMEOUT;
};
