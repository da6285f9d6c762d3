// Windows sockets over POSIX sockets. The calls that Winsock shares with POSIX by
// name (socket, bind, connect, send, recv, htons, inet_addr, gethostname ...) are
// the POSIX ones and report a failure in errno; WSAErrorFromErrno turns that into
// the Winsock code, which WSASetLastError makes the thread's last error. Winsock's
// last error is the thread's last error (GetLastError), as on Windows.
#pragma once

#include <qlwin/types.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

using WSAPOLLFD = pollfd;
using LPWSAPOLLFD = pollfd*;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;

int WSAGetLastError();
void WSASetLastError(int iError);
// The Winsock code for a POSIX errno value of a socket call; an errno without a
// Winsock counterpart is returned unchanged.
int WSAErrorFromErrno(int error);

// Closes the socket; SOCKET_ERROR with the last error set on failure.
int closesocket(SOCKET s);
// poll(), retried when a signal interrupts it (with the time left); SOCKET_ERROR
// with the last error set on failure.
int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout);
