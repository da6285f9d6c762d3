// The three functions of the Windows Internet library that the program loads by
// name to check the connection state and dial when off line. On Linux the library
// reports on line when a network interface other than loopback is up and running;
// it cannot dial.
#pragma once

#include <qlwin/types.h>

constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;

extern "C" {
// TRUE, with INTERNET_CONNECTION_LAN in the flags, when on line; else FALSE, flags 0.
BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD dwReserved);
// 0 when on line; off line, 120 (ERROR_CALL_NOT_IMPLEMENTED): there is no dialler.
DWORD InternetAttemptConnect(DWORD dwReserved);
// TRUE: nothing is ever dialled, so nothing needs hanging up.
BOOL InternetAutodialHangup(DWORD dwReserved);
}

using PFN_InternetGetConnectedState = decltype(&InternetGetConnectedState);
using PFN_InternetAttemptConnect = decltype(&InternetAttemptConnect);
using PFN_InternetAutodialHangup = decltype(&InternetAutodialHangup);
