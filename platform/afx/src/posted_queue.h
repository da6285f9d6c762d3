// The user-interface thread's queue of posted messages and calls. Internal.
#pragma once

#include <qlafx/messages.h>

#include <QObject>

#include <functional>

namespace qlafx {

class PostedQueue : public QObject {
 public:
  using QObject::QObject;

 protected:
  void customEvent(QEvent* event) override;
};

// Safe from any thread; false before the application exists.
bool postToQueue(const MSG& message);
bool postCall(std::function<void()> call);

}  // namespace qlafx
