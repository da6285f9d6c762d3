// Termination signals as a close request. SIGTERM, SIGINT and SIGHUP (the system ending
// the program, Ctrl+C, the terminal going away) reach the main window as WM_CLOSE, the
// message the window manager's close button sends, so that the program saves its
// settings and stops its graph before it ends instead of dying on the spot.
#pragma once

#include <qlafx/window.h>

#include <atomic>
#include <thread>

class CCloseSignals {
 public:
  // Blocks the signals in the calling thread, and so in every thread started after it,
  // and starts the thread that waits for them. Make it before any other thread.
  CCloseSignals();
  CCloseSignals(const CCloseSignals&) = delete;
  CCloseSignals& operator=(const CCloseSignals&) = delete;
  ~CCloseSignals();

 private:
  void Watch();

  std::atomic<bool> m_bStopping{false};
  std::thread m_thread;
};

// The window that a signal closes (NULL: none). A signal that came while there was none
// is delivered as soon as one is set.
void SetCloseSignalTarget(HWND hWnd);
// For a start-up that ends before its window: from now on, while no window is set, a
// signal ends every open loop (a box shown in place of the window) instead of waiting.
void EndLoopsOnCloseSignal();
