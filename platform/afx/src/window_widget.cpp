// The widget behind every window.
#include "window_widget.h"

#include "input_routing.h"
#include "modal_windows.h"
#include "window_object.h"

#include <qlafx/cwnd.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace qlafx {
namespace {

MouseButton buttonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    default: return MouseButton::None;
  }
}

int virtualKeyOf(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    default: return (key >= 0x20 && key < 0x7F) ? virtualKeyOfCharacter(static_cast<char>(key)) : 0;
  }
}

}  // namespace

WindowWidget::WindowWidget(HWND window, QWidget* parent) : QWidget(parent), window(window) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void drawSurface(HWND window, QPainter& painter, const QRect& area) {
  if (!isLiveWindow(window) || !window->surface) return;
  const Bitmap& surface = *window->surface;
  if (surface.width() == 0 || surface.height() == 0) return;
  // A window's image holds 0xFF in every fourth byte: its rows are already the screen's
  // format, and go over without a copy.
  const QImage image(reinterpret_cast<const uchar*>(surface.row(0)), surface.width(), surface.height(),
                     surface.width() * 4, QImage::Format_RGB32);
  const QRect part = area & image.rect();
  if (!part.isEmpty()) painter.drawImage(part.topLeft(), image, part);
}

void WindowWidget::paintEvent(QPaintEvent* event) {
  if (!window || !isLiveWindow(window)) return;
  paintIfInvalid(window);
  QPainter painter(this);
  drawSurface(window, painter, event->rect());
}

void WindowWidget::mousePressEvent(QMouseEvent* event) {
  routeMouse(MouseAction::Press, buttonOf(event), event->globalPosition().toPoint(), window);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  routeMouse(MouseAction::Release, buttonOf(event), event->globalPosition().toPoint(), window);
}

void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  routeMouse(MouseAction::DoubleClick, buttonOf(event), event->globalPosition().toPoint(), window);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
  routeMouse(MouseAction::Move, MouseButton::None, event->globalPosition().toPoint(), window);
}

void WindowWidget::wheelEvent(QWheelEvent* event) {
  routeWheel(event->angleDelta().y(), event->globalPosition().toPoint(), window);
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  routeKey(virtualKeyOf(event->key()), true, text.size() == 1 && text[0].unicode() < 0x80 ? text[0].toLatin1() : 0);
}

void WindowWidget::keyReleaseEvent(QKeyEvent* event) { routeKey(virtualKeyOf(event->key()), false, 0); }

void WindowWidget::moveEvent(QMoveEvent* event) {
  // The window system moved a top-level window.
  if (!window || !isLiveWindow(window) || window->isChild() || !isWindow()) return;
  if (event->pos() == window->rect.topLeft()) return;
  window->rect.moveTopLeft(event->pos());
  SendMessage(window, WM_MOVE, 0, MAKELPARAM(event->pos().x(), event->pos().y()));
}

void WindowWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow()) windowActivated(this);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!window || !isLiveWindow(window)) return;
  // The window manager's close of a window that waits on a modal one is a click on a
  // disabled window: the modal one gets the keys, and the window stays. The program's
  // main window is closed all the same (its task bar entry, a close asked of the window
  // manager): the program ends its boxes and dialogs itself, as it does for a signal.
  const CWnd* main = AfxGetMainWnd();
  if ((window->style & WS_DISABLED) && !(main && main->m_hWnd == window)) {
    windowActivated(this);
    return;
  }
  PostMessage(window, WM_CLOSE, 0, 0);
}

}  // namespace qlafx
