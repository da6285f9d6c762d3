/*
 * Turns SIGTERM, SIGINT and SIGHUP into a close request. The constructor blocks the three signals,
 * and a thread takes them one at a time with sigwait and hands each to RequestClose. All state
 * sits in one mutex-guarded target: a window to post WM_CLOSE to, a flag to end the loops instead,
 * and a pending request kept until SetCloseSignalTarget or EndLoopsOnCloseSignal can deliver it.
 */
#include "close_signals.h"

#include <qlafx/message_loop.h>

#include <pthread.h>
#include <signal.h>

#include <mutex>

namespace {

struct CloseTarget {
  std::mutex mutex;
  HWND hWnd = nullptr;
  bool bPending = false;
  bool bEndLoops = false;
};

CloseTarget& Target() {
  static CloseTarget target;
  return target;
}

sigset_t CloseSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

void RequestClose() {
  CloseTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.mutex);
  if (target.hWnd) {
    ::PostMessage(target.hWnd, WM_CLOSE, 0, 0);
  } else if (target.bEndLoops) {
    PostQuitMessage(0);
  } else {
    target.bPending = true;
  }
}

}  // namespace

void SetCloseSignalTarget(HWND hWnd) {
  CloseTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.mutex);
  target.hWnd = hWnd;
  if (hWnd && target.bPending) {
    target.bPending = false;
    ::PostMessage(hWnd, WM_CLOSE, 0, 0);
  }
}

void EndLoopsOnCloseSignal() {
  CloseTarget& target = Target();
  std::lock_guard<std::mutex> lock(target.mutex);
  target.bEndLoops = true;
  if (target.bPending) {
    target.bPending = false;
    PostQuitMessage(0);
  }
}

CCloseSignals::CCloseSignals() {
  const sigset_t set = CloseSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  m_thread = std::thread([this] { Watch(); });
}

CCloseSignals::~CCloseSignals() {
  // The signals stay blocked: one that comes while the program ends changes nothing.
  m_bStopping = true;
  // The stop flag is set before this SIGTERM, so Watch, woken by it in sigwait, returns instead of
  // asking for a close, and join then waits for that return.
  pthread_kill(m_thread.native_handle(), SIGTERM);
  m_thread.join();
}

void CCloseSignals::Watch() {
  const sigset_t set = CloseSignalSet();
  for (;;) {
    int nSignal = 0;
    if (sigwait(&set, &nSignal) != 0) continue;
    if (m_bStopping) return;
    RequestClose();
  }
}
