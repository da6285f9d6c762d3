// CDC and its window forms.
#include <qlafx/cwnd.h>

#include <map>
#include <utility>

// Wrappers made by wrapperFor give up their borrowed handles before the list is destroyed;
// DeleteDC then deletes the context only if one is still attached.
CDC::~CDC() {
  for (auto& wrapper : m_wrappers) wrapper->Detach();
  DeleteDC();
}

// Refuses a null handle and refuses when a handle is already attached; on success the drawing and
// attribute handles are the same context.
BOOL CDC::Attach(HDC dc) {
  if (!dc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

// Clears both handles and returns the drawing one, which the caller now holds.
HDC CDC::Detach() {
  HDC dc = std::exchange(m_hDC, nullptr);
  m_hAttribDC = nullptr;
  return dc;
}

// A null source passes a null handle to ::CreateCompatibleDC; if creation fails, Attach refuses
// the null result and this returns FALSE.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

// Detach runs before the delete, so the object is empty afterwards even if the deletion fails.
BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

// Gives a wrapper for the handle that a selection displaced. It reuses a wrapper of the same type
// this context already made for that handle, or else makes one and keeps it until this CDC is
// destroyed. A null handle, as from a failed selection, gives null. Example: select font A, then
// B, then A again; the second and third calls both return wrappers for A and B in turn, and a
// fourth selection of B reuses the kept wrapper for A.
template <typename T>
T* CDC::wrapperFor(HGDIOBJ handle) {
  if (!handle) return nullptr;
  // The type check means a handle first wrapped as a plain CGdiObject, as SelectStockObject does,
  // gets a separate typed wrapper when a typed SelectObject returns it.
  for (auto& wrapper : m_wrappers)
    if (wrapper->m_hObject == handle)
      if (auto* typed = dynamic_cast<T*>(wrapper.get())) return typed;
  auto wrapper = std::make_unique<T>();
  wrapper->Attach(handle);
  T* result = wrapper.get();
  m_wrappers.push_back(std::move(wrapper));
  return result;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return wrapperFor<CBitmap>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr));
}
CFont* CDC::SelectObject(CFont* font) {
  return wrapperFor<CFont>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return wrapperFor<CBrush>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}
CPen* CDC::SelectObject(CPen* pen) { return wrapperFor<CPen>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)); }

// Stock objects are wrapped only as the base CGdiObject type.
CGdiObject* CDC::SelectStockObject(int which) {
  return wrapperFor<CGdiObject>(::SelectObject(m_hDC, ::GetStockObject(which)));
}

// Palettes go through ::SelectPalette rather than ::SelectObject, and the displaced palette is
// wrapped the same way.
CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
  return wrapperFor<CPalette>(
      ::SelectPalette(m_hDC, palette ? static_cast<HPALETTE>(*palette) : nullptr, forceBackground));
}

CPoint CDC::SetWindowOrg(int x, int y) {
  // The old origin starts at zero, so if the call fails the method returns (0,0) rather than
  // uninitialised values; the getters and extent methods below do the same.
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::GetWindowOrg() const {
  POINT p{0, 0};
  ::GetWindowOrgEx(m_hDC, &p);
  return p;
}
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CSize CDC::SetWindowExt(int cx, int cy) {
  SIZE old{0, 0};
  ::SetWindowExtEx(m_hDC, cx, cy, &old);
  return old;
}
CSize CDC::GetWindowExt() const {
  SIZE s{0, 0};
  ::GetWindowExtEx(m_hDC, &s);
  return s;
}
CSize CDC::SetViewportExt(int cx, int cy) {
  SIZE old{0, 0};
  ::SetViewportExtEx(m_hDC, cx, cy, &old);
  return old;
}
CSize CDC::GetViewportExt() const {
  SIZE s{0, 0};
  ::GetViewportExtEx(m_hDC, &s);
  return s;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, sourceX, sourceY, rop);
}

// Leaves the context's background colour set to colour as a side effect; a new brush is created
// and deleted on every call.
void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
  SetBkColor(colour);
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, colour);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

// Draws four one-pixel edges. For x=0, y=0, cx=10, cy=5: the top row covers x 0..8, the left
// column rows 0..3, the right column x=9 rows 0..4 and the bottom row y=4 x 0..9. So the corners
// at top right and bottom left take bottomRight.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
  FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  return ::DrawText(m_hDC, text, text.GetLength(), rect, format);
}

BOOL CDC::TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }

// Measures with the attribute context, which Attach sets to the same handle as the drawing one.
CSize CDC::GetTextExtent(LPCSTR text, int count) const {
  SIZE size{0, 0};
  ::GetTextExtentPoint32(m_hAttribDC, text, count, &size);
  return size;
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

// Keeps one wrapper per handle in a map that lasts for the program, so repeated calls for one
// handle return the same pointer until that handle is found stale.
CDC* CDC::FromHandle(HDC dc) {
  static std::map<HDC, std::unique_ptr<CDC>> wrappers;
  if (!dc) return nullptr;
  // Wrappers of contexts that are gone are dropped here.
  for (auto it = wrappers.begin(); it != wrappers.end();) {
    // An entry whose handle answers TECHNOLOGY with 0 is taken as gone. The handle asked for now
    // is never dropped here.
    if (it->first != dc && ::GetDeviceCaps(it->first, TECHNOLOGY) == 0) {
      // Detaching first makes the wrapper's destructor find no handle, so it does not delete a
      // context it never created.
      it->second->Detach();
      it = wrappers.erase(it);
    } else {
      ++it;
    }
  }
  auto& wrapper = wrappers[dc];
  if (!wrapper) {
    wrapper = std::make_unique<CDC>();
    wrapper->Attach(dc);
  }
  return wrapper.get();
}

CDC* qlafx::dcFromHandle(HDC dc) { return CDC::FromHandle(dc); }

// The window must not be null, since it is dereferenced; the context comes from BeginPaint.
CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
// EndPaint needs the same paint structure BeginPaint filled. Detaching then leaves ~CDC nothing to
// delete.
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

// A null window asks ::GetDC for the screen's context.
CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// Detach both hands the handle to ReleaseDC and empties the object, so ~CDC does not also delete
// it.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
