// The windows the program waits on: a dialog in its modal loop, a message box, and a
// window that was active when its owner was disabled (a modeless window that acts as a
// modal one). They nest, and the latest shown one holds every other window of the
// program but the ones it owns: it lies above them whatever the window system or the
// program raises, and it takes the activation that one of them would get, its own
// owners included (they are disabled while it waits), so the keys reach it whatever is
// clicked. Internal; user-interface thread only.
#pragma once

#include <qlafx/window.h>

#include <QPointer>
#include <QWidget>

namespace qlafx {

// The top-level widget (null: none) is modal for the life of the object; a shown one is
// raised and activated at once.
class ModalWindow {
 public:
  explicit ModalWindow(QWidget* window);
  ModalWindow(const ModalWindow&) = delete;
  ModalWindow& operator=(const ModalWindow&) = delete;
  ~ModalWindow();

 private:
  QPointer<QWidget> m_window;
};

// A top-level window was disabled: the active window, when the disabled one owns it, is
// modal until that is enabled again.
void windowDisabled(HWND window);
void windowEnabled(HWND window);

// The modal window that holds the top-level widget (neither it nor owned by it), or null.
QWidget* modalWindowAbove(QWidget* window);
// Raises the shown modal windows again, outermost first.
void keepModalWindowsOnTop();
// Gives the activation to the modal window that holds the others.
void activateModalWindow();
// The window system activated a top-level widget of the layer, or a press reached a
// disabled one: one that a modal window holds hands the activation to it, which is
// raised again.
void windowActivated(QWidget* window);

}  // namespace qlafx
