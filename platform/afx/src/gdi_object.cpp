// The table of live drawing objects, stock objects, selection and deletion.
#include "device_context.h"

#include <memory>
#include <mutex>
#include <unordered_set>

namespace qlafx {
namespace {

// Guards liveObjects; both are function-local statics, so they exist on first use.
std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<HGDIOBJ>& liveObjects() {
  static std::unordered_set<HGDIOBJ> objects;
  return objects;
}

// Built on the first stock() call and never entered in the live table; DeleteObject reports
// success for these without freeing them.
struct StockObjects {
  StockObjects()
      : whiteBrush(RGB(255, 255, 255)),
        blackBrush(RGB(0, 0, 0)),
        nullBrush(0, true),
        whitePen(PS_SOLID, 1, RGB(255, 255, 255)),
        blackPen(PS_SOLID, 1, RGB(0, 0, 0)),
        nullPen(PS_NULL, 0, 0),
        guiFont(guiLogFont()),
        systemFont(systemLogFont()),
        monoBitmap(1, 1, 1, false) {
    // One brush per system colour index from 0 to COLOR_BTNHIGHLIGHT, stored in index order so
    // GetSysColorBrush can index directly; the colours are fixed when built.
    for (int index = 0; index <= COLOR_BTNHIGHLIGHT; ++index)
      sysBrushes.push_back(std::make_unique<Brush>(GetSysColor(index)));
  }

  static LOGFONT guiLogFont() {
    LOGFONT lf{};
    // A negative height asks for an 11-pixel character height, the cell minus internal leading.
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    return lf;
  }
  static LOGFONT systemLogFont() {
    LOGFONT lf{};
    // A positive height is the whole cell height.
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "System");
    return lf;
  }
  // Compares addresses only; the stock objects do not change once built, so this runs without the
  // mutex.
  bool contains(HGDIOBJ o) const {
    return o == &whiteBrush || o == &blackBrush || o == &nullBrush || o == &whitePen || o == &blackPen ||
           o == &nullPen || o == &guiFont || o == &systemFont || o == &monoBitmap || isSysBrush(o);
  }
  bool isSysBrush(HGDIOBJ o) const {
    for (const auto& b : sysBrushes)
      if (b.get() == o) return true;
    return false;
  }

  Brush whiteBrush, blackBrush, nullBrush;
  Pen whitePen, blackPen, nullPen;
  Font guiFont, systemFont;
  Bitmap monoBitmap;
  std::vector<std::unique_ptr<Brush>> sysBrushes;
};

StockObjects& stock() {
  static StockObjects objects;
  return objects;
}

}  // namespace

void registerObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(tableMutex());
  liveObjects().insert(object);
}

bool isLiveObject(HGDIOBJ object) {
  if (!object) return false;
  if (stock().contains(object)) return true;
  std::lock_guard<std::mutex> lock(tableMutex());
  return liveObjects().count(object) != 0;
}

Font* defaultGuiFont() { return &stock().guiFont; }

Bitmap* stockMonoBitmap() { return &stock().monoBitmap; }

}  // namespace qlafx

using namespace qlafx;

