// Shared handling of the controls with a Qt widget inside.
#include "native_control.h"

#include "input_routing.h"
#include "window_widget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace qlafx {
namespace {

// Enter, Escape and Tab typed into a native control reach the layer's routing, so
// that dialogs see them as they see every other key.
class DialogKeys : public QObject {
 public:
  explicit DialogKeys(HWND window, QObject* parent) : QObject(parent), m_window(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && isLiveWindow(m_window)) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      int virtualKey = 0;
      if (key == Qt::Key_Return || key == Qt::Key_Enter) virtualKey = VK_RETURN;
      if (key == Qt::Key_Escape) virtualKey = VK_ESCAPE;
      if (virtualKey && !(SendMessage(m_window, WM_GETDLGCODE, static_cast<WPARAM>(virtualKey), 0) & DLGC_WANTALLKEYS)) {
        SetFocus(m_window);
        routeKey(virtualKey, true, 0);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  HWND m_window;
};

}  // namespace

void attachNative(HWND window, QWidget* native) {
  auto* state = stateOf<NativeControlState>(window);
  native->setParent(window->widget);
  native->setGeometry(window->clientRect());
  native->setEnabled(!(window->style & WS_DISABLED));
  native->installEventFilter(new DialogKeys(window, native));
  native->show();
  state->native = native;
  if (state->ownerPaintedFace) showOwnerPaintedFace(window);
}

bool handleNativeCommon(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  auto* state = stateOf<NativeControlState>(window);
  QWidget* native = state ? state->native.data() : nullptr;
  *result = 0;
  switch (message) {
    case WM_SIZE:
      if (native) native->setGeometry(window->clientRect());
      if (state && state->faceOverlay) state->faceOverlay->setGeometry(window->clientRect());
      return true;
    case WM_ENABLE:
      if (native) native->setEnabled(wParam != 0);
      return true;
    case WM_SETFOCUS:
      if (native) native->setFocus();
      return true;
    case WM_ERASEBKGND:
      *result = 1;
      return true;
    case WM_PAINT:
      // With a context in wParam the widget draws itself into it; else into the window.
      if (native && wParam) {
        paintNativeInto(native, reinterpret_cast<HDC>(wParam));
      } else {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (native) paintNativeInto(native, dc);
        EndPaint(window, &paint);
      }
      return true;
    case WM_DESTROY:
      if (native) native->deleteLater();
      return true;
    default: return false;
  }
}

POINT selectionOf(QLineEdit* edit) {
  if (!edit->hasSelectedText()) return POINT{edit->cursorPosition(), edit->cursorPosition()};
  const int start = edit->selectionStart();
  return POINT{start, start + static_cast<int>(edit->selectedText().size())};
}

void setSelection(QLineEdit* edit, int start, int end) {
  if (start < 0) {
    edit->deselect();
    return;
  }
  const int length = static_cast<int>(edit->text().size());
  start = std::min(start, length);
  if (end < 0 || end > length) end = length;
  edit->setSelection(start, end - start);
}

void notifyParent(HWND window, UINT code) {
  if (!window->parent) return;
  SendMessage(window->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(window->id), static_cast<int>(code)),
              reinterpret_cast<LPARAM>(window));
}

}  // namespace qlafx
