// The application object the windows live in, the posted-message queue and the loop.
#include <qlafx/message_loop.h>

#include "posted_queue.h"
#include "window_object.h"

#include <qlwin/thread_checker.h>

#include <QApplication>
#include <QThread>

#include <memory>
#include <mutex>

namespace qlafx {
namespace {

PostedQueue*& queueObject() {
  static PostedQueue* queue = nullptr;
  return queue;
}

std::mutex& queueMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void PostedQueue::Post(const MSG& message) { Push(Item{message, nullptr}); }

void PostedQueue::Post(std::function<void()> call) { Push(Item{MSG{}, std::move(call)}); }

void PostedQueue::Push(Item item) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.push_back(std::move(item));
  }
  // Qt owns a posted event and deletes it once delivered, on this queue's thread.
  QEvent* const event = new QEvent(QEvent::User);
  AnnounceHandOff(event);
  QCoreApplication::postEvent(this, event);
}

void PostedQueue::customEvent(QEvent* event) {
  AcceptHandOff(event);
  Item item;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_items.empty()) return;
    item = std::move(m_items.front());
    m_items.pop_front();
  }
  if (item.call) {
    item.call();
  } else if (item.message.hwnd && isLiveWindow(item.message.hwnd)) {
    dispatchMessage(item.message);
  }
}

void ensureApplication() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "quorbel-live";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own globals are gone by the time static
    // objects are destroyed, so the application object must not be destroyed then.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
  }
  std::lock_guard<std::mutex> lock(queueMutex());
  if (!queueObject()) queueObject() = new PostedQueue(QCoreApplication::instance());
}

bool onUserInterfaceThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool postToQueue(const MSG& message) {
  std::lock_guard<std::mutex> lock(queueMutex());
  if (!queueObject()) return false;
  queueObject()->Post(message);
  return true;
}

bool postCall(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(queueMutex());
  if (!queueObject()) return false;
  queueObject()->Post(std::move(call));
  return true;
}

}  // namespace qlafx

void PumpWaitingMessages() {
  qlafx::ensureApplication();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int RunMessageLoop() {
  qlafx::ensureApplication();
  return QApplication::exec();
}

void PostQuitMessage(int exitCode) {
  if (QCoreApplication::instance()) QCoreApplication::exit(exitCode);
}
