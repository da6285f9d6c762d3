// DrawDib over the device contexts' Qt painting.
#include <qlafx/drawdib.h>

#include "device_context.h"
#include "window_object.h"
#include "window_widget.h"

#include <QImage>
#include <QPainter>

// Set by DrawDibBegin once it accepts a context and format, cleared by DrawDibEnd.
struct HDRAWDIB__ {
  bool begun = false;
};

namespace {

// Only uncompressed 24-bit single-plane pictures with a positive width pass; the height may be
// either sign, positive meaning rows stored bottom-up.
bool IsDrawable(const BITMAPINFOHEADER* lpbi) {
  return lpbi && lpbi->biSize >= sizeof(BITMAPINFOHEADER) && lpbi->biBitCount == 24 && lpbi->biCompression == BI_RGB &&
         lpbi->biWidth > 0 && lpbi->biHeight != 0 && lpbi->biPlanes == 1;
}

}  // namespace

HDRAWDIB DrawDibOpen() { return new HDRAWDIB__; }

BOOL DrawDibClose(HDRAWDIB hdd) {
  if (!hdd) return FALSE;
  delete hdd;
  return TRUE;
}

// Only the handle, context and header are checked; the sizes and flags are ignored.
BOOL DrawDibBegin(HDRAWDIB hdd, HDC hdc, int, int, const BITMAPINFOHEADER* lpbi, int, int, UINT) {
  if (!hdd || !qlafx::isLiveDC(hdc) || !IsDrawable(lpbi)) return FALSE;
  hdd->begun = true;
  return TRUE;
}

BOOL DrawDibEnd(HDRAWDIB hdd) {
  if (!hdd) return FALSE;
  hdd->begun = false;
  return TRUE;
}

BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* lpbi,
                 const void* lpBits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT) {
  if (!hdd || !qlafx::isLiveDC(hdc) || !IsDrawable(lpbi) || !lpBits) return FALSE;
  const int width = lpbi->biWidth;
  const int height = lpbi->biHeight < 0 ? -lpbi->biHeight : lpbi->biHeight;
  // The source rectangle must lie inside the picture: width 100 with xSrc 90 and dxSrc 20 reaches
  // 110 and is refused.
  if (xSrc < 0 || ySrc < 0 || dxSrc <= 0 || dySrc <= 0 || xSrc + dxSrc > width || ySrc + dySrc > height) return FALSE;
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  const bool bottomUp = lpbi->biHeight > 0;
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    // In a bottom-up picture the first stored row is the bottom one, so screen row 0 reads stored
    // row height - 1.
    const BYTE* row = static_cast<const BYTE*>(lpBits) + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    // Each pixel is stored blue, green, red.
    for (int x = 0; x < width; ++x) line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
  const QRect target = hdc->toDevice(RECT{xDst, yDst, xDst + dxDst, yDst + dyDst});
  qlafx::paintWithQt(hdc, target, [&](QPainter& painter) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the source rectangle is drawn, scaled to the target with smooth filtering when the
    // sizes differ.
    painter.drawImage(target, picture, QRect(xSrc, ySrc, dxSrc, dySrc));
  });
  // A window's context is drawn on outside a paint cycle: the picture shows at the next
  // screen update.
  if (hdc->kind == HDC__::Kind::Window && qlafx::isLiveWindow(hdc->window) && hdc->window->widget)
    hdc->window->widget->update();
  return TRUE;
}
