/*
 * Implements the event queue, where one mutex guards both the queued events and the notification
 * window settings.
 */
#include "graph_events.h"

#include <qlafx/window.h>
#include <qlmedia/media_events.h>

#include <algorithm>
#include <chrono>

void CGraphEvents::Notify(long code, LONG_PTR param1, LONG_PTR param2) {
  HWND hwnd = nullptr;
  UINT message = 0;
  LONG_PTR instanceData = 0;
  {
    // The window settings are copied under the lock and used after it is released, so PostMessage
    // never runs with m_lock held and a concurrent SetNotifyWindow cannot leave them half-changed.
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back({code, param1, param2});
    hwnd = m_hwnd;
    message = m_message;
    instanceData = m_instanceData;
  }
  m_queued.notify_all();
  if (hwnd != nullptr) PostMessage(hwnd, message, 0, instanceData);
}

HRESULT CGraphEvents::GetEvent(long* pCode, LONG_PTR* pParam1, LONG_PTR* pParam2, long msTimeout) {
  if (pCode == nullptr || pParam1 == nullptr || pParam2 == nullptr) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_lock);
  const auto queued = [this] { return !m_events.empty(); };
  if (msTimeout < 0) {
    // The predicate checks the queue again, so a spurious wake, or another thread taking the event
    // first, just leads back into waiting.
    m_queued.wait(lock, queued);
  } else if (!m_queued.wait_for(lock, std::chrono::milliseconds(msTimeout), queued)) {
    return E_ABORT;
  }
  const Event event = m_events.front();
  m_events.pop_front();
  *pCode = event.code;
  *pParam1 = event.param1;
  *pParam2 = event.param2;
  return S_OK;
}

void CGraphEvents::SetNotifyWindow(HWND hwnd, UINT message, LONG_PTR instanceData) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hwnd = hwnd;
  m_message = message;
  m_instanceData = instanceData;
}

void CGraphEvents::DiscardCompletions() {
  std::lock_guard<std::mutex> lock(m_lock);
  // The remaining events keep their order, and only EC_COMPLETE entries are removed.
  m_events.erase(std::remove_if(m_events.begin(), m_events.end(), [](const Event& e) { return e.code == EC_COMPLETE; }),
                 m_events.end());
}
