// The modal windows and their place above the rest of the program.
#include "modal_windows.h"

#include "window_object.h"
#include "window_widget.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace qlafx {
namespace {

struct Modal {
  QPointer<QWidget> window;
  // The window whose disabling made it modal, for a window that acts as a modal one.
  HWND disabledOwner;
};

// Outermost first.
std::vector<Modal>& modals() {
  static std::vector<Modal> list;
  return list;
}

void forgetGone() {
  auto& list = modals();
  list.erase(std::remove_if(list.begin(), list.end(), [](const Modal& m) { return !m.window; }), list.end());
}

QWidget* innermostShown() {
  forgetGone();
  const auto& list = modals();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->window->isVisible()) return it->window;
  return nullptr;
}

HWND windowOf(QWidget* widget) {
  auto* layerWidget = dynamic_cast<WindowWidget*>(widget);
  return layerWidget && isLiveWindow(layerWidget->window) ? layerWidget->window : nullptr;
}

// Whether the widget is the other or owned by it: an owned window is the toolkit's child
// of its owner's window.
bool isOwnedBy(QWidget* window, QWidget* owner) {
  for (QWidget* w = window; w; w = w->parentWidget())
    if (w == owner) return true;
  return false;
}

bool ownedBy(HWND window, HWND owner) {
  for (HWND o = window ? window->owner : nullptr; o; o = o->owner)
    if (o == owner) return true;
  return false;
}

}  // namespace

ModalWindow::ModalWindow(QWidget* window) : m_window(window) {
  if (!window) return;
  modals().push_back(Modal{window, nullptr});
  if (window->isVisible()) {
    keepModalWindowsOnTop();
    activateModalWindow();
  }
}

ModalWindow::~ModalWindow() {
  if (!m_window) return;
  auto& list = modals();
  list.erase(std::remove_if(list.begin(), list.end(), [this](const Modal& m) { return m.window == m_window; }),
             list.end());
}

void windowDisabled(HWND window) {
  HWND active = GetActiveWindow();
  if (ownedBy(active, window) && IsWindowVisible(active) && IsWindowEnabled(active) && active->widget)
    modals().push_back(Modal{active->widget.data(), window});
}

void windowEnabled(HWND window) {
  auto& list = modals();
  list.erase(std::remove_if(list.begin(), list.end(), [window](const Modal& m) { return m.disabledOwner == window; }),
             list.end());
}

QWidget* modalWindowAbove(QWidget* window) {
  QWidget* modal = innermostShown();
  return modal && window && !isOwnedBy(window, modal) ? modal : nullptr;
}

void keepModalWindowsOnTop() {
  forgetGone();
  // A copy: raising may run code that opens or ends one.
  const std::vector<Modal> list = modals();
  for (const Modal& modal : list) {
    if (!modal.window || !modal.window->isVisible()) continue;
    if (HWND window = windowOf(modal.window)) raiseTopLevel(window);
    modal.window->raise();
  }
}

void activateModalWindow() {
  QWidget* modal = innermostShown();
  if (!modal) return;
  if (HWND window = windowOf(modal)) {
    SetActiveWindow(window);
  } else {
    modal->activateWindow();
  }
}

void windowActivated(QWidget* window) {
  if (!modalWindowAbove(window)) return;
  // Later, once the window system has finished the activation it is in.
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    if (!innermostShown()) return;
    keepModalWindowsOnTop();
    activateModalWindow();
  });
}

}  // namespace qlafx
