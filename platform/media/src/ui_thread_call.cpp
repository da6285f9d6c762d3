#include "ui_thread_call.h"

#include <QCoreApplication>
#include <QMetaObject>

bool PostToUserInterfaceThread(std::function<void()> call) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  return QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}
