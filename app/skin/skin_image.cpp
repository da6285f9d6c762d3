// The skin image routines.
#include "skin/skin_image.h"

#include <qlafx/cfile.h>
#include <qlafx/cstring.h>
#include <qlcom/picture.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The rectangle buffer grows 100 rectangles at a time, and every 2000 rectangles become one region
// piece.
constexpr DWORD kRectsPerGrowth = 100;
constexpr DWORD kRectsPerPiece = 2000;

void emptyBounds(RGNDATAHEADER* header) {
  header->nCount = 0;
  // An inverted box, so the first run's min and max set all four bounds.
  SetRect(&header->rcBound, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);
}

// Turns the buffer's rectangles into a region piece and adds it to the result.
void addPiece(std::vector<BYTE>& buffer, DWORD capacity, HRGN* result) {
  // ExtCreateRegion reads nCount rectangles; pieces are joined by OR, so the result is the union
  // of every run.
  HRGN piece = ExtCreateRegion(nullptr, static_cast<DWORD>(sizeof(RGNDATAHEADER) + capacity * sizeof(RECT)),
                               reinterpret_cast<const RGNDATA*>(buffer.data()));
  if (!piece) return;
  if (*result) {
    CombineRgn(*result, *result, piece, RGN_OR);
    DeleteObject(piece);
  } else {
    *result = piece;
  }
}

}  // namespace

HRGN BitmapToRegion(HBITMAP hBmp, COLORREF cTransparentColor, COLORREF cTolerance) {
  if (!hBmp) return nullptr;
  HDC hMemDC = CreateCompatibleDC(nullptr);
  if (!hMemDC) return nullptr;

  BITMAP bm{};
  GetObject(hBmp, sizeof bm, &bm);
  // A positive height makes a bottom-up 32-bit DIB, each pixel four bytes in blue, green, red
  // order.
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* pBits32 = nullptr;
  HBITMAP hBmp32 =
      CreateDIBSection(hMemDC, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &pBits32, nullptr, 0);
  if (!hBmp32) {
    DeleteDC(hMemDC);
    return nullptr;
  }
  HGDIOBJ holdBmp = SelectObject(hMemDC, hBmp32);
  HDC hDC = CreateCompatibleDC(hMemDC);
  if (!hDC) {
    SelectObject(hMemDC, holdBmp);
    DeleteObject(hBmp32);
    DeleteDC(hMemDC);
    return nullptr;
  }

  BITMAP bm32{};
  GetObject(hBmp32, sizeof bm32, &bm32);
  while (bm32.bmWidthBytes % 4) ++bm32.bmWidthBytes;
  HGDIOBJ holdBmp2 = SelectObject(hDC, hBmp);
  // Copying into the section turns any source format into those 32-bit pixels.
  BitBlt(hMemDC, 0, 0, bm.bmWidth, bm.bmHeight, hDC, 0, 0, SRCCOPY);

  DWORD maxRects = kRectsPerGrowth;
  std::vector<BYTE> buffer(sizeof(RGNDATAHEADER) + maxRects * sizeof(RECT));
  auto* pData = reinterpret_cast<RGNDATA*>(buffer.data());
  pData->rdh.dwSize = sizeof(RGNDATAHEADER);
  pData->rdh.iType = RDH_RECTANGLES;
  pData->rdh.nRgnSize = 0;
  emptyBounds(&pData->rdh);

  const BYTE lr = GetRValue(cTransparentColor);
  const BYTE lg = GetGValue(cTransparentColor);
  const BYTE lb = GetBValue(cTransparentColor);
  // Each high bound is the low bound plus the tolerance, capped at 255: a red of 200 with
  // tolerance 0x10 accepts 200 to 216, a red of 250 accepts 250 to 255.
  const BYTE hr = static_cast<BYTE>(std::min(0xFF, lr + GetRValue(cTolerance)));
  const BYTE hg = static_cast<BYTE>(std::min(0xFF, lg + GetGValue(cTolerance)));
  const BYTE hb = static_cast<BYTE>(std::min(0xFF, lb + GetBValue(cTolerance)));
  auto transparent = [&](const BYTE* p) {
    return p[2] >= lr && p[2] <= hr && p[1] >= lg && p[1] <= hg && p[0] >= lb && p[0] <= hb;
  };

  HRGN hRgn = nullptr;
  // The image's top row is the section's last row in memory.
  const BYTE* p32 = static_cast<const BYTE*>(bm32.bmBits) + static_cast<size_t>(bm32.bmHeight - 1) * bm32.bmWidthBytes;
  for (int y = 0; y < bm.bmHeight; ++y) {
    for (int x = 0; x < bm.bmWidth; ++x) {
      const int x0 = x;
      while (x < bm.bmWidth && !transparent(p32 + static_cast<size_t>(x) * 4)) ++x;
      if (x > x0) {
        // Growth may move the buffer, so pData is taken again.
        if (pData->rdh.nCount >= maxRects) {
          maxRects += kRectsPerGrowth;
          buffer.resize(sizeof(RGNDATAHEADER) + maxRects * sizeof(RECT));
          pData = reinterpret_cast<RGNDATA*>(buffer.data());
        }
        // One rectangle per run, one pixel high; for example pixels 3 to 7 opaque on row 5 give
        // (3, 5, 8, 6).
        const RECT run{x0, y, x, y + 1};
        std::memcpy(pData->Buffer + pData->rdh.nCount * sizeof(RECT), &run, sizeof run);
        RECT& bound = pData->rdh.rcBound;
        bound.left = std::min(bound.left, run.left);
        bound.top = std::min(bound.top, run.top);
        bound.right = std::max(bound.right, run.right);
        bound.bottom = std::max(bound.bottom, run.bottom);
        ++pData->rdh.nCount;
        // With 4500 runs, pieces of 2000 and 2000 are flushed here and the last 500 at the end.
        if (pData->rdh.nCount == kRectsPerPiece) {
          addPiece(buffer, maxRects, &hRgn);
          pData = reinterpret_cast<RGNDATA*>(buffer.data());
          emptyBounds(&pData->rdh);
        }
      }
    }
    p32 -= bm32.bmWidthBytes;
  }
  addPiece(buffer, maxRects, &hRgn);

  // Each bitmap leaves its context before the context or bitmap is deleted.
  SelectObject(hDC, holdBmp2);
  DeleteDC(hDC);
  SelectObject(hMemDC, holdBmp);
  DeleteObject(hBmp32);
  DeleteDC(hMemDC);

  // A mask without a single window pixel gives no region, not an invisible window.
  RECT box;
  if (hRgn && GetRgnBox(hRgn, &box) == NULLREGION) {
    DeleteObject(hRgn);
    hRgn = nullptr;
  }
  return hRgn;
}

