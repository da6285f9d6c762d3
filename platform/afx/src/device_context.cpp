// Device contexts: creation, drawing state, mapping between logical and device units.
#include "device_context.h"

#include "window_surface.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace qlafx {

Bitmap* stockMonoBitmap();

namespace {
std::mutex& contextMutex() {
  static std::mutex mutex;
  return mutex;
}
// Every context from newDeviceContext is recorded here until destroyDeviceContext, so handles can
// be checked before use; the set is guarded by contextMutex.
std::unordered_set<HDC>& liveContexts() {
  static std::unordered_set<HDC> contexts;
  return contexts;
}
}  // namespace

// Null is never live; any other handle counts as live only while it is in the set.
bool isLiveDC(HDC dc) {
  if (!dc) return false;
  std::lock_guard<std::mutex> lock(contextMutex());
  return liveContexts().count(dc) != 0;
}

HDC newDeviceContext(HDC__::Kind kind, HWND window) {
  auto* dc = new HDC__(kind, window);
  // New contexts start with the stock white brush, black pen and system font.
  dc->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  dc->pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  dc->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  if (kind == HDC__::Kind::Memory) {
    // A memory context starts with the stock monochrome bitmap selected until another bitmap is
    // chosen.
    dc->selectedBitmap = stockMonoBitmap();
  }
  std::lock_guard<std::mutex> lock(contextMutex());
  liveContexts().insert(dc);
  return dc;
}

void destroyDeviceContext(HDC dc) {
  {
    std::lock_guard<std::mutex> lock(contextMutex());
    liveContexts().erase(dc);
  }
  // The bitmap held is no longer marked selected; the shared stock bitmap's mark is left alone.
  if (dc->selectedBitmap && dc->selectedBitmap != stockMonoBitmap()) dc->selectedBitmap->selected = false;
  delete dc;
}

void paintWithQt(HDC dc, const QRect& deviceArea, const std::function<void(QPainter&)>& draw) {
  Bitmap* target = dc->surface();
  if (!target) return;
  // Only the part of deviceArea inside both the surface and the clip is drawn; an empty part does
  // nothing.
  const QRegion drawable = dc->drawableArea() & deviceArea;
  if (drawable.isEmpty()) return;
  const QRect bounds = drawable.boundingRect();
  // Only the bounding box is copied; a drawable area from (10,10) to (19,29) gives a 10x20 image.
  QImage image(bounds.size(), QImage::Format_RGB32);
  for (int y = 0; y < bounds.height(); ++y) {
    const std::uint32_t* source = target->row(bounds.top() + y) + bounds.left();
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    // The top byte is forced to 0xFF because the RGB32 format expects opaque pixels.
    for (int x = 0; x < bounds.width(); ++x) line[x] = source[x] | 0xFF000000u;
  }
  {
    QPainter painter(&image);
    // The painter draws in device units; translating by the box's origin maps them onto the
    // smaller image.
    painter.translate(-bounds.topLeft());
    // The clip keeps drawing inside a non-rectangular region even where the bounding box reaches
    // beyond it.
    painter.setClipRegion(drawable);
    draw(painter);
  }
  // Only pixels inside the drawable region are written back, each passed through the surface's
  // colour mapping; QRect right and bottom are inclusive, hence the <= bounds.
  for (const QRect& r : drawable) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const auto* line = reinterpret_cast<const std::uint32_t*>(image.scanLine(y - bounds.top()));
      std::uint32_t* out = target->row(y);
      for (int x = r.left(); x <= r.right(); ++x)
        out[x] = target->storedValue(colourFromPixel(line[x - bounds.left()]));
    }
  }
}

}  // namespace qlafx

using namespace qlafx;

qlafx::Bitmap* HDC__::surface() const {
  switch (kind) {
    case Kind::Memory: return selectedBitmap;
    case Kind::Window: return windowSurface(window);
    case Kind::Screen: return nullptr;
  }
  return nullptr;
}

