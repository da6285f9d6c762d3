// The class library's drawing objects.
#include <qlafx/cdc.h>

#include <utility>

// Refuses a null handle and refuses when a handle is already attached, so a second Create on an
// attached object returns FALSE.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object || m_hObject) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, nullptr); }

// Detach runs first, so the object is empty even if the deletion fails.
BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  return ::DeleteObject(Detach());
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// The CDC argument is not used. A size of 90, which is 9 pt, gives -MulDiv(90, 96, 720) = -12.
BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, CDC*) {
  LOGFONT lf{};
  // Tenths of a point at 96 pixels an inch, as a character height.
  lf.lfHeight = -MulDiv(pointSize, 96, 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The structure is zeroed and at most LF_FACESIZE-1 bytes are copied, so the face name stays
  // terminated; a null name leaves it empty.
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

BOOL CPalette::CreateHalftonePalette(CDC* dc) { return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr)); }