HGDIOBJ GetStockObject(int which) {
  StockObjects& s = stock();
  switch (which) {
    case WHITE_BRUSH: return &s.whiteBrush;
    case BLACK_BRUSH: return &s.blackBrush;
    case NULL_BRUSH: return &s.nullBrush;
    case WHITE_PEN: return &s.whitePen;
    case BLACK_PEN: return &s.blackPen;
    case NULL_PEN: return &s.nullPen;
    case DEFAULT_GUI_FONT: return &s.guiFont;
    case SYSTEM_FONT: return &s.systemFont;
    default: return nullptr;
  }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!isLiveDC(dc) || !isLiveObject(object)) return nullptr;
  // Bitmaps go only into memory contexts. One already selected elsewhere is refused, unless it is
  // this context's own or the shared monochrome bitmap; the previous bitmap, possibly null, is
  // returned.
  if (auto* bitmap = dynamic_cast<Bitmap*>(object)) {
    if (dc->kind != HDC__::Kind::Memory) return nullptr;
    if (bitmap->selected && bitmap != dc->selectedBitmap && bitmap != stockMonoBitmap()) return nullptr;
    Bitmap* old = dc->selectedBitmap;
    // Clearing the old bitmap's flag lets DeleteObject free it again.
    if (old) old->selected = false;
    bitmap->selected = true;
    dc->selectedBitmap = bitmap;
    return old;
  }
  if (auto* brush = dynamic_cast<Brush*>(object)) {
    HBRUSH old = dc->brush;
    dc->brush = brush;
    return old;
  }
  if (auto* pen = dynamic_cast<Pen*>(object)) {
    HPEN old = dc->pen;
    dc->pen = pen;
    return old;
  }
  if (auto* font = dynamic_cast<Font*>(object)) {
    HFONT old = dc->font;
    dc->font = font;
    return old;
  }
  if (auto* region = dynamic_cast<Region*>(object)) {
    SelectClipRgn(dc, region);
    // A region is not kept as a selection: it sets the clip, and the return is SIMPLEREGION or
    // COMPLEXREGION, by whether it has more than one rectangle.
    return reinterpret_cast<HGDIOBJ>(
        static_cast<LONG_PTR>(region->area.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION));
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  if (stock().contains(object)) return TRUE;
  {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = liveObjects().find(object);
    if (it == liveObjects().end()) return FALSE;
    // A bitmap still selected into a context cannot be deleted.
    if (auto* bitmap = dynamic_cast<Bitmap*>(object); bitmap && bitmap->selected) return FALSE;
    liveObjects().erase(it);
  }
  // Deleted after it has left the table and the lock is released.
  delete object;
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  if (!isLiveObject(object)) return 0;
  if (auto* bitmap = dynamic_cast<Bitmap*>(object)) {
    BITMAP bm{};
    bm.bmWidth = bitmap->width();
    bm.bmHeight = bitmap->height();
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(bitmap->bitsPerPixel());
    // Monochrome rows round up to whole 16-bit words, so width 20 gives (35 / 16) * 2 = 4 bytes;
    // colour rows take 4 bytes a pixel, 80 for width 20.
    bm.bmWidthBytes = bitmap->monochrome() ? ((bitmap->width() + 15) / 16) * 2 : bitmap->width() * 4;
    bm.bmBits = bitmap->bottomUp() ? bitmap->bits() : nullptr;
    // With no buffer, returns the size needed: a DIBSECTION for a bottom-up bitmap, otherwise a
    // BITMAP.
    if (!buffer) return bitmap->bottomUp() ? sizeof(DIBSECTION) : sizeof(BITMAP);
    // A buffer too small for a DIBSECTION still receives the BITMAP part.
    if (bitmap->bottomUp() && size >= static_cast<int>(sizeof(DIBSECTION))) {
      DIBSECTION ds{};
      ds.dsBm = bm;
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = bitmap->width();
      ds.dsBmih.biHeight = bitmap->height();
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = 32;
      std::memcpy(buffer, &ds, sizeof ds);
      return sizeof ds;
    }
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    std::memcpy(buffer, &bm, sizeof bm);
    return sizeof bm;
  }
  if (auto* font = dynamic_cast<Font*>(object)) {
    if (!buffer) return sizeof(LOGFONT);
    if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
    std::memcpy(buffer, &font->logFont, sizeof(LOGFONT));
    return sizeof(LOGFONT);
  }
  // Brushes, pens, regions and palettes give 0.
  return 0;
}

DWORD GetObjectType(HGDIOBJ object) {
  if (!isLiveObject(object)) return 0;
  if (dynamic_cast<Bitmap*>(object)) return OBJ_BITMAP;
  if (dynamic_cast<Brush*>(object)) return OBJ_BRUSH;
  if (dynamic_cast<Pen*>(object)) return OBJ_PEN;
  if (dynamic_cast<Font*>(object)) return OBJ_FONT;
  if (dynamic_cast<Region*>(object)) return OBJ_REGION;
  if (dynamic_cast<Palette*>(object)) return OBJ_PAL;
  return 0;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  // Masking drops the top byte of the COLORREF: 0x01FF0000 becomes 0x00FF0000.
  auto* brush = new Brush(colour & 0x00FFFFFF);
  registerObject(brush);
  return brush;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto* pen = new Pen(style, width, colour & 0x00FFFFFF);
  registerObject(pen);
  return pen;
}

HPALETTE CreateHalftonePalette(HDC) {
  auto* palette = new Palette;
  registerObject(palette);
  return palette;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  if (!isLiveDC(dc)) return nullptr;
  HPALETTE old = dc->palette;
  // Stores the given palette and returns the one before; a context that is not live gives null.
  dc->palette = palette;
  return old;
}

// The display is true-colour: realizing changes no entry.
UINT RealizePalette(HDC) { return 0; }

// Fixed light colours; any other index is black.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);
  }
}

HBRUSH GetSysColorBrush(int index) {
  auto& brushes = stock().sysBrushes;
  // Only indexes 0 to COLOR_BTNHIGHLIGHT have brushes; these are stock objects, so DeleteObject
  // leaves them in place.
  if (index < 0 || index >= static_cast<int>(brushes.size())) return nullptr;
  return brushes[static_cast<size_t>(index)].get();
}
