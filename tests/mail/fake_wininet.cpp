// A scripted Internet library for the dial-up holder's tests, loaded by name like
// the real one.
#include <qlwin/types.h>

namespace {

BOOL g_connected = TRUE;
DWORD g_attemptResult = 0;
BOOL g_hangUpResult = TRUE;
int g_attempts = 0;

}  // namespace

extern "C" {

BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD) {
  if (lpdwFlags != nullptr) *lpdwFlags = g_connected ? 0x02 : 0;
  return g_connected;
}

DWORD InternetAttemptConnect(DWORD) {
  ++g_attempts;
  return g_attemptResult;
}

BOOL InternetAutodialHangup(DWORD) { return g_hangUpResult; }

void FakeWinInetScript(BOOL connected, DWORD attemptResult, BOOL hangUpResult) {
  g_connected = connected;
  g_attemptResult = attemptResult;
  g_hangUpResult = hangUpResult;
  g_attempts = 0;
}

int FakeWinInetAttempts() { return g_attempts; }
}
