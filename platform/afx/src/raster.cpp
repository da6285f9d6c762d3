// Block transfers with raster operations, fills, frames, lines and single pixels.
// Monochrome sources take the target's text colour for 0 and background colour for
// 1; colour sources copied into monochrome targets give 1 where they match the
// source's background colour and 0 elsewhere.
#include "device_context.h"

#include <QPainter>

#include <algorithm>
#include <vector>

using namespace qlafx;

namespace {

// These are the raster operations supported per pixel. An unsupported one returns false, which
// BitBlt checks once with a probe before touching any pixel.
bool combine(DWORD rop, std::uint32_t s, std::uint32_t d, std::uint32_t* out) {
  switch (rop) {
    case SRCCOPY: *out = s; return true;
    case SRCAND: *out = s & d; return true;
    case SRCPAINT: *out = s | d; return true;
    case SRCINVERT: *out = s ^ d; return true;
    case NOTSRCCOPY: *out = ~s; return true;
    default: return false;
  }
}

// The colour bits of each source pixel are kept, and the fourth byte is replaced by the target's
// own.
void copyRow(const std::uint32_t* in, std::uint32_t* out, int count, std::uint32_t fourthByte) {
  for (int x = 0; x < count; ++x) out[x] = (in[x] & 0x00FFFFFFu) | fourthByte;
}

// BLACKNESS, WHITENESS and PATCOPY read no source, so the source context is never looked at for
// them.
bool needsSource(DWORD rop) { return rop != BLACKNESS && rop != WHITENESS && rop != PATCOPY; }

// The area is in device coordinates, and each rectangle of the clipped area is filled with right
// and bottom inclusive. The colour is converted to the stored value once per call.
void fillDevice(HDC dc, const QRect& area, COLORREF colour) {
  Bitmap* target = dc->surface();
  if (!target) return;
  const std::uint32_t value = target->storedValue(colour);
  for (const QRect& r : dc->drawableArea() & area)
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::fill(target->row(y) + r.left(), target->row(y) + r.right() + 1, value);
}

// The frame is four one-pixel strips, so each corner is filled twice. For QRect(0,0,4,3), the
// strips are rows 0 and 2 and columns 0 and 3.
void frameDevice(HDC dc, const QRect& r, COLORREF colour) {
  fillDevice(dc, QRect(r.left(), r.top(), r.width(), 1), colour);
  fillDevice(dc, QRect(r.left(), r.bottom(), r.width(), 1), colour);
  fillDevice(dc, QRect(r.left(), r.top(), 1, r.height()), colour);
  fillDevice(dc, QRect(r.right(), r.top(), 1, r.height()), colour);
}

// A missing or dead brush counts as hollow and gives colour 0, so callers draw nothing with it.
COLORREF brushColour(HBRUSH brush, bool* hollow) {
  auto* b = liveObject<Brush>(brush);
  *hollow = !b || b->hollow;
  return b ? b->colour : 0;
}

}  // namespace

