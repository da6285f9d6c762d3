/*
 * Reaches three Internet-library functions through pointers looked up at run time, so that a
 * missing library or export becomes a failed call. A process-wide instance built at start-up backs
 * the free functions.
 */
#include "internet_dialer.h"

#include <qlwin/error.h>
#include <qlwin/library.h>

namespace {

constexpr DWORD kErrorCallNotImplemented = 120;

template <typename Function>
Function Lookup(HMODULE module, LPCSTR name) {
  // Yields null when the module has no such export; the operations check for that.
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

// Loaded during static initialisation, so that the library is there for the whole run.
CInternetDialer theDialer;

}  // namespace

CInternetDialer::CInternetDialer(LPCSTR libraryName) : m_hWinInet(LoadLibrary(libraryName)) {
  // If the load failed, every function pointer stays null, so both operations report failure.
  if (m_hWinInet == nullptr) return;
  m_pfnGetConnectedState = Lookup<PFN_InternetGetConnectedState>(m_hWinInet, "InternetGetConnectedState");
  m_pfnAutodialHangup = Lookup<PFN_InternetAutodialHangup>(m_hWinInet, "InternetAutodialHangup");
  m_pfnAttemptConnect = Lookup<PFN_InternetAttemptConnect>(m_hWinInet, "InternetAttemptConnect");
}

CInternetDialer::~CInternetDialer() {
  if (m_hWinInet != nullptr) {
    FreeLibrary(m_hWinInet);
    m_hWinInet = nullptr;
  }
}

int CInternetDialer::DialIfOffline() {
  if (m_pfnGetConnectedState == nullptr || m_pfnAttemptConnect == nullptr) {
    SetLastError(kErrorCallNotImplemented);
    return 0;
  }
  DWORD flags = 0;
  // The connection flags are read but not used; only the call's result decides the outcome.
  if (m_pfnGetConnectedState(&flags, 0)) return 1;
  const DWORD result = m_pfnAttemptConnect(0);
  // A zero result counts as success. Any other value is passed on as the last error.
  if (result == 0) return 2;
  SetLastError(result);
  return 0;
}

BOOL CInternetDialer::HangUpDialUp() {
  if (m_pfnAutodialHangup == nullptr) {
    SetLastError(kErrorCallNotImplemented);
    return FALSE;
  }
  return m_pfnAutodialHangup(0);
}

// Both free functions forward to the single instance in this file.
int DialIfOffline() { return theDialer.DialIfOffline(); }

BOOL HangUpDialUp() { return theDialer.HangUpDialUp(); }
