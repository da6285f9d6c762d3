// The filter graph's event queue: events reported by its filters on any thread, fetched
// by the graph's owner, who is told of each by a message posted to its window.
#pragma once

#include <qlafx/gdi.h>

#include <condition_variable>
#include <deque>
#include <mutex>

class CGraphEvents {
 public:
  // Queues the event and posts the notification message, when a window is registered.
  void Notify(long code, LONG_PTR param1, LONG_PTR param2);
  // The oldest event; E_ABORT when none arrives within msTimeout (negative: no limit).
  HRESULT GetEvent(long* pCode, LONG_PTR* pParam1, LONG_PTR* pParam2, long msTimeout);
  void SetNotifyWindow(HWND hwnd, UINT message, LONG_PTR instanceData);
  // Drops the completions still queued: they end a run that a stop has already ended,
  // and a handler that rewinds on completion would otherwise start the stopped graph again.
  void DiscardCompletions();

 private:
  struct Event {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
  };

  std::mutex m_lock;
  std::condition_variable m_queued;
  std::deque<Event> m_events;
  HWND m_hwnd = nullptr;
  UINT m_message = 0;
  LONG_PTR m_instanceData = 0;
};
