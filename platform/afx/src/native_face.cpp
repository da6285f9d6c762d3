// The window's picture laid over a native control's widget.
#include <qlafx/native_face.h>

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "device_context.h"
#include "input_routing.h"
#include "native_control.h"
#include "window_widget.h"

namespace qlafx {
namespace {

// The overlay lets the mouse through to the native widget below it; it only shows the window's own
// picture.
class FaceOverlay : public QWidget {
 public:
  FaceOverlay(HWND window, QWidget* parent) : QWidget(parent), m_window(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // Any pending WM_PAINT is run first, so the copied surface is current for the exposed rectangle.
  void paintEvent(QPaintEvent* event) override {
    if (!isLiveWindow(m_window)) return;
    paintIfInvalid(m_window);
    QPainter painter(this);
    drawSurface(m_window, painter, event->rect());
  }

 private:
  HWND m_window;
};

// The middle button and any other button map to None.
MouseButton buttonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    default: return MouseButton::None;
  }
}

// Watches the widget and its parts: mouse input goes on to the window as messages,
// and any input asks the window to repaint once the widget has handled it.
class InputWatcher : public QObject {
 public:
  InputWatcher(HWND window, QObject* parent) : QObject(parent), m_window(window) {}

 protected:
  // The filter never consumes an event: the widget still handles everything, and the window only
  // gets copies of mouse input and repaint requests. Once the window is gone, the filter does
  // nothing.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!isLiveWindow(m_window)) return false;
    switch (event->type()) {
      case QEvent::MouseMove: forward(watched, MouseAction::Move, static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonPress: forward(watched, MouseAction::Press, static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonRelease: forward(watched, MouseAction::Release, static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonDblClick:
        forward(watched, MouseAction::DoubleClick, static_cast<QMouseEvent*>(event));
        break;
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Leave: repaintAfter(); break;
      // Parts that the widget creates after the face was shown are watched as well.
      case QEvent::ChildAdded:
        if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
          child->installEventFilter(this);
        break;
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // A part in another top-level window than the native widget is not forwarded, but a repaint is
  // still asked for.
  void forward(QObject* watched, MouseAction action, const QMouseEvent* event) {
    // A dropped list is a window of its own: what happens there is not over the control.
    auto* part = qobject_cast<QWidget*>(watched);
    auto* native = qobject_cast<QWidget*>(parent());
    if (part && native && part->window() == native->window())
      routeMouse(action, buttonOf(event), event->globalPosition().toPoint());
    repaintAfter();
  }
  // InvalidateRect only marks the area and schedules an update, so the repaint comes after the
  // widget has handled the event.
  void repaintAfter() {
    if (isLiveWindow(m_window)) InvalidateRect(m_window, nullptr, FALSE);
  }

  HWND m_window;
};

}  // namespace

// A dead context draws nothing. The image goes where the context's logical (0,0) falls: if that
// maps to device (10,5), the image is drawn at (10,5).
void paintNativeInto(QWidget* native, HDC dc) {
  if (!isLiveDC(dc)) return;
  const QImage image = native->grab().toImage();
  const QPoint origin = dc->toDevice(0, 0);
  paintWithQt(dc, QRect(origin, image.size()), [&](QPainter& painter) { painter.drawImage(origin, image); });
}

// This takes effect once per window. It stops when there is no native widget or no window widget,
// or when an overlay already exists. The overlay is raised above the native widget, and the
// watcher goes with the native widget when it is deleted.
void showOwnerPaintedFace(HWND window) {
  auto* state = stateOf<NativeControlState>(window);
  if (!state || !state->native || state->faceOverlay || !window->widget) return;
  auto* watcher = new InputWatcher(window, state->native);
  state->native->installEventFilter(watcher);
  for (QWidget* part : state->native->findChildren<QWidget*>()) part->installEventFilter(watcher);
  auto* overlay = new FaceOverlay(window, window->widget);
  overlay->setGeometry(window->clientRect());
  overlay->show();
  overlay->raise();
  state->faceOverlay = overlay;
}

}  // namespace qlafx

// This gives FALSE for a window without native-control state. The flag lets attachNative apply the
// face when the widget is attached later.
BOOL SetOwnerPaintedFace(HWND window) {
  auto* state = qlafx::stateOf<qlafx::NativeControlState>(window);
  if (!state) return FALSE;
  state->ownerPaintedFace = true;
  qlafx::showOwnerPaintedFace(window);
  return TRUE;
}
