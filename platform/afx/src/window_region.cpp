// Window regions: the window's shape, which clips its image and its hit tests.
#include "window_object.h"
#include "window_widget.h"

using namespace qlafx;

// Takes over the region handle: a different handle held before is deleted, and the window keeps a
// copy of the region's area as its shape and as the widget's mask. A null region clears both. A
// dead window or a handle that is not a live region returns 0 before anything changes.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  if (!isLiveWindow(window)) return 0;
  Region* shape = nullptr;
  if (region) {
    shape = liveObject<Region>(region);
    if (!shape) return 0;
  }
  if (window->shapeHandle && window->shapeHandle != region) DeleteObject(window->shapeHandle);
  window->shapeHandle = region;
  if (shape) {
    window->shape = shape->area;
    if (window->widget) window->widget->setMask(shape->area);
  } else {
    window->shape.reset();
    if (window->widget) window->widget->clearMask();
  }
  if (redraw) InvalidateRect(window, nullptr, TRUE);
  return 1;
}

// Copies the shape into the caller's region and classifies it by its rectangles. An L-shaped
// shape, for example, is two rectangles and gives COMPLEXREGION. A window with no shape gives
// ERROR.
int GetWindowRgn(HWND window, HRGN region) {
  if (!isLiveWindow(window) || !window->shape) return ERROR;
  auto* target = liveObject<Region>(region);
  if (!target) return ERROR;
  target->area = *window->shape;
  if (target->area.isEmpty()) return NULLREGION;
  return target->area.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION;
}
