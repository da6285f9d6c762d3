// Pictures: decoding image files (BMP, JPEG, GIF) from a stream into a bitmap, with the
// picture's size in HIMETRIC units (hundredths of a millimetre) and drawing it.
//
// The bitmaps and the decoders belong to the drawing library (qlafx), which installs
// itself as the picture backend when it is loaded.
#pragma once

#include <qlcom/stream.h>

struct HDC__;
using HDC = HDC__*;

using OLE_HANDLE = UINT_PTR;  // holds a bitmap handle
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;

constexpr SHORT PICTYPE_BITMAP = 1;
constexpr HRESULT CTL_E_INVALIDPICTURE = MAKE_HRESULT_FROM_BITS(0x800A017Cu);

inline constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

struct IPicture : public IUnknown {
  // The bitmap; it stays the picture's and goes when the picture is released.
  STDMETHOD(get_Handle)(OLE_HANDLE* pHandle) PURE;
  STDMETHOD(get_Type)(SHORT* pType) PURE;
  STDMETHOD(get_Width)(OLE_XSIZE_HIMETRIC* pWidth) PURE;
  STDMETHOD(get_Height)(OLE_YSIZE_HIMETRIC* pHeight) PURE;
  // Draws the source part (HIMETRIC, origin at the bottom-left: the whole picture is
  // (0, height) with the extent (width, -height)) into the target rectangle.
  STDMETHOD(Render)
  (HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
   OLE_YSIZE_HIMETRIC cySrc, LPCRECT pRcWBounds) PURE;

 protected:
  ~IPicture() = default;
};

using LPPICTURE = IPicture*;

// Decodes lSize bytes (the rest of the stream when 0) from the stream's position.
// CTL_E_INVALIDPICTURE when they are no picture of a known kind.
HRESULT OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);

// HIMETRIC and pixels at 96 pixels an inch, rounded to the nearest.
LONG PixelsToHimetric(LONG pixels);
LONG HimetricToPixels(LONG himetric);

// The drawing side of pictures.
struct PictureBackend {
  // A bitmap decoded from a file's bytes and its size in pixels; 0 when the bytes are
  // no picture the decoders know.
  OLE_HANDLE (*decode)(const BYTE* data, size_t size, LONG* width, LONG* height);
  // Draws the pixel area (srcX, srcY, srcWidth, srcHeight) of the bitmap stretched to
  // (x, y, width, height); a negative source height draws it upside down.
  using Render = BOOL(OLE_HANDLE bitmap, HDC dc, LONG x, LONG y, LONG width, LONG height, LONG srcX, LONG srcY,
                      LONG srcWidth, LONG srcHeight);
  Render* render;
  void (*destroy)(OLE_HANDLE bitmap);
};
void SetPictureBackend(const PictureBackend* backend);
