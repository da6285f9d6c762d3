// Numbered window timers. Setting a running number restarts it with the new period.
#include "window_object.h"

#include <QTimer>

using namespace qlafx;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (!isLiveWindow(window) || !onUserInterfaceThread()) return 0;
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(static_cast<int>(std::min<UINT>(elapse, 0x7FFFFFFF)));
  QObject::connect(timer.get(), &QTimer::timeout, [window, id, proc] {
    if (!isLiveWindow(window) || !window->timers.count(id)) return;
    if (proc)
      proc(window, WM_TIMER, id, 0);
    else
      SendMessage(window, WM_TIMER, id, 0);
  });
  timer->start();
  window->timers[id] = std::move(timer);
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  if (!isLiveWindow(window)) return FALSE;
  auto it = window->timers.find(id);
  if (it == window->timers.end()) return FALSE;
  // The timer may be the one whose tick is running: it is stopped now, freed later.
  it->second->stop();
  it->second.release()->deleteLater();
  window->timers.erase(it);
  return TRUE;
}
