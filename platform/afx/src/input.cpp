// Mouse and keyboard input: hit testing with window regions, capture, focus, the
// active window, key state, and moving a window by its caption.
#include "input_routing.h"
#include "modal_windows.h"
#include "window_classes.h"
#include "window_widget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qlafx {
namespace {

struct InputState {
  HWND capture = nullptr;
  HWND focus = nullptr;
  HWND active = nullptr;
  bool leftDown = false;
  bool rightDown = false;
  QPoint cursor;
  // Where the left button went down last.
  QPoint pressPoint;
  // The manual caption move: the window and the offset of the cursor in it.
  HWND moving = nullptr;
  QPoint moveOffset;
  // The window whose move the window system was asked to take over for the left
  // button's press.
  HWND systemMoving = nullptr;
};

InputState& state() {
  static InputState input;
  return input;
}

bool containsPoint(HWND window, const QPoint& screenPoint) {
  const QPoint local = screenPoint - screenOrigin(window);
  if (!window->clientRect().contains(local)) return false;
  return !window->shape || window->shape->contains(local);
}

// A disabled control gives its input to its parent; *overDisabled then tells so.
HWND deepestChildAt(HWND window, const QPoint& screenPoint, bool* overDisabled = nullptr) {
  for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
    HWND child = *it;
    if (!(child->style & WS_VISIBLE) || transparentToMouse(child) || !containsPoint(child, screenPoint)) continue;
    if (child->style & WS_DISABLED) {
      if (overDisabled) *overDisabled = true;
      return window;
    }
    return deepestChildAt(child, screenPoint, overDisabled);
  }
  return window;
}

// Asks an X11 window manager to end the move it was asked to take over. A release of
// the button that came before the window manager took the pointer never reaches it, and
// it would move the window until the next click.
void cancelSystemMove(HWND top) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection() || !top->widget) return;
  xcb_connection_t* connection = x11->connection();
  static constexpr char kMoveResize[] = "_NET_WM_MOVERESIZE";
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kMoveResize - 1, kMoveResize), nullptr),
      &std::free);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!atom || !screen) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(top->widget->winId());
  message.type = atom->atom;
  constexpr uint32_t kMoveResizeCancel = 11;
  message.data.data32[2] = kMoveResizeCancel;
  xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

WPARAM keyFlags() {
  WPARAM flags = 0;
  if (state().leftDown) flags |= MK_LBUTTON;
  if (state().rightDown) flags |= MK_RBUTTON;
  return flags;
}

UINT mouseMessage(MouseAction action, MouseButton button) {
  const bool left = button == MouseButton::Left;
  switch (action) {
    case MouseAction::Press: return left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    case MouseAction::Release: return left ? WM_LBUTTONUP : WM_RBUTTONUP;
    case MouseAction::DoubleClick: return left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    case MouseAction::Move: return WM_MOUSEMOVE;
  }
  return WM_NULL;
}

bool continueCaptionMove(MouseAction action, const QPoint& screenPoint) {
  InputState& input = state();
  if (!input.moving) return false;
  if (!isLiveWindow(input.moving)) {
    input.moving = nullptr;
    return false;
  }
  if (action == MouseAction::Move && input.leftDown) {
    const QPoint topLeft = screenPoint - input.moveOffset;
    SetWindowPos(input.moving, nullptr, topLeft.x(), topLeft.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (action == MouseAction::Release || !input.leftDown) {
    input.moving = nullptr;
  }
  return true;
}

// Whether the window system shows the top-level window. A window asked to minimise is
// still shown where nothing hides it (no window manager).
bool shownOnScreen(HWND top) {
  if (!(top->style & WS_VISIBLE)) return false;
  if (!top->widget || !top->widget->isMinimized()) return true;
  const QWindow* handle = top->widget->windowHandle();
  return handle && handle->isExposed();
}

}  // namespace

HWND hitTest(const QPoint& screenPoint, HWND receiver) {
  // Input that the window system gave to a window's widget is that window's.
  HWND top = isLiveWindow(receiver) ? receiver : nullptr;
  while (top && top->isChild()) top = top->parent;
  if (top && (top->style & WS_VISIBLE) && containsPoint(top, screenPoint)) return deepestChildAt(top, screenPoint);
  const std::vector<HWND> windows = topLevelWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    top = *it;
    if (!shownOnScreen(top) || !containsPoint(top, screenPoint)) continue;
    return deepestChildAt(top, screenPoint);
  }
  return nullptr;
}

void releaseCaptureOf(HWND window) {
  HWND capture = state().capture;
  if (capture && (capture == window || IsChild(window, capture))) ReleaseCapture();
}

void forgetWindowInput(HWND window) {
  InputState& input = state();
  if (input.focus == window) input.focus = nullptr;
  if (input.active == window) input.active = nullptr;
  if (input.moving == window) input.moving = nullptr;
  if (input.systemMoving == window) input.systemMoving = nullptr;
  if (input.capture == window) input.capture = nullptr;
}

void startCaptionMove(HWND window) {
  InputState& input = state();
  HWND top = window;
  while (top && top->isChild()) top = top->parent;
  if (!top || !input.leftDown) return;
  // A press on a disabled control moves nothing.
  bool overDisabled = false;
  deepestChildAt(top, input.pressPoint, &overDisabled);
  if (overDisabled) return;
  // The window system's own move where it has one.
  if (top->widget && top->widget->windowHandle() && top->widget->windowHandle()->startSystemMove()) {
    input.systemMoving = top;
    return;
  }
  input.moving = top;
  input.moveOffset = input.cursor - top->rect.topLeft();
}

