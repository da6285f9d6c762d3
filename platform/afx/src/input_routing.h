// Mouse and keyboard input as the layer routes it. Internal; the widgets and the
// test support use it.
#pragma once

#include <qlafx/messages.h>

#include <QPoint>

namespace qlafx {

enum class MouseAction { Press, Release, DoubleClick, Move };
enum class MouseButton { None, Left, Right };

// A mouse event at a point on the screen. Sends the message to the capture window
// or to the window under the point: in the window whose widget received the event,
// else the top-most one shown there.
void routeMouse(MouseAction action, MouseButton button, const QPoint& screenPoint, HWND receiver = nullptr);
void routeWheel(int delta, const QPoint& screenPoint, HWND receiver = nullptr);
// The virtual key that types a printable character on a US keyboard: letters and digits
// are their upper-case selves, punctuation the OEM keys (never a code such as VK_DELETE
// that shares its number with the character).
int virtualKeyOfCharacter(char character);

// A key pressed or released: sent to the focus window, else the active window.
void routeKey(int virtualKey, bool down, char character);
// What a window's default cursor handling does before each mouse move: the arrow again.
void restoreDefaultCursor();

}  // namespace qlafx