void LoadImageFile(LPCTSTR lpszPath, CBitmap* pTarget, SIZE* pSize, CString* pstrFailure) {
  // The outputs are reset first, so every failure leaves an empty bitmap, a zero size and a
  // reason.
  pTarget->DeleteObject();
  *pSize = SIZE{0, 0};
  CString strIgnored;
  CString& strFailure = pstrFailure ? *pstrFailure : strIgnored;
  strFailure.Empty();

  CFile file;
  // Cleared so an old errno is not reported as this open's reason.
  errno = 0;
  if (!file.Open(lpszPath, CFile::modeRead | CFile::shareExclusive)) {
    // A folder opens but is no file.
    strFailure = std::strerror(errno != 0 ? errno : EISDIR);
    return;
  }
  const ULONGLONG length = file.GetLength();
  // The cap keeps the length within the LONG and UINT casts below.
  if (length == 0 || length > 0x7FFFFFFF) {
    strFailure = length == 0 ? "the file is empty" : "the file is too large";
    return;
  }
  std::vector<BYTE> bytes(static_cast<size_t>(length));
  // A short read reports errno, or EIO when none was set.
  if (file.Read(bytes.data(), static_cast<UINT>(length)) != length) {
    strFailure = std::strerror(errno != 0 ? errno : EIO);
    return;
  }
  file.Close();

  // Preset so each early return below leaves this reason; only a completed copy clears it.
  strFailure = "no picture can be read from it (damaged, cut short or of a kind that is not read)";
  IStream* pStream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  if (!pStream) return;
  IPicture* pPicture = nullptr;
  const HRESULT hr =
      OleLoadPicture(pStream, static_cast<LONG>(length), FALSE, IID_IPicture, reinterpret_cast<void**>(&pPicture));
  pStream->Release();
  if (FAILED(hr) || !pPicture) return;

  // The picture deletes its own bitmap when it goes, so the target gets a copy.
  OLE_HANDLE handle = 0;
  pPicture->get_Handle(&handle);
  auto hPicture = reinterpret_cast<HBITMAP>(handle);
  BITMAP bm{};
  // When the handle gives no BITMAP description the reason stays set.
  if (GetObject(hPicture, sizeof bm, &bm)) {
    HDC hScreen = GetDC(nullptr);
    // The copy is compatible with the screen, whatever the picture's format.
    HBITMAP hCopy = CreateCompatibleBitmap(hScreen, bm.bmWidth, bm.bmHeight);
    ReleaseDC(nullptr, hScreen);
    HDC hFrom = CreateCompatibleDC(nullptr);
    HDC hTo = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(hFrom, hPicture);
    HGDIOBJ oldTo = SelectObject(hTo, hCopy);
    BitBlt(hTo, 0, 0, bm.bmWidth, bm.bmHeight, hFrom, 0, 0, SRCCOPY);
    SelectObject(hFrom, oldFrom);
    SelectObject(hTo, oldTo);
    DeleteDC(hFrom);
    DeleteDC(hTo);
    pTarget->Attach(hCopy);
    pSize->cx = bm.bmWidth;
    pSize->cy = bm.bmHeight;
    strFailure.Empty();
  }
  pPicture->Release();
}

