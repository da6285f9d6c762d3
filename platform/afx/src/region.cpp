// Regions: rectangles, region data with rectangle lists, combination and queries.
#include "gdi_objects.h"

#include <QRect>
#include <QVector>

#include <vector>

using namespace qlafx;

namespace {

// Maps a region to its complexity code: empty gives NULLREGION, a single rectangle SIMPLEREGION,
// and two or more (an L shape, say) COMPLEXREGION. Every call below that reports a region's state
// goes through this.
int complexity(const QRegion& area) {
  if (area.isEmpty()) return NULLREGION;
  return area.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

// Registering the new region is what lets liveObject find it later; the returned pointer is the
// handle.
Region* newRegion(QRegion area) {
  auto* region = new Region(std::move(area));
  registerObject(region);
  return region;
}

// Unites many rectangles pairwise, so that each union works on similar sizes.
QRegion uniteAll(std::vector<QRegion> parts) {
  if (parts.empty()) return QRegion();
  // Each pass halves the list, carrying an odd last part forward unchanged: five parts become
  // three, then two, then one.
  while (parts.size() > 1) {
    std::vector<QRegion> next;
    next.reserve((parts.size() + 1) / 2);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(parts[i].united(parts[i + 1]));
    if (parts.size() % 2) next.push_back(parts.back());
    parts.swap(next);
  }
  return parts.front();
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Right and bottom are exclusive here, while QRect's two-point constructor is inclusive, hence
  // the minus one: (0, 0, 10, 5) becomes a 10 by 5 rectangle.
  return newRegion(QRegion(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized()));
}

HRGN ExtCreateRegion(const XFORM* transform, DWORD size, const RGNDATA* data) {
  // Only untransformed data is accepted, and the buffer must at least hold the header.
  if (transform || !data || size < sizeof(RGNDATAHEADER)) return nullptr;
  const RGNDATAHEADER& header = data->rdh;
  if (header.dwSize != sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES) return nullptr;
  // The count must fit in the bytes after the header; dividing, rather than multiplying nCount,
  // keeps a huge count from overflowing the check.
  if (header.nCount > (size - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return nullptr;
  const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
  std::vector<QRegion> parts;
  parts.reserve(header.nCount);
  for (DWORD i = 0; i < header.nCount; ++i) {
    RECT r;
    // Copied byte by byte so that the buffer need not be aligned for RECT.
    std::memcpy(&r, rects + i, sizeof r);
    // Empty and inverted rectangles are dropped; if none remain, the result is an empty region.
    if (r.right > r.left && r.bottom > r.top)
      parts.emplace_back(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  }
  return newRegion(uniteAll(std::move(parts)));
}

int CombineRgn(HRGN target, HRGN first, HRGN second, int mode) {
  auto* out = liveObject<Region>(target);
  auto* a = liveObject<Region>(first);
  if (!out || !a) return ERROR;
  // RGN_COPY never reads the second handle, so it may be null or dead.
  if (mode == RGN_COPY) {
    // The target may be the same handle as a source, because each result is computed before it is
    // assigned.
    out->area = a->area;
    return complexity(out->area);
  }
  auto* b = liveObject<Region>(second);
  if (!b) return ERROR;
  switch (mode) {
    case RGN_AND: out->area = a->area.intersected(b->area); break;
    case RGN_OR: out->area = a->area.united(b->area); break;
    case RGN_XOR: out->area = a->area.xored(b->area); break;
    case RGN_DIFF: out->area = a->area.subtracted(b->area); break;
    // An unknown mode returns ERROR and leaves the target as it was.
    default: return ERROR;
  }
  return complexity(out->area);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto* r = liveObject<Region>(region);
  return r && r->area.contains(QPoint(x, y));
}

int GetRgnBox(HRGN region, RECT* rect) {
  auto* r = liveObject<Region>(region);
  if (!r || !rect) return ERROR;
  // The bounding box is returned with exclusive right and bottom; an empty region yields an
  // all-zero rectangle.
  const QRect box = r->area.boundingRect();
  *rect = r->area.isEmpty() ? RECT{0, 0, 0, 0}
                            : RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  return complexity(r->area);
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
  auto* r = liveObject<Region>(region);
  if (!r) return 0;
  // The size is one header plus one RECT per rectangle; passing null data returns this size so the
  // caller can allocate.
  const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + r->area.rectCount() * sizeof(RECT));
  if (!data) return needed;
  // A buffer that is too small gets nothing written and returns 0.
  if (size < needed) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(r->area.rectCount());
  data->rdh.nRgnSize = needed - sizeof(RGNDATAHEADER);
  GetRgnBox(region, &data->rdh.rcBound);
  auto* out = reinterpret_cast<RECT*>(data->Buffer);
  // QRegion iterates its rectangles, and each is written with exclusive edges, byte by byte, as in
  // ExtCreateRegion.
  for (const QRect& q : r->area) {
    const RECT rect{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
    std::memcpy(out++, &rect, sizeof rect);
  }
  return needed;
}

BOOL EqualRgn(HRGN first, HRGN second) {
  auto* a = liveObject<Region>(first);
  auto* b = liveObject<Region>(second);
  // FALSE when either handle is dead; otherwise the two regions must cover exactly the same area.
  return a && b && a->area == b->area;
}

int OffsetRgn(HRGN region, int x, int y) {
  auto* r = liveObject<Region>(region);
  if (!r) return ERROR;
  // The shift is applied in place and never changes the rectangle count, so the returned
  // complexity is the same as before.
  r->area.translate(x, y);
  return complexity(r->area);
}
