// The class library's drawing objects: each owns one handle and deletes it when it
// is destroyed or emptied.
#pragma once

#include <qlafx/crect.h>

class CDC;

// Base of every drawing-object wrapper; m_hObject holds the one handle, and null means empty.
// Copying is deleted, so two wrappers never hold the same handle through a copy.
class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  // Virtual, so deleting through a CGdiObject pointer, as a CDC's wrapper list does, still runs
  // DeleteObject. Call Detach first to keep the handle alive past the wrapper.
  virtual ~CGdiObject() { DeleteObject(); }

  HGDIOBJ m_hObject = nullptr;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // Lets any wrapper be passed straight to functions that take an HGDIOBJ.
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID buffer) const { return ::GetObject(m_hObject, size, buffer); }
};

class CBitmap : public CGdiObject {
 public:
  // A plain cast with no check of what kind of object the handle is; the other typed conversions
  // below work the same way.
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  // Passes sizeof(BITMAP), so info must point to a whole BITMAP.
  int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // The constructor discards CreateSolidBrush's BOOL; GetSafeHandle is the way to see whether a
  // brush was made.
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  // Creation goes through Attach, so what happens to a handle already held follows Attach's rules.
  BOOL CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // Like CBrush's constructor, this drops the creation result.
  CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  BOOL CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
};

class CFont : public CGdiObject {
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  BOOL CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirect(font)); }
  // A font of pointSize tenths of a point for the screen (96 pixels an inch).
  BOOL CreatePointFont(int pointSize, LPCSTR faceName, CDC* dc = nullptr);
  int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
};

class CRgn : public CGdiObject {
 public:
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  // Writes the combination into this region, which must already hold one. A null a or b is passed
  // on as a null handle.
  int CombineRgn(CRgn* a, CRgn* b, int mode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr, mode);
  }
  // Uses this object's HRGN conversion, so it tests whichever region the wrapper holds now.
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
};

class CPalette : public CGdiObject {
 public:
  operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }  // NOLINT
  BOOL CreateHalftonePalette(CDC* dc);
};
