#include "ui_thread_call.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <qlwin/thread_checker.h>

#include <deque>
#include <mutex>

namespace {

// Qt hands a posted event to the user-interface thread through locks of its own, which
// the thread checker cannot see. So the calls wait in a queue under a lock of ours, and
// the event Qt carries only says that the queue has work; it is never read.
class CCallQueue final : public QObject {
 public:
  explicit CCallQueue(QThread* pThread) { moveToThread(pThread); }

  void Post(std::function<void()> call) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_calls.push_back(std::move(call));
    }
    // Qt owns a posted event and deletes it once delivered, on this queue's thread.
    QEvent* const event = new QEvent(QEvent::User);
    AnnounceHandOff(event);
    QCoreApplication::postEvent(this, event);
  }

 protected:
  void customEvent(QEvent* event) override {
    AcceptHandOff(event);
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_calls.empty()) return;
      call = std::move(m_calls.front());
      m_calls.pop_front();
    }
    call();
  }

 private:
  std::mutex m_lock;
  std::deque<std::function<void()>> m_calls;
};

}  // namespace

bool PostToUserInterfaceThread(std::function<void()> call) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  // Kept to the end of the process, like the application object: Qt's globals are gone
  // by the time static objects are destroyed.
  static CCallQueue* const queue = new CCallQueue(application->thread());
  queue->Post(std::move(call));
  return true;
}