QPoint HDC__::toDevice(int x, int y) const {
  // In text mode the extents are 1:1, so only the two origins shift a point.
  if (mapMode == MM_TEXT) return QPoint(x - windowOrg.x + viewportOrg.x, y - windowOrg.y + viewportOrg.y);
  // Device = (logical - window origin) * viewport extent / window extent + viewport origin, in 64
  // bits so the product cannot overflow; x 50, window origin 0, extents 100 to 200, viewport
  // origin 10 gives 110. A zero extent counts as 1 and division truncates toward zero.
  const long long dx = static_cast<long long>(x - windowOrg.x) * viewportExt.cx / (windowExt.cx ? windowExt.cx : 1);
  const long long dy = static_cast<long long>(y - windowOrg.y) * viewportExt.cy / (windowExt.cy ? windowExt.cy : 1);
  return QPoint(static_cast<int>(dx) + viewportOrg.x, static_cast<int>(dy) + viewportOrg.y);
}

QPoint HDC__::toLogical(int x, int y) const {
  if (mapMode == MM_TEXT) return QPoint(x - viewportOrg.x + windowOrg.x, y - viewportOrg.y + windowOrg.y);
  // The inverse of toDevice: subtract the viewport origin, scale by window over viewport extent,
  // add the window origin.
  const long long lx = static_cast<long long>(x - viewportOrg.x) * windowExt.cx / (viewportExt.cx ? viewportExt.cx : 1);
  const long long ly = static_cast<long long>(y - viewportOrg.y) * windowExt.cy / (viewportExt.cy ? viewportExt.cy : 1);
  return QPoint(static_cast<int>(lx) + windowOrg.x, static_cast<int>(ly) + windowOrg.y);
}

QRect HDC__::toDevice(const RECT& rect) const {
  const QPoint a = toDevice(rect.left, rect.top);
  const QPoint b = toDevice(rect.right, rect.bottom);
  // The corners are reordered so a flipped mapping still gives a positive rectangle, and
  // right/bottom become inclusive; RECT {0,0,10,5} in text mode gives (0,0) to (9,4).
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

QRegion HDC__::drawableArea() const {
  const Bitmap* target = surface();
  if (!target) return QRegion();
  QRegion area(0, 0, target->width(), target->height());
  if (clip) area &= *clip;
  return area;
}

HDC CreateCompatibleDC(HDC dc) {
  // A null source is accepted; a non-null one must be live. The new context does not depend on the
  // source.
  if (dc && !isLiveDC(dc)) return nullptr;
  return newDeviceContext(HDC__::Kind::Memory, nullptr);
}

BOOL DeleteDC(HDC dc) {
  // Only memory contexts can be deleted here; window and screen contexts fail.
  if (!isLiveDC(dc) || dc->kind != HDC__::Kind::Memory) return FALSE;
  destroyDeviceContext(dc);
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  // A null context still answers with screen values; a dead one gives 0 for every index.
  if (dc && !isLiveDC(dc)) return 0;
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: {
      const Bitmap* target = dc ? dc->surface() : nullptr;
      // With no surface, 32 bits per pixel is reported.
      return target ? target->bitsPerPixel() : 32;
    }
    case RASTERCAPS: return 0;  // no palette device
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  if (!isLiveDC(dc)) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return dc->selectedBitmap;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_PEN: return dc->pen;
    case OBJ_FONT: return dc->font;
    case OBJ_PAL: return dc->palette;
    default: return nullptr;
  }
}

// Returns fail from the enclosing function when dc is not a live context.
#define QL_DC_OR(dc, fail) \
  if (!isLiveDC(dc)) return fail

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  QL_DC_OR(dc, CLR_INVALID);
  // Only the low 24 bits of the colour are stored, and the old colour is returned.
  return std::exchange(dc->bkColour, colour & 0x00FFFFFF);
}
COLORREF GetBkColor(HDC dc) {
  QL_DC_OR(dc, CLR_INVALID);
  return dc->bkColour;
}
COLORREF SetTextColor(HDC dc, COLORREF colour) {
  QL_DC_OR(dc, CLR_INVALID);
  return std::exchange(dc->textColour, colour & 0x00FFFFFF);
}
COLORREF GetTextColor(HDC dc) {
  QL_DC_OR(dc, CLR_INVALID);
  return dc->textColour;
}
int SetBkMode(HDC dc, int mode) {
  QL_DC_OR(dc, 0);
  // Any other mode returns 0 and leaves the context unchanged.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(dc->bkMode, mode);
}
int GetBkMode(HDC dc) {
  QL_DC_OR(dc, 0);
  return dc->bkMode;
}

