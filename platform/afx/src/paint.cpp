// Invalid areas, the paint cycle and window device contexts.
#include "device_context.h"
#include "posted_queue.h"
#include "window_object.h"
#include "window_widget.h"

using namespace qlafx;

namespace {

QRegion clientArea(HWND window) { return QRegion(window->clientRect()); }

// A null rectangle means the whole client area. A RECT's right and bottom are exclusive, while a
// QRect built from two points includes both: RECT{10,10,20,15} gives (10,10) to (19,14), which is
// 10 by 5. The result is clipped to the client area.
QRegion areaOf(HWND window, const RECT* rect) {
  if (!rect) return clientArea(window);
  return QRegion(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)).normalized()) &
         clientArea(window);
}

}  // namespace

namespace qlafx {

// WM_PAINT is sent synchronously, and only when something is invalid.
void paintIfInvalid(HWND window) {
  if (!isLiveWindow(window) || window->updateRegion.isEmpty()) return;
  const QRegion before = window->updateRegion;
  SendMessage(window, WM_PAINT, 0, 0);
  // A paint handler that validated nothing must not be asked again at once.
  if (isLiveWindow(window) && window->updateRegion == before) window->updateRegion = QRegion();
}

}  // namespace qlafx

// Areas add up in the update region until a paint. Here only a widget update is scheduled;
// WM_PAINT itself comes later through paintIfInvalid.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!isLiveWindow(window)) return FALSE;
  if (!onUserInterfaceThread()) {
    // From another thread the request waits in the queue.
    const bool whole = rect == nullptr;
    const RECT copy = rect ? *rect : RECT{};
    return postCall([window, whole, copy, erase] {
      if (isLiveWindow(window)) InvalidateRect(window, whole ? nullptr : &copy, erase);
    });
  }
  window->updateRegion |= areaOf(window, rect);
  if (erase) window->eraseBackground = true;
  if (window->widget) window->widget->update();
  return TRUE;
}

// The erase request is dropped only when nothing is left invalid.
BOOL ValidateRect(HWND window, const RECT* rect) {
  if (!isLiveWindow(window)) return FALSE;
  window->updateRegion -= areaOf(window, rect);
  if (window->updateRegion.isEmpty()) window->eraseBackground = false;
  return TRUE;
}

// This paints at once, then schedules a widget update so the result reaches the screen.
BOOL UpdateWindow(HWND window) {
  if (!isLiveWindow(window)) return FALSE;
  paintIfInvalid(window);
  if (isLiveWindow(window) && window->widget) window->widget->update();
  return TRUE;
}

// The bounding box is returned with exclusive right and bottom: a region covering (10,10) to
// (19,14) gives RECT{10,10,20,15}. An empty region gives all zeros and FALSE.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  if (!isLiveWindow(window)) return FALSE;
  const QRect box = window->updateRegion.boundingRect();
  if (rect)
    *rect = window->updateRegion.isEmpty()
                ? RECT{0, 0, 0, 0}
                : RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  return !window->updateRegion.isEmpty();
}

// The context is clipped to the invalid area. The region and the erase request are cleared before
// WM_ERASEBKGND is sent, so the paint counts as validating everything. An erase handler that
// returns 0 leaves fErase TRUE.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!isLiveWindow(window) || !paint) return nullptr;
  HDC dc = newDeviceContext(HDC__::Kind::Window, window);
  dc->paintContext = true;
  const QRegion area = window->updateRegion;
  dc->clip = area;
  const QRect box = area.boundingRect();
  paint->hdc = dc;
  paint->rcPaint = area.isEmpty() ? RECT{0, 0, 0, 0}
                                  : RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  const bool erase = window->eraseBackground;
  window->updateRegion = QRegion();
  window->eraseBackground = false;
  paint->fErase = TRUE;
  if (erase) paint->fErase = SendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// The window argument is used only to schedule the screen update after the context is destroyed.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint || !isLiveDC(paint->hdc)) return FALSE;
  destroyDeviceContext(paint->hdc);
  if (isLiveWindow(window) && window->widget) window->widget->update();
  return TRUE;
}

// A null window gives a context for the screen, while a dead window gives null.
HDC GetDC(HWND window) {
  if (!window) return newDeviceContext(HDC__::Kind::Screen, nullptr);
  if (!isLiveWindow(window)) return nullptr;
  return newDeviceContext(HDC__::Kind::Window, window);
}

// There is no frame: the window's context is its client context.
HDC GetWindowDC(HWND window) { return GetDC(window); }

// Memory contexts are not released here, and give 0.
int ReleaseDC(HWND window, HDC dc) {
  if (!isLiveDC(dc) || dc->kind == HDC__::Kind::Memory) return 0;
  destroyDeviceContext(dc);
  // What was drawn outside a paint cycle shows at the next screen update.
  if (isLiveWindow(window) && window->widget) window->widget->update();
  return 1;
}
