// The object behind HDC: a drawing target (a memory context's selected bitmap, a
// window's surface, or nothing for the screen) and the drawing state.
#pragma once

#include "gdi_objects.h"

#include <QPoint>
#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>

class QPainter;

struct HDC__ {
  enum class Kind { Memory, Window, Screen };

  HDC__(Kind kind, HWND window) : kind(kind), window(window) {}
  HDC__(const HDC__&) = delete;
  HDC__& operator=(const HDC__&) = delete;

  // The bitmap drawn on, or null (the screen, a destroyed window).
  qlafx::Bitmap* surface() const;

  QPoint toDevice(int x, int y) const;
  QPoint toLogical(int x, int y) const;
  QRect toDevice(const RECT& rect) const;  // normalised
  // The part of the surface drawing may touch, in device units.
  QRegion drawableArea() const;

  Kind kind;
  HWND window;                              // Window contexts
  qlafx::Bitmap* selectedBitmap = nullptr;  // Memory contexts
  bool paintContext = false;

  COLORREF bkColour = RGB(255, 255, 255);
  COLORREF textColour = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0};
  POINT viewportOrg{0, 0};
  SIZE windowExt{1, 1};
  SIZE viewportExt{1, 1};
  std::optional<QRegion> clip;  // device units; none: the whole surface
  HBRUSH brush;
  HPEN pen;
  HFONT font;
  HPALETTE palette = nullptr;
  POINT position{0, 0};
};

namespace qlafx {

bool isLiveDC(HDC dc);
HDC newDeviceContext(HDC__::Kind kind, HWND window);
void destroyDeviceContext(HDC dc);

// Runs a drawing through a QPainter on a copy of the area of dc's surface, then
// stores the result back through the surface's colour mapping. The painter works in
// device units and is clipped to the drawable area.
void paintWithQt(HDC dc, const QRect& deviceArea, const std::function<void(QPainter&)>& draw);

}  // namespace qlafx
