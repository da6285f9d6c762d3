// The user-interface thread's queue of posted messages and calls. Internal.
#pragma once

#include <qlafx/messages.h>

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace qlafx {

// Qt hands a posted event to the user-interface thread through locks of its own, which
// the thread checker cannot see. So what is posted waits here under a lock of ours, in
// the order it was posted, and each event Qt carries only says that one item waits; the
// event itself is never read.
class PostedQueue : public QObject {
 public:
  using QObject::QObject;
  void Post(const MSG& message);
  void Post(std::function<void()> call);

 protected:
  void customEvent(QEvent* event) override;

 private:
  struct Item {
    MSG message;
    std::function<void()> call;  // empty for a message
  };
  void Push(Item item);

  std::mutex m_lock;
  std::deque<Item> m_items;
};

// Safe from any thread; false before the application exists.
bool postToQueue(const MSG& message);
bool postCall(std::function<void()> call);

}  // namespace qlafx
