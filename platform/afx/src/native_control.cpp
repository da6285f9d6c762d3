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
  // The filter is made a child of the native widget, so Qt deletes it along with the widget; it
  // keeps only the control's window handle.
  explicit DialogKeys(HWND window, QObject* parent) : QObject(parent), m_window(window) {}

 protected:
  // Returning true consumes the key, so the widget never sees it. A key that typeThroughLayer
  // declines, such as Ctrl+Enter, still reaches the Enter and Escape check below.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && isLiveWindow(m_window) && qobject_cast<QLineEdit*>(watched) &&
        typeThroughLayer(*static_cast<QKeyEvent*>(event)))
      return true;
    // Outside a line edit, only Enter and Escape are taken from the widget.
    if (event->type() == QEvent::KeyPress && isLiveWindow(m_window)) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      int virtualKey = 0;
      if (key == Qt::Key_Return || key == Qt::Key_Enter) virtualKey = VK_RETURN;
      if (key == Qt::Key_Escape) virtualKey = VK_ESCAPE;
      // A window that answers WM_GETDLGCODE with DLGC_WANTALLKEYS keeps Enter and Escape in its
      // widget; any other window has them routed as dialog keys.
      if (virtualKey &&
          !(SendMessage(m_window, WM_GETDLGCODE, static_cast<WPARAM>(virtualKey), 0) & DLGC_WANTALLKEYS)) {
        // The control's window takes the focus before the key is routed, so the routed key starts
        // from this control rather than from whatever held the focus.
        SetFocus(m_window);
        routeKey(virtualKey, true, 0);
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Plain typing into a single-line box goes the way of every other key: the dialog
  // manager, then WM_KEYDOWN and WM_CHAR to the box, whose default handling edits the
  // text. Keys with Control or Alt, and Shift with movement keys, stay with the widget.
  bool typeThroughLayer(const QKeyEvent& key) {
    // The keypad flag is dropped, so keypad Enter is treated like the main Enter and keypad digits
    // like plain digits.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    int virtualKey = 0;
    switch (key.key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: virtualKey = VK_RETURN; break;
      case Qt::Key_Escape: virtualKey = VK_ESCAPE; break;
      case Qt::Key_Tab: virtualKey = VK_TAB; break;
      case Qt::Key_Backspace: virtualKey = VK_BACK; break;
      case Qt::Key_Delete: virtualKey = VK_DELETE; break;
      case Qt::Key_Left: virtualKey = VK_LEFT; break;
      case Qt::Key_Right: virtualKey = VK_RIGHT; break;
      case Qt::Key_Home: virtualKey = VK_HOME; break;
      case Qt::Key_End: virtualKey = VK_END; break;
      default: break;
    }
    // Delete counts here with the movement keys, so Shift+Delete also stays with the widget, as
    // does Shift with an arrow, Home or End.
    const bool movement = virtualKey == VK_DELETE || virtualKey == VK_LEFT || virtualKey == VK_RIGHT ||
                          virtualKey == VK_HOME || virtualKey == VK_END;
    if (movement && (modifiers & Qt::ShiftModifier)) return false;
    const QString text = key.text();
    // Return, Escape, Tab and Backspace carry their control characters. Delete and the movement
    // keys carry 0, so they produce a key press with no character.
    char character = 0;
    if (virtualKey == VK_RETURN) character = '\r';
    if (virtualKey == VK_ESCAPE) character = 0x1B;
    if (virtualKey == VK_TAB) character = '\t';
    if (virtualKey == VK_BACK) character = 0x08;
    // Only single printable ASCII characters, 0x20 to 0x7E, are taken. For example, typing 'a'
    // gives text "a", which is 0x61, so the character 'a' is routed with the virtual key
    // virtualKeyOfCharacter finds for it. Empty text, such as F1, or text outside that range stays
    // with the widget.
    if (!virtualKey) {
      if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() >= 0x7F) return false;
      character = text[0].toLatin1();
      virtualKey = virtualKeyOfCharacter(character);
    }
    SetFocus(m_window);
    routeKey(virtualKey, true, character);
    return true;
  }

  // This is checked with isLiveWindow on every event, because the window can be destroyed while
  // the widget still waits for its deferred deletion.
  HWND m_window;
};

}  // namespace

// The widget becomes a child of the window's widget, covers the client rectangle, and starts
// enabled unless the window has WS_DISABLED.
void attachNative(HWND window, QWidget* native) {
  auto* state = stateOf<NativeControlState>(window);
  native->setParent(window->widget);
  native->setGeometry(window->clientRect());
  native->setEnabled(!(window->style & WS_DISABLED));
  native->installEventFilter(new DialogKeys(window, native));
  native->show();
  // This must be set before showOwnerPaintedFace, which does nothing without a native widget. A
  // face requested before attaching is only flagged, and it is applied here.
  state->native = native;
  if (state->ownerPaintedFace) showOwnerPaintedFace(window);
}

// The result defaults to 0. When this returns true, the message needs no further handling by the
// control.
bool handleNativeCommon(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  auto* state = stateOf<NativeControlState>(window);
  QWidget* native = state ? state->native.data() : nullptr;
  *result = 0;
  switch (message) {
    // The widget and the overlay both follow the client rectangle, so the overlay stays exactly
    // over the widget.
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
    // Answering 1 tells BeginPaint that the background is erased, so fErase comes back FALSE; the
    // widget's picture covers the whole area.
    case WM_ERASEBKGND: *result = 1; return true;
    case WM_PAINT:
      // With a context in wParam the widget draws itself into it; else into the window.
      if (native && wParam) {
        paintNativeInto(native, reinterpret_cast<HDC>(wParam));
      } else {
        // BeginPaint clears the update region even when no widget is there to draw.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (native) paintNativeInto(native, dc);
        EndPaint(window, &paint);
      }
      return true;
    case WM_DESTROY:
      // Deletion waits for the event loop, so a widget whose own event led to the destroy is not
      // deleted under it.
      if (native) native->deleteLater();
      return true;
    default: return false;
  }
}

// With no selection, start and end are both the cursor position. With a selection, end is start
// plus the selected length: in "hello" with "ell" selected, this gives (1, 4).
POINT selectionOf(QLineEdit* edit) {
  if (!edit->hasSelectedText()) return POINT{edit->cursorPosition(), edit->cursorPosition()};
  const int start = edit->selectionStart();
  return POINT{start, start + static_cast<int>(edit->selectedText().size())};
}

// For example, in "hello" (length 5), setSelection(2, -1) selects from 2 to 5, which is 3
// characters. A start past the end is clamped to 5.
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

// The control's id goes in the low word and the code in the high word, with the control's handle
// as lParam. A window without a parent sends nothing.
void notifyParent(HWND window, UINT code) {
  if (!window->parent) return;
  SendMessage(window->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(window->id), static_cast<int>(code)),
              reinterpret_cast<LPARAM>(window));
}

}  // namespace qlafx
