#include <qlafx/ui_thread_call.h>

#include "window_object.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <qlwin/thread_checker.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Qt hands a posted event to the user-interface thread through locks of its own, which
// the thread checker cannot see. So the calls wait in a queue under a lock of ours, and
// the event Qt carries only says that the queue has work; it is never read. A pause of
// the thread takes the calls from the queue directly.
class CCallQueue final : public QObject {
 public:
  explicit CCallQueue(QThread* pThread) { moveToThread(pThread); }

  void Post(std::function<void()> call) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_calls.push_back(std::move(call));
    }
    m_posted.notify_one();
    // Qt owns a posted event and deletes it once delivered, on this queue's thread.
    QEvent* const event = new QEvent(QEvent::User);
    AnnounceHandOff(event);
    QCoreApplication::postEvent(this, event);
  }

  // Runs the calls as they come until the deadline, each painting at once.
  void RunUntil(Clock::time_point deadline) {
    for (;;) {
      std::function<void()> call;
      {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_posted.wait_until(lock, deadline, [this] { return !m_calls.empty(); })) return;
        call = std::move(m_calls.front());
        m_calls.pop_front();
      }
      call();
      // Only the screen updates the call asked for are delivered; every other event waits.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
  }

 protected:
  void customEvent(QEvent* event) override {
    AcceptHandOff(event);
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Taken already by a pause.
      if (m_calls.empty()) return;
      call = std::move(m_calls.front());
      m_calls.pop_front();
    }
    call();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_calls;
};

// Null while there is no application.
CCallQueue* CallQueue() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return nullptr;
  // Kept to the end of the process, like the application object: Qt's globals are gone
  // by the time static objects are destroyed.
  static CCallQueue* const queue = new CCallQueue(application->thread());
  return queue;
}

}  // namespace

bool PostToUserInterfaceThread(std::function<void()> call) {
  CCallQueue* const queue = CallQueue();
  if (queue == nullptr) return false;
  queue->Post(std::move(call));
  return true;
}

void Sleep(DWORD dwMilliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
  CCallQueue* const queue = qlafx::onUserInterfaceThread() ? CallQueue() : nullptr;
  if (queue == nullptr) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  queue->RunUntil(deadline);
}