void routeMouse(MouseAction action, MouseButton button, const QPoint& screenPoint, HWND receiver) {
  InputState& input = state();
  input.cursor = screenPoint;
  if (action == MouseAction::Press || action == MouseAction::DoubleClick) {
    if (button == MouseButton::Left) {
      input.leftDown = true;
      input.pressPoint = screenPoint;
      input.systemMoving = nullptr;
    }
    if (button == MouseButton::Right) input.rightDown = true;
  } else if (action == MouseAction::Release) {
    if (button == MouseButton::Left) {
      input.leftDown = false;
      // The release came to the program, so the window system took the move too late:
      // the move ends with the release all the same.
      if (input.systemMoving && isLiveWindow(input.systemMoving)) cancelSystemMove(input.systemMoving);
      input.systemMoving = nullptr;
    }
    if (button == MouseButton::Right) input.rightDown = false;
  }
  if (continueCaptionMove(action, screenPoint)) return;
  if (action != MouseAction::Move && button == MouseButton::None) return;
  if (action == MouseAction::Move) restoreDefaultCursor();

  HWND target = input.capture;
  if (!target) {
    target = hitTest(screenPoint, receiver);
    if (!target) return;
    HWND top = target;
    while (top->isChild()) top = top->parent;
    // A press on a window that waits on a modal one, disabled or not, gives that one the
    // keys, whatever the window system made active meanwhile.
    if (action == MouseAction::Press && top->widget) windowActivated(top->widget);
    if (top->style & WS_DISABLED) return;
    if (action == MouseAction::Press && input.active != top) SetActiveWindow(top);
  }
  const QPoint local = screenPoint - screenOrigin(target);
  MSG message{target, mouseMessage(action, button),           keyFlags(), MAKELPARAM(local.x(), local.y()),
              0,      POINT{screenPoint.x(), screenPoint.y()}};
  dispatchMessage(message);
}

void routeWheel(int delta, const QPoint& screenPoint, HWND receiver) {
  InputState& input = state();
  input.cursor = screenPoint;
  HWND target = input.capture ? input.capture : hitTest(screenPoint, receiver);
  if (!target) return;
  MSG message{target,
              WM_MOUSEWHEEL,
              MAKEWPARAM(static_cast<int>(keyFlags()), delta),
              MAKELPARAM(screenPoint.x(), screenPoint.y()),
              0,
              POINT{screenPoint.x(), screenPoint.y()}};
  dispatchMessage(message);
}

int virtualKeyOfCharacter(char character) {
  if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
  if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9') || character == ' ')
    return character;
  static constexpr struct {
    const char* characters;
    int virtualKey;
  } kKeys[] = {{";:", 0xBA}, {"=+", 0xBB},  {",<", 0xBC}, {"-_", 0xBD},  {".>", 0xBE}, {"/?", 0xBF}, {"`~", 0xC0},
               {"[{", 0xDB}, {"\\|", 0xDC}, {"]}", 0xDD}, {"'\"", 0xDE}, {")", '0'},   {"!", '1'},   {"@", '2'},
               {"#", '3'},   {"$", '4'},    {"%", '5'},   {"^", '6'},    {"&", '7'},   {"*", '8'},   {"(", '9'}};
  for (const auto& key : kKeys)
    if (character != '\0' && std::strchr(key.characters, character)) return key.virtualKey;
  return 0;
}

void routeKey(int virtualKey, bool down, char character) {
  InputState& input = state();
  HWND target = input.focus ? input.focus : input.active;
  if (!target || virtualKey == 0) return;
  MSG message{target,
              down ? WM_KEYDOWN : WM_KEYUP,
              static_cast<WPARAM>(virtualKey),
              1,
              0,
              POINT{input.cursor.x(), input.cursor.y()}};
  dispatchMessage(message);
  if (down && character && isLiveWindow(target)) {
    MSG typed{target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(character)), 1, 0, message.pt};
    dispatchMessage(typed);
  }
}

}  // namespace qlafx

using namespace qlafx;

HWND SetCapture(HWND window) {
  if (!isLiveWindow(window)) return nullptr;
  HWND old = std::exchange(state().capture, window);
  if (old && old != window && isLiveWindow(old))
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = std::exchange(state().capture, nullptr);
  if (old && isLiveWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return state().capture; }

HWND SetFocus(HWND window) {
  if (window && !isLiveWindow(window)) return nullptr;
  HWND old = state().focus;
  if (old == window) return old;
  state().focus = window;
  if (old && isLiveWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window && isLiveWindow(window)) SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return state().focus; }

HWND GetActiveWindow() { return state().active; }

HWND SetActiveWindow(HWND window) {
  if (window && (!isLiveWindow(window) || window->isChild())) return nullptr;
  // A window that a modal window holds is not activated: the modal window is.
  if (window && window->widget && modalWindowAbove(window->widget)) {
    HWND old = state().active;
    activateModalWindow();
    return old;
  }
  HWND old = std::exchange(state().active, window);
  if (window && window->widget) window->widget->activateWindow();
  return old;
}

SHORT GetKeyState(int key) {
  const bool down = (key == VK_LBUTTON && state().leftDown) || (key == VK_RBUTTON && state().rightDown);
  return down ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = POINT{state().cursor.x(), state().cursor.y()};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  state().cursor = QPoint(x, y);
  if (QGuiApplication::instance() && QGuiApplication::platformName() != QLatin1String("offscreen"))
    QCursor::setPos(x, y);
  return TRUE;
}