int SetMapMode(HDC dc, int mode) {
  QL_DC_OR(dc, 0);
  if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) return 0;
  const int old = dc->mapMode;
  dc->mapMode = mode;
  // Going back to text mode resets both extents, which setExtent then keeps at 1:1 until the mode
  // changes.
  if (mode == MM_TEXT) {
    dc->windowExt = SIZE{1, 1};
    dc->viewportExt = SIZE{1, 1};
  }
  return old;
}
int GetMapMode(HDC dc) {
  QL_DC_OR(dc, 0);
  return dc->mapMode;
}

static BOOL setPoint(HDC dc, POINT HDC__::*member, int x, int y, POINT* old) {
  QL_DC_OR(dc, FALSE);
  // The old value is reported even when the set below is refused.
  if (old) *old = dc->*member;
  dc->*member = POINT{x, y};
  return TRUE;
}
static BOOL getPoint(HDC dc, POINT HDC__::*member, POINT* out) {
  QL_DC_OR(dc, FALSE);
  if (out) *out = dc->*member;
  return TRUE;
}
static BOOL setExtent(HDC dc, SIZE HDC__::*member, int x, int y, SIZE* old) {
  QL_DC_OR(dc, FALSE);
  if (old) *old = dc->*member;
  // Extents are fixed at 1:1 in the text mode.
  if (dc->mapMode == MM_TEXT) return TRUE;
  // A zero extent is refused and the old one is kept.
  if (x == 0 || y == 0) return FALSE;
  dc->*member = SIZE{x, y};
  return TRUE;
}
static BOOL getExtent(HDC dc, SIZE HDC__::*member, SIZE* out) {
  QL_DC_OR(dc, FALSE);
  if (out) *out = dc->*member;
  return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) { return setPoint(dc, &HDC__::windowOrg, x, y, old); }
BOOL GetWindowOrgEx(HDC dc, POINT* origin) { return getPoint(dc, &HDC__::windowOrg, origin); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) { return setPoint(dc, &HDC__::viewportOrg, x, y, old); }
BOOL GetViewportOrgEx(HDC dc, POINT* origin) { return getPoint(dc, &HDC__::viewportOrg, origin); }
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) { return setExtent(dc, &HDC__::windowExt, x, y, old); }
BOOL GetWindowExtEx(HDC dc, SIZE* extent) { return getExtent(dc, &HDC__::windowExt, extent); }
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) { return setExtent(dc, &HDC__::viewportExt, x, y, old); }
BOOL GetViewportExtEx(HDC dc, SIZE* extent) { return getExtent(dc, &HDC__::viewportExt, extent); }

BOOL LPtoDP(HDC dc, POINT* points, int count) {
  QL_DC_OR(dc, FALSE);
  for (int i = 0; i < count; ++i) {
    const QPoint p = dc->toDevice(points[i].x, points[i].y);
    points[i] = POINT{p.x(), p.y()};
  }
  return TRUE;
}

BOOL DPtoLP(HDC dc, POINT* points, int count) {
  QL_DC_OR(dc, FALSE);
  for (int i = 0; i < count; ++i) {
    const QPoint p = dc->toLogical(points[i].x, points[i].y);
    points[i] = POINT{p.x(), p.y()};
  }
  return TRUE;
}

int GetClipBox(HDC dc, RECT* rect) {
  QL_DC_OR(dc, ERROR);
  QRegion area = dc->drawableArea();
  // A screen context has no surface, so its clip box is the whole screen.
  if (!dc->surface() && dc->kind == HDC__::Kind::Screen)
    area = QRegion(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  const QRect box = area.boundingRect();
  const QPoint a = dc->toLogical(box.left(), box.top());
  // The far corner is one past the last pixel, so the result is an exclusive RECT in logical
  // units.
  const QPoint b = dc->toLogical(box.left() + box.width(), box.top() + box.height());
  if (rect) *rect = RECT{a.x(), a.y(), b.x(), b.y()};
  // The rectangle is written even for an empty area.
  if (area.isEmpty()) return NULLREGION;
  return area.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

int SelectClipRgn(HDC dc, HRGN region) {
  QL_DC_OR(dc, ERROR);
  if (!region) {
    // A null region removes the clip, so the whole surface becomes drawable again.
    dc->clip.reset();
    return SIMPLEREGION;
  }
  auto* r = liveObject<Region>(region);
  if (!r) return ERROR;
  // The area is copied, so later changes to the region do not reach this context.
  dc->clip = r->area;  // region coordinates are device units
  return r->area.isEmpty() ? NULLREGION : (r->area.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION);
}
