// Makes sure the PC is on line before a mail goes out, dialling the default
// connection when it is not, and hangs up an automatically dialled connection
// afterwards, through the Windows Internet library loaded by name.
#pragma once

#include <qlwin/types.h>
#include <qlwin/wininet.h>

class CInternetDialer {
 public:
  // Loads the library; without it (or without a function) the operations fail.
  explicit CInternetDialer(LPCSTR libraryName = "WININET.DLL");
  CInternetDialer(const CInternetDialer&) = delete;
  CInternetDialer& operator=(const CInternetDialer&) = delete;
  ~CInternetDialer();

  // 1 already on line, 2 on line by dialling, 0 failed with the reason in the last error.
  int DialIfOffline();
  // The hang-up's result; FALSE with last error 120 without the library.
  BOOL HangUpDialUp();

 private:
  HMODULE m_hWinInet = nullptr;
  PFN_InternetGetConnectedState m_pfnGetConnectedState = nullptr;
  PFN_InternetAutodialHangup m_pfnAutodialHangup = nullptr;
  PFN_InternetAttemptConnect m_pfnAttemptConnect = nullptr;
};

// Through the process-wide dialer, which loads the library when the program starts.
int DialIfOffline();
BOOL HangUpDialUp();
