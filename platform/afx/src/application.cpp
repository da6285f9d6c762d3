// The application object the windows live in, the posted-message queue and the loop.
#include <qlafx/message_loop.h>

#include "posted_queue.h"
#include "window_object.h"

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

class PostedMessageEvent : public QEvent {
 public:
  explicit PostedMessageEvent(const MSG& message) : QEvent(messageType()), message(message) {}
  static Type messageType() {
    static const Type type = static_cast<Type>(QEvent::registerEventType());
    return type;
  }
  MSG message;
};

class PostedCallEvent : public QEvent {
 public:
  explicit PostedCallEvent(std::function<void()> call) : QEvent(callType()), call(std::move(call)) {}
  static Type callType() {
    static const Type type = static_cast<Type>(QEvent::registerEventType());
    return type;
  }
  std::function<void()> call;
};

}  // namespace

void PostedQueue::customEvent(QEvent* event) {
  if (event->type() == PostedMessageEvent::messageType()) {
    MSG message = static_cast<PostedMessageEvent*>(event)->message;
    if (message.hwnd && isLiveWindow(message.hwnd)) dispatchMessage(message);
  } else if (event->type() == PostedCallEvent::callType()) {
    static_cast<PostedCallEvent*>(event)->call();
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
  QCoreApplication::postEvent(queueObject(), new PostedMessageEvent(message));
  return true;
}

bool postCall(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(queueMutex());
  if (!queueObject()) return false;
  QCoreApplication::postEvent(queueObject(), new PostedCallEvent(std::move(call)));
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
