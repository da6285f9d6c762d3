// Decoding image files into bitmaps for pictures, through Qt's image readers. BMP,
// JPEG and GIF files are pictures; fully transparent pixels of a GIF are left out
// when the picture is drawn. A GIF gives its first frame alone, at the frame's own
// size, so that a frame cut out of an animation keeps its place to its caller.
#include <qlcom/picture.h>

#include "device_context.h"
#include "gif_layout.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <map>
#include <mutex>
#include <vector>

namespace qlafx {
namespace {

constexpr long long kMaxPixels = 64LL * 1024 * 1024;

std::mutex& maskMutex() {
  static std::mutex mutex;
  return mutex;
}
// Transparent pixels of the pictures that have some, by bitmap.
std::map<HBITMAP, std::vector<bool>>& transparency() {
  static std::map<HBITMAP, std::vector<bool>> masks;
  return masks;
}

OLE_HANDLE decode(const BYTE* data, size_t size, LONG* width, LONG* height) {
  ensureApplication();
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Qt knows a GIF by its version; every version is read as the newest.
  if (size >= 6 && bytes.startsWith("GIF") && bytes.mid(3, 3) != "87a" && bytes.mid(3, 3) != "89a")
    bytes.replace(3, 3, "89a");
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  if (format != "bmp" && format != "jpeg" && format != "gif") return 0;
  GifLayout gif;
  if (format == "gif" && !readGifLayout(data, size, &gif)) return 0;
  const QSize dimensions = reader.size();
  if (dimensions.isValid() && static_cast<long long>(dimensions.width()) * dimensions.height() > kMaxPixels) return 0;
  QImage decoded = reader.read();
  if (decoded.isNull()) return 0;
  if (format == "gif") {
    // Qt draws the frame onto the whole logical screen.
    if (!decoded.rect().contains(gif.frame)) return 0;
    decoded = decoded.copy(gif.frame);
  }
  const QImage image = decoded.convertToFormat(QImage::Format_ARGB32);

  auto* bitmap = new Bitmap(image.width(), image.height(), 32, false);
  std::vector<bool> mask;
  bool anyTransparent = false;
  if (image.hasAlphaChannel()) mask.assign(static_cast<size_t>(image.width()) * image.height(), false);
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const bool clear = (line[x] >> 24) == 0;
      bitmap->row(y)[x] = clear ? 0 : (line[x] & 0x00FFFFFF);
      if (clear) {
        mask[static_cast<size_t>(y) * image.width() + x] = true;
        anyTransparent = true;
      }
    }
  }
  registerObject(bitmap);
  if (anyTransparent) {
    std::lock_guard<std::mutex> lock(maskMutex());
    transparency()[bitmap] = std::move(mask);
  }
  *width = image.width();
  *height = image.height();
  return reinterpret_cast<OLE_HANDLE>(static_cast<HBITMAP>(bitmap));
}

BOOL render(OLE_HANDLE handle, HDC dc, LONG x, LONG y, LONG width, LONG height, LONG srcX, LONG srcY, LONG srcWidth,
            LONG srcHeight) {
  auto* source = liveObject<Bitmap>(reinterpret_cast<HBITMAP>(handle));
  if (!source || !isLiveDC(dc) || width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return FALSE;
  Bitmap* target = dc->surface();
  if (!target) return TRUE;
  std::vector<bool> mask;
  {
    std::lock_guard<std::mutex> lock(maskMutex());
    auto it = transparency().find(reinterpret_cast<HBITMAP>(handle));
    if (it != transparency().end()) mask = it->second;
  }
  const bool flip = srcHeight < 0;
  const LONG sourceRows = flip ? -srcHeight : srcHeight;
  const QRegion drawable = dc->drawableArea();
  const QRect area = dc->toDevice(RECT{x, y, x + width, y + height});
  for (const QRect& r : drawable& area) {
    for (int dy = r.top(); dy <= r.bottom(); ++dy) {
      // Nearest source pixel for each target pixel.
      long long row = static_cast<long long>(dy - area.top()) * sourceRows / area.height();
      if (flip) row = sourceRows - 1 - row;
      const long long sy = srcY + row;
      if (sy < 0 || sy >= source->height()) continue;
      for (int dx = r.left(); dx <= r.right(); ++dx) {
        const long long sx = srcX + static_cast<long long>(dx - area.left()) * srcWidth / area.width();
        if (sx < 0 || sx >= source->width()) continue;
        if (!mask.empty() && mask[static_cast<size_t>(sy) * source->width() + static_cast<size_t>(sx)]) continue;
        target->row(dy)[dx] =
            target->storedValue(colourFromPixel(source->pixel(static_cast<int>(sx), static_cast<int>(sy))));
      }
    }
  }
  return TRUE;
}

void destroy(OLE_HANDLE handle) {
  auto bitmap = reinterpret_cast<HBITMAP>(handle);
  {
    std::lock_guard<std::mutex> lock(maskMutex());
    transparency().erase(bitmap);
  }
  DeleteObject(bitmap);
}

const PictureBackend backend{&decode, &render, &destroy};

// Installed as soon as the library is loaded.
const bool installed = (SetPictureBackend(&backend), true);

}  // namespace
}  // namespace qlafx
