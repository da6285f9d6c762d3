// CDC and its window forms: the class library's device contexts.
#pragma once

#include <qlafx/cgdiobject.h>
#include <qlafx/window.h>

#include <memory>
#include <vector>

// Forward declarations are enough here: CString is only taken by reference and CWnd only by
// pointer.
class CString;
class CWnd;

// Wraps a device context held as plain handles. Copying is deleted, so each handle pair sits in
// one wrapper. Every inline drawing call forwards to the system function of the same name on
// m_hDC.
class CDC {
 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC();

  // The drawing target. Every inline wrapper below passes it unchecked, so it must hold a context
  // before any drawing call.
  HDC m_hDC = nullptr;
  // The context that device queries read. Of the inline members only GetDeviceCaps uses it, so it
  // must be set for that query to answer about the right device.
  HDC m_hAttribDC = nullptr;

  HDC GetSafeHdc() const { return m_hDC; }
  // Lets a CDC be passed wherever an HDC is taken, for example straight to a system drawing
  // function.
  operator HDC() const { return m_hDC; }  // NOLINT
  BOOL Attach(HDC dc);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // Always FALSE, so code that draws differently for a printer never takes that branch.
  BOOL IsPrinting() const { return FALSE; }
  // Reads from m_hAttribDC rather than m_hDC, unlike every other inline query here.
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }

  // The object selected before, as a wrapper that lives as long as this context.
  CBitmap* SelectObject(CBitmap* bitmap);
  // Same return rule as the bitmap overload: the previous font, pen or brush, wrapped, valid as
  // long as this context.
  CFont* SelectObject(CFont* font);
  CBrush* SelectObject(CBrush* brush);
  CPen* SelectObject(CPen* pen);
  // Selecting a region does not return a previous object. It goes through SelectClipRgn and
  // returns that call's int result.
  int SelectObject(CRgn* region) { return SelectClipRgn(region); }
  // A null region passes a null handle instead of being dereferenced, so SelectClipRgn(nullptr) is
  // allowed.
  int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(*region) : nullptr); }
  CGdiObject* SelectStockObject(int which);
  CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
  UINT RealizePalette() { return ::RealizePalette(m_hDC); }

  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }

  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const;
  CPoint SetViewportOrg(int x, int y);
  CSize SetWindowExt(int cx, int cy);
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  CSize GetWindowExt() const;
  CSize SetViewportExt(int cx, int cy);
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  CSize GetViewportExt() const;
  void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
  // The rectangle is converted in place as two points, (left, top) then (right, bottom). This
  // relies on RECT's four fields lying in the same order as two POINTs.
  void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
  void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
  void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
  int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }

  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop);
  // A null brush is passed on as a null handle rather than being dereferenced; FrameRect does the
  // same.
  void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
  // Fills with the colour through the background colour, which stays set afterwards.
  void FillSolidRect(LPCRECT rect, COLORREF colour);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
  void FrameRect(LPCRECT rect, CBrush* brush) {
    ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
  }
  // One-pixel outline: the first colour on the top and left edges, the second on the
  // bottom and right edges.
  void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  // Dereferences r, so the pointer must not be null.
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  CPoint MoveTo(int x, int y);
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }

  int DrawText(LPCSTR text, int count, LPRECT rect, UINT format) {
    return ::DrawText(m_hDC, text, count, rect, format);
  }
  int DrawText(const CString& text, LPRECT rect, UINT format);
  BOOL TextOut(int x, int y, LPCSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& text);
  CSize GetTextExtent(LPCSTR text, int count) const;
  CSize GetTextExtent(const CString& text) const;
  BOOL GetTextMetrics(TEXTMETRIC* metrics) const { return ::GetTextMetrics(m_hDC, metrics); }

  // A wrapper for a handle that this object does not own; it lives until the
  // handle's context is destroyed through the class library or the program ends.
  static CDC* FromHandle(HDC dc);

 protected:
  // Declared here, defined elsewhere. It yields a wrapper of type T for a handle.
  template <typename T>
  T* wrapperFor(HGDIOBJ handle);

 private:
  // Owning pointers to wrappers, freed with this context. Each is a CGdiObject whose destructor
  // calls DeleteObject on whatever handle it still holds when the CDC is destroyed.
  std::vector<std::unique_ptr<CGdiObject>> m_wrappers;
};

// Each window form keeps its window handle privately next to the context. Each has its own
// destructor, since the handle is not reachable from CDC.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
  // Value-initialised, so the paint record is all zero until filled; it is public so paint
  // handlers can read it.
  PAINTSTRUCT m_ps{};

 private:
  // The window given to the constructor, kept as a raw handle so the destructor does not need the
  // CWnd pointer.
  HWND m_hWnd;
};

class CClientDC : public CDC {
 public:
  // Explicit, so a CWnd pointer never turns into a client context by implicit conversion; the same
  // holds for the other two forms.
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;

 private:
  HWND m_hWnd;
};

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* window);
  ~CWindowDC() override;

 private:
  HWND m_hWnd;
};
