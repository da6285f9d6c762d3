// The application object the windows live in, the posted-message queue and the loop.
#include <qlafx/message_loop.h>

#include "modal_loop.h"
#include "posted_queue.h"
#include "testing_hooks.h"
#include "window_object.h"

#include <qlwin/thread_checker.h>

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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

// A quit is requested from any thread and taken on the user-interface thread.
struct QuitRequest {
  std::atomic<bool> requested{false};
  std::atomic<int> exitCode{0};
};

QuitRequest& quitRequest() {
  static QuitRequest request;
  return request;
}

// The windows whose loops run, innermost last; NULL for a loop of no window. Touched on
// the user-interface thread only.
std::vector<HWND>& runningLoops() {
  static std::vector<HWND> loops;
  return loops;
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
  // A window that gets a native window of its own (an owned window, so that the window
  // system learns its owner) leaves its owner's child windows inside the owner's native
  // window: every mouse event on the owner's face then reaches the owner's native window,
  // whose last pointer position the window system's move by the caption starts from.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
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

bool runLoop(HWND dialog, const std::string& name, const std::function<bool()>& done) {
  ensureApplication();
  std::vector<HWND>& loops = runningLoops();
  loops.push_back(dialog);
  logModalLoop("open", name);
  // The entry goes however the loop ends.
  struct Entry {
    std::vector<HWND>& loops;
    std::string name;  // a copy: the dialog may be gone by the end
    ~Entry() {
      loops.pop_back();
      logModalLoop("end", name);
    }
  } entry{loops, name};
  while (!done()) {
    if (quitRequest().requested) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
  return true;
}

}  // namespace qlafx

void PumpWaitingMessages() {
  qlafx::ensureApplication();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int RunMessageLoop() {
  qlafx::runLoop(nullptr, std::string(), [] { return false; });
  // This loop takes the request: the next loop runs again.
  qlafx::quitRequest().requested = false;
  return qlafx::quitRequest().exitCode;
}

void PostQuitMessage(int exitCode) {
  qlafx::QuitRequest& request = qlafx::quitRequest();
  request.exitCode = exitCode;
  request.requested = true;
  // Wakes the loop that waits for events; it then sees the request.
  qlafx::postCall([] {});
}

BOOL IsModalLoopAbove(HWND window) {
  const std::vector<HWND>& loops = qlafx::runningLoops();
  const auto own = std::find(loops.rbegin(), loops.rend(), window);
  if (own == loops.rend()) return loops.empty() ? FALSE : TRUE;
  return own == loops.rbegin() ? FALSE : TRUE;
}
