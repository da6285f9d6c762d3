// CPoint, CSize and CRect: the class library's value types over POINT, SIZE and RECT.
#pragma once

#include <qlafx/gdi.h>

// CPoint adds nothing to POINT's two fields, so a CPoint passes wherever a POINT or POINT* is
// taken. The operators return new points, while Offset changes this one in place.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x, int y) : POINT{x, y} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT: implicit like the original
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  CPoint operator-(POINT p) const { return CPoint(x - p.x, y - p.y); }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx, int cy) : SIZE{cx, cy} {}
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  // The size is added to the corner, so CRect(CPoint(10, 20), CSize(30, 40)) holds left 10, top
  // 20, right 40 and bottom 60, and Width() returns 30 again.
  CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

  // A rectangle that is not normalized gives negative sizes: left 50 and right 10 give a width of
  // -40 until NormalizeRect swaps the edges.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division truncates toward zero: edges 0 and 5 give 2, and edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  // The deltas are only negated for InflateRect, so deflating undoes an inflate by the same
  // amounts.
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void NormalizeRect();
  // These conversions let a CRect go straight to functions taking LPRECT or LPCRECT, such as
  // GetClientRect(rect).
  operator LPRECT() { return this; }         // NOLINT
  operator LPCRECT() const { return this; }  // NOLINT
  bool operator==(const RECT& r) const { return ::EqualRect(this, &r) != 0; }
  bool operator!=(const RECT& r) const { return !(*this == r); }
};

// Each pair of edges is swapped on its own: (30, 5, 10, 20) becomes (10, 5, 30, 20), after which
// Width and Height are never negative.
inline void CRect::NormalizeRect() {
  if (left > right) {
    const LONG t = left;
    left = right;
    right = t;
  }
  if (top > bottom) {
    const LONG t = top;
    top = bottom;
    bottom = t;
  }
}