void CropBitmap(CDC* pDC, CBitmap* pTarget, CBitmap* pSource, RECT rect) {
  // An empty source leaves the target as it was.
  if (!pSource->GetSafeHandle()) return;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The target takes the rectangle's size and its pixels from the source at the rectangle's
  // top-left: (10, 20, 110, 50) gives a 100 by 30 copy of the source from (10, 20).
  pTarget->CreateCompatibleBitmap(pDC, width, height);
  CDC targetDC, sourceDC;
  targetDC.CreateCompatibleDC(pDC);
  sourceDC.CreateCompatibleDC(pDC);
  CBitmap* pOldTarget = targetDC.SelectObject(pTarget);
  CBitmap* pOldSource = sourceDC.SelectObject(pSource);
  targetDC.BitBlt(0, 0, width, height, &sourceDC, rect.left, rect.top, SRCCOPY);
  targetDC.SelectObject(pOldTarget);
  sourceDC.SelectObject(pOldSource);
}

void BlitBitmap(CDC* pDC, HBITMAP hBitmap, RECT rect) {
  if (!hBitmap) return;
  CDC memDC;
  memDC.CreateCompatibleDC(pDC);
  HGDIOBJ hOld = SelectObject(memDC, hBitmap);
  // The bitmap is copied from its origin at the rectangle's size, without stretching.
  pDC->BitBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, &memDC, 0, 0, SRCCOPY);
  SelectObject(memDC, hOld);
}

void MakeTransparencyMask(CBitmap* pImage, CBitmap* pMask, COLORREF crKey, int x, int y) {
  BITMAP bm{};
  pImage->GetBitmap(&bm);
  pMask->DeleteObject();
  // A 1-bit mask of the image's size.
  pMask->CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
  CDC imageDC, maskDC;
  imageDC.CreateCompatibleDC(nullptr);
  maskDC.CreateCompatibleDC(nullptr);
  CBitmap* pOldImage = imageDC.SelectObject(pImage);
  CBitmap* pOldMask = maskDC.SelectObject(pMask);
  // A key of 0 takes the colour of the pixel at (x, y), so black itself cannot be named as the
  // key.
  if (crKey == 0) crKey = imageDC.GetPixel(x, y);
  const COLORREF crOldBack = imageDC.SetBkColor(crKey);
  // Key-coloured pixels become 1 in the mask, all others 0.
  maskDC.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &imageDC, 0, 0, SRCCOPY);
  // And black in the image.
  imageDC.SetTextColor(RGB(255, 255, 255));
  imageDC.SetBkColor(RGB(0, 0, 0));
  // Mask bits of 1 become the background colour black and bits of 0 the text colour white, so
  // ANDing blackens key pixels and keeps the rest.
  imageDC.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &maskDC, 0, 0, SRCAND);
  imageDC.SetBkColor(crOldBack);
  imageDC.SelectObject(pOldImage);
  maskDC.SelectObject(pOldMask);
}