// A target without a surface succeeds with nothing drawn. A dead source or an unsupported
// operation fails only for operations that read a source.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  if (!isLiveDC(target)) return FALSE;
  Bitmap* dst = target->surface();
  if (!dst) return TRUE;
  const QRect area = target->toDevice(RECT{x, y, x + width, y + height});
  if (!needsSource(rop)) {
    if (rop == PATCOPY) {
      bool hollow;
      const COLORREF c = brushColour(target->brush, &hollow);
      if (!hollow) fillDevice(target, area, c);
    } else {
      fillDevice(target, area, rop == WHITENESS ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
    return TRUE;
  }
  if (!isLiveDC(source)) return FALSE;
  std::uint32_t probe;
  if (!combine(rop, 0, 0, &probe)) return FALSE;
  const Bitmap* src = source->surface();
  if (!src) return TRUE;
  const QPoint srcOrigin = source->toDevice(sourceX, sourceY);
  // A target device point plus shift is the matching source device point. With the target area at
  // (5,5) and the source origin at (0,0), the shift is (-5,-5), so target (7,8) reads source
  // (2,3).
  const QPoint shift = srcOrigin - area.topLeft();  // device target -> device source

  // Only pixels present in both bitmaps take part.
  const QRegion region = target->drawableArea() & area & QRegion(QRect(-shift, QSize(src->width(), src->height())));
  if (region.isEmpty()) return TRUE;

  const bool sameBitmap = src == dst;
  // A plain copy between two bitmaps of one kind is a copy of rows, the fourth byte the target's own.
  if (rop == SRCCOPY && !sameBitmap && src->monochrome() == dst->monochrome()) {
    for (const QRect& r : region) {
      for (int dy = r.top(); dy <= r.bottom(); ++dy)
        copyRow(src->row(dy + shift.y()) + r.left() + shift.x(), dst->row(dy) + r.left(), r.width(), dst->fourthByte());
    }
    return TRUE;
  }

  // A transfer within one bitmap reads from a copy.
  std::vector<std::uint32_t> copy;
  const QRect box = region.boundingRect().translated(shift);
  // When source and target overlap in one bitmap, pixels written early would otherwise be read
  // later. The copy covers the region's bounding box in source coordinates.
  if (sameBitmap) {
    copy.reserve(static_cast<size_t>(box.width()) * box.height());
    for (int sy = box.top(); sy <= box.bottom(); ++sy)
      copy.insert(copy.end(), src->row(sy) + box.left(), src->row(sy) + box.right() + 1);
  }
  auto sourcePixel = [&](int sx, int sy) -> std::uint32_t {
    // Only the colour bits of the copied pixel take part, as for a pixel read from another bitmap.
    if (sameBitmap) return copy[static_cast<size_t>(sy - box.top()) * box.width() + (sx - box.left())] & 0x00FFFFFF;
    return src->pixel(sx, sy);
  };

  const std::uint32_t white = 0x00FFFFFF;
  const std::uint32_t monoZero = pixelFromColour(target->textColour);
  const std::uint32_t monoOne = pixelFromColour(target->bkColour);
  const std::uint32_t sourceBk = pixelFromColour(source->bkColour);
  for (const QRect& r : region) {
    for (int dy = r.top(); dy <= r.bottom(); ++dy) {
      std::uint32_t* out = dst->row(dy);
      for (int dx = r.left(); dx <= r.right(); ++dx) {
        std::uint32_t s = sourcePixel(dx + shift.x(), dy + shift.y());
        if (src->monochrome() && !dst->monochrome())
          s = s ? monoOne : monoZero;
        else if (!src->monochrome() && dst->monochrome())
          s = s == sourceBk ? white : 0;
        std::uint32_t result = 0;
        // The operation sees only the target's colour bits, and the result is tagged again with
        // the target's fourth byte. For example, SRCINVERT of 0x00FF0000 over 0x00FFFFFF gives
        // 0x0000FFFF.
        combine(rop, s, out[dx] & white, &result);
        out[dx] = (result & white) | dst->fourthByte();
      }
    }
  }
  return TRUE;
}

// A hollow brush draws nothing but still succeeds. Only a dead context or a null rectangle gives
// FALSE.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!isLiveDC(dc) || !rect) return FALSE;
  bool hollow;
  const COLORREF colour = brushColour(brush, &hollow);
  if (!hollow) fillDevice(dc, dc->toDevice(*rect), colour);
  return TRUE;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!isLiveDC(dc) || !rect) return FALSE;
  bool hollow;
  const COLORREF colour = brushColour(brush, &hollow);
  if (hollow) return TRUE;
  const QRect r = dc->toDevice(*rect);
  if (!r.isEmpty()) frameDevice(dc, r, colour);
  return TRUE;
}

// The fill is inset by one pixel on each side, and the frame is always one pixel wide, whatever
// the pen's width. A PS_NULL pen leaves only the inset fill.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!isLiveDC(dc)) return FALSE;
  const QRect r = dc->toDevice(RECT{left, top, right, bottom});
  bool hollow;
  const COLORREF fill = brushColour(dc->brush, &hollow);
  if (!hollow) fillDevice(dc, r.adjusted(1, 1, -1, -1), fill);
  auto* pen = liveObject<Pen>(dc->pen);
  if (pen && pen->style != PS_NULL && !r.isEmpty()) frameDevice(dc, r, pen->colour);
  return TRUE;
}

// The position is kept in logical coordinates and converted only when a line is drawn.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (!isLiveDC(dc)) return FALSE;
  if (old) *old = dc->position;
  dc->position = POINT{x, y};
  return TRUE;
}

// The position moves even when no line is drawn. The painted area is widened by the pen width so
// that a thick line is not cut off, and a width of 0 is drawn as 1.
BOOL LineTo(HDC dc, int x, int y) {
  if (!isLiveDC(dc)) return FALSE;
  auto* pen = liveObject<Pen>(dc->pen);
  const QPoint from = dc->toDevice(dc->position.x, dc->position.y);
  const QPoint to = dc->toDevice(x, y);
  dc->position = POINT{x, y};
  if (!pen || pen->style == PS_NULL) return TRUE;
  const QRect area = QRect(from, to).normalized().adjusted(-pen->width, -pen->width, pen->width, pen->width);
  paintWithQt(dc, area, [&](QPainter& painter) {
    painter.setPen(
        QPen(QColor(GetRValue(pen->colour), GetGValue(pen->colour), GetBValue(pen->colour)), std::max(1, pen->width)));
    painter.drawLine(from, to);
  });
  return TRUE;
}

// Points outside the bitmap or outside the drawable area give CLR_INVALID.
COLORREF GetPixel(HDC dc, int x, int y) {
  if (!isLiveDC(dc)) return CLR_INVALID;
  const Bitmap* target = dc->surface();
  const QPoint p = dc->toDevice(x, y);
  if (!target || !target->contains(p.x(), p.y()) || !dc->drawableArea().contains(p)) return CLR_INVALID;
  return colourFromPixel(target->pixel(p.x(), p.y()));
}

// The colour is read back after storing, so the result is what the bitmap kept, which may differ
// from the colour asked for.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (!isLiveDC(dc)) return CLR_INVALID;
  Bitmap* target = dc->surface();
  const QPoint p = dc->toDevice(x, y);
  if (!target || !target->contains(p.x(), p.y()) || !dc->drawableArea().contains(p)) return CLR_INVALID;
  target->setPixel(p.x(), p.y(), colour);
  return colourFromPixel(target->pixel(p.x(), p.y()));
}
