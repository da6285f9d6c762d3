// Synthetic input and window pictures for tests.
#include <qlafx/message_loop.h>
#include <qlafx/window_testing.h>

#include "input_routing.h"
#include "posted_queue.h"
#include "testing_hooks.h"
#include "window_object.h"
#include "window_widget.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <fstream>

using namespace qlafx;

namespace {
QPoint point(POINT p) { return QPoint(p.x, p.y); }
MouseButton button(bool right) { return right ? MouseButton::Right : MouseButton::Left; }
}  // namespace

// Unlike the widget's handlers, these calls name no receiving window. The point is in screen
// coordinates.
void SimulateMouseMove(POINT p) { routeMouse(MouseAction::Move, MouseButton::None, point(p)); }
void SimulateMouseDown(POINT p, bool right) { routeMouse(MouseAction::Press, button(right), point(p)); }
void SimulateMouseUp(POINT p, bool right) { routeMouse(MouseAction::Release, button(right), point(p)); }
void SimulateMouseDoubleClick(POINT p, bool right) { routeMouse(MouseAction::DoubleClick, button(right), point(p)); }
void SimulateMouseWheel(POINT p, int delta) { routeWheel(delta, point(p)); }

// A keystroke is a press carrying the character, then a release carrying none.
void SimulateKey(int virtualKey, char character) {
  routeKey(virtualKey, true, character);
  routeKey(virtualKey, false, 0);
}

// A null text types nothing. Each character is sent with the virtual key that
// virtualKeyOfCharacter gives it.
void SimulateTyping(const char* text) {
  for (const char* ch = text; ch && *ch; ++ch) SimulateKey(virtualKeyOfCharacter(*ch), *ch);
}

// Closes the widget's native window, so the close takes the same path through
// WindowWidget::closeEvent as one from the window manager. Child windows, and windows without a
// widget or native handle, are ignored.
void SimulateWindowManagerClose(HWND window) {
  if (!isLiveWindow(window) || window->isChild() || !window->widget) return;
  if (QWindow* handle = window->widget->windowHandle()) handle->close();
}

// Waiting messages are handled before the picture is taken. The window is checked again afterwards
// because that handling may destroy it.
HBITMAP GrabWindow(HWND window) {
  if (!isLiveWindow(window) || !window->widget) return nullptr;
  PumpWaitingMessages();
  if (!isLiveWindow(window)) return nullptr;
  const QImage image = window->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return nullptr;
  HBITMAP bitmap = CreateBitmap(image.width(), image.height(), 1, 32, nullptr);
  auto* target = liveObject<Bitmap>(bitmap);
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    // Keeps the 24 colour bits and clears the top byte.
    for (int x = 0; x < image.width(); ++x) target->row(y)[x] = line[x] & 0x00FFFFFF;
  }
  return bitmap;
}

BOOL SaveBitmapAsPng(HBITMAP bitmap, const char* path) {
  auto* source = liveObject<Bitmap>(bitmap);
  if (!source || !path) return FALSE;
  QImage image(source->width(), source->height(), QImage::Format_RGB32);
  for (int y = 0; y < source->height(); ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    // Sets the top byte so every pixel of the saved image is opaque.
    for (int x = 0; x < source->width(); ++x) line[x] = source->row(y)[x] | 0xFF000000u;
  }
  return image.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}

// Gives the timer's interval as its QTimer holds it. It is 0 for a dead window or an unknown timer
// id.
UINT GetTimerPeriod(HWND window, UINT_PTR id) {
  if (!isLiveWindow(window)) return 0;
  const auto it = window->timers.find(id);
  return it == window->timers.end() ? 0 : static_cast<UINT>(it->second->interval());
}

namespace qlafx {

// The path is read from the environment once. A missing or empty path, or an empty name, writes
// nothing; otherwise one line of event and name is appended.
void logModalLoop(const char* event, const std::string& name) {
  static const char* const path = std::getenv("QUORBEL_MODAL_LOG");
  if (!path || !*path || name.empty()) return;
  std::ofstream log(path, std::ios::app);
  log << event << ' ' << name << '\n';
}

// The switch is read once. Only left-button down and up and WM_CLOSE are taken; false leaves any
// other record untouched.
bool deliverTestInput(HWND window, const MailboxRecord& record) {
  static const bool enabled = std::getenv("QUORBEL_TEST_INPUT") != nullptr;
  if (!enabled || (record.message != WM_LBUTTONDOWN && record.message != WM_LBUTTONUP && record.message != WM_CLOSE))
    return false;
  // In turn with posted messages, as the window system's input comes.
  postCall([window, record] {
    // The window may be gone by the time the queued call runs.
    if (!isLiveWindow(window)) return;
    if (record.message == WM_CLOSE) {
      SimulateWindowManagerClose(window);
      return;
    }
    // lParam carries client coordinates, x low and y high, cast through short so negative
    // positions stay negative. For example, 0x0014000A gives (10, 20) before ClientToScreen.
    POINT p{static_cast<short>(LOWORD(record.lParam)), static_cast<short>(HIWORD(record.lParam))};
    ClientToScreen(window, &p);
    if (record.message == WM_LBUTTONDOWN) {
      SimulateMouseDown(p);
    } else {
      SimulateMouseUp(p);
    }
  });
  return true;
}

}  // namespace qlafx
