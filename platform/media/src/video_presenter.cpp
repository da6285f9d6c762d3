/*
 * Turns each delivered RGB24 frame into a 32-bit top-down bitmap under m_lock, then hands it to
 * the user-interface thread, which swaps it into m_shown and paints it. Deliver writes only
 * m_pending, and RequestPresentLocked keeps at most one Present queued. Present swaps pending and
 * shown before painting through Paint. RenderLocked uses the frame's own bitmap when no stretching
 * is needed; otherwise it fills a reusable paint bitmap by nearest-pixel sampling or with the
 * border colour. CopyCurrentImage reads the same two frames under the same lock to build a
 * bottom-up DIB.
 */
#include "video_presenter.h"

#include "target_clones.h"

#include <qlafx/ui_thread_call.h>
#include <qlafx/window.h>
#include <qlcom/com.h>
#include <qlmedia/video_types.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

// Packs bytes in blue, green, red order into 0x00RRGGBB: blue 0x10, green 0x20 and red 0x30 give
// 0x00302010, the layout of the 32-bit BI_RGB pixels made by NewBitmap.
std::uint32_t PixelOf(const BYTE* pBgr) { return std::uint32_t(pBgr[2]) << 16 | std::uint32_t(pBgr[1]) << 8 | pBgr[0]; }

void BgrRowToPixelsPlain(const BYTE* pBgr, std::uint32_t* pOut, LONG count) {
  for (LONG x = 0; x < count; ++x) pOut[x] = PixelOf(pBgr + 3 * x);
}

#if defined(__x86_64__)
// Eight pixels from two 16-byte loads twelve bytes apart, each spread by one shuffle into
// four words with a zero fourth byte. The last load of a block reads four bytes past its
// 24, so a block is taken only while those bytes are in the row; returns the pixels done.
__attribute__((target("avx2"))) LONG BgrRowToPixelsAvx2(const BYTE* pBgr, std::uint32_t* pOut, LONG count) {
  // Both 128-bit halves use the same pattern, since _mm256_shuffle_epi8 picks bytes only within
  // its own half; an index of -1 writes a zero byte.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  LONG x = 0;
  // The bound x + 10 <= count keeps the 28 bytes read from 3 * x inside the row's 3 * count bytes:
  // with count 16, only the block at x 0 runs and 8 is returned, leaving 8 pixels to the plain
  // loop.
  for (; x + 8 + 2 <= count; x += 8) {
    const BYTE* pIn = pBgr + 3 * x;
    const __m256i bytes =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(pIn + 12), reinterpret_cast<const __m128i*>(pIn));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut + x), _mm256_shuffle_epi8(bytes, spread));
  }
  return x;
}
#endif

// One row of blue, green, red bytes as pixel words.
void BgrRowToPixels(const BYTE* pBgr, std::uint32_t* pOut, LONG count) {
  LONG done = 0;
#if defined(__x86_64__)
  // The AVX2 path is chosen by a run-time CPU check; the plain loop then converts the tail, or the
  // whole row when done stays 0.
  if (__builtin_cpu_supports("avx2")) done = BgrRowToPixelsAvx2(pBgr, pOut, count);
#endif
  BgrRowToPixelsPlain(pBgr + 3 * done, pOut + done, count - done);
}

LONG Width(const RECT& rc) { return rc.right - rc.left; }
LONG Height(const RECT& rc) { return rc.bottom - rc.top; }

}  // namespace

void CVideoPresenter::Deliver(const BYTE* pBits, LONG width, LONG height, bool bTopDown) {
  std::lock_guard<std::mutex> lock(m_lock);
  Frame& frame = m_pending;
  // The pending bitmap is reused while the size holds; on a change, assigning Frame{} frees the
  // old bitmap and clears bValid before a new one is made.
  if (!frame.bitmap || frame.width != width || frame.height != height) {
    frame = Frame{};
    frame.bitmap = NewBitmap(width, height, &frame.pPixels);
    // Without the memory the frame is dropped; the stream goes on.
    if (!frame.bitmap) return;
    frame.width = width;
    frame.height = height;
  }
  // Source rows step by the padded DIB row length, while the frame's own rows are exactly width
  // words with no padding.
  const size_t stride = size_t(DibRowBytes(width));
  for (LONG y = 0; y < height; ++y) {
    // Bottom-up input is flipped here: with height 240, output row 0 is read from source row 239.
    BgrRowToPixels(pBits + stride * size_t(bTopDown ? y : height - 1 - y), frame.pPixels + size_t(y) * size_t(width),
                   width);
  }
  frame.bValid = true;
  // m_bPendingFrame marks that m_pending now holds a newer picture than m_shown for the next
  // hand-over.
  m_bPendingFrame = true;
  RequestPresentLocked();
}

void CVideoPresenter::SetWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_hwnd = hwnd;
  RequestPresentLocked();
}

void CVideoPresenter::SetPosition(const RECT* pSource, const RECT* pDest) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_bWholeSource = pSource == nullptr;
  if (pSource != nullptr) m_rcSource = *pSource;
  if (pDest != nullptr) m_rcDest = *pDest;
  RequestPresentLocked();
}

void CVideoPresenter::SetBorderColour(COLORREF colour) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_crBorder = colour;
  RequestPresentLocked();
}

void CVideoPresenter::RequestPresentLocked() {
  // One queued hand-over serves every change made before it runs, because Present reads the newest
  // state under the lock.
  if (m_bPresentQueued) return;
  // The posted call holds only a weak reference, so a presenter destroyed before the call runs is
  // simply skipped; this requires the presenter to be owned by a shared_ptr.
  const std::weak_ptr<CVideoPresenter> weak = weak_from_this();
  if (PostToUserInterfaceThread([weak] {
        if (const std::shared_ptr<CVideoPresenter> presenter = weak.lock()) presenter->Present();
      })) {
    m_bPresentQueued = true;
    return;
  }
  // No event loop: nothing can be painted, and the newest frame is the one shown.
  if (m_bPendingFrame) {
    std::swap(m_shown, m_pending);
    m_bPendingFrame = false;
  }
}

void CVideoPresenter::Present() {
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bPresentQueued = false;
    if (m_bPendingFrame) {
      std::swap(m_shown, m_pending);
      m_bPendingFrame = false;
    }
    // The handle is copied under the lock, and the lock is released before GetDC because Paint
    // takes m_lock again and std::mutex is not recursive.
    hwnd = m_hwnd;
  }
  // IsWindow skips a window that was destroyed after SetWindow.
  if (hwnd == nullptr || !IsWindow(hwnd)) return;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  Paint(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

// Draws m_shown as it stands; a pending frame is taken over only by Present.
void CVideoPresenter::Repaint(HWND hwnd, HDC hdc) { Paint(hwnd, hdc); }

void CVideoPresenter::Paint(HWND hwnd, HDC dc) {
  std::lock_guard<std::mutex> lock(m_lock);
  const PaintSource source = RenderLocked(hwnd);
  const RECT& visible = source.visible;
  if (IsRectEmpty(&visible)) return;
  HDC memory = CreateCompatibleDC(dc);
  // The source bitmap is selected into a memory context, and the previous object is restored
  // before DeleteDC so the bitmap is not left selected when it is later reused or freed.
  const HGDIOBJ old = SelectObject(memory, source.bitmap);
  BitBlt(dc, visible.left, visible.top, Width(visible), Height(visible), memory, source.origin.x, source.origin.y,
         SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

CVideoPresenter::PaintSource CVideoPresenter::RenderLocked(HWND hwnd) {
  RECT client{};
  RECT visible{};
  // Nothing is drawn when the client rectangle is unavailable or the destination lies wholly
  // outside it. An empty destination also stops here, so destWidth and destHeight are positive in
  // the divisions below.
  if (!GetClientRect(hwnd, &client) || !IntersectRect(&visible, &m_rcDest, &client)) return PaintSource{};
  const LONG width = Width(visible);
  const LONG height = Height(visible);

  const Frame& frame = m_shown;
  const RECT whole{0, 0, frame.width, frame.height};
  RECT source = whole;
  // With no valid frame, whole is empty and source stays empty, which leads to the border fill
  // below; a source rectangle lying wholly outside the frame is emptied for the same result.
  if (frame.bValid && !m_bWholeSource && !IntersectRect(&source, &m_rcSource, &whole)) SetRectEmpty(&source);
  const LONG destWidth = Width(m_rcDest);
  const LONG destHeight = Height(m_rcDest);
  // An unstretched picture, the usual case, is copied from the frame itself.
  if (frame.bValid && !IsRectEmpty(&source) && Width(source) == destWidth && Height(source) == destHeight) {
    // The origin shifts the source by how far visible starts inside the destination: with
    // destination left -50 and client left 0, copying starts at source.left + 50.
    return PaintSource{visible, frame.bitmap.get(),
                       POINT{source.left + visible.left - m_rcDest.left, source.top + visible.top - m_rcDest.top}};
  }

  // A stretched, empty or missing picture needs the paint bitmap at the size of visible; if it
  // cannot be made, nothing is drawn.
  if (!EnsurePaintBitmap(width, height)) return PaintSource{};
  const PaintSource painted{visible, m_pPaintBitmap.get(), POINT{0, 0}};
  if (!frame.bValid || IsRectEmpty(&source)) {
    // COLORREF keeps red in its low byte, so the channels are put into blue, green, red order for
    // PixelOf.
    const BYTE bgr[3] = {GetBValue(m_crBorder), GetGValue(m_crBorder), GetRValue(m_crBorder)};
    const std::uint32_t border = PixelOf(bgr);
    std::fill(m_pPaintBits, m_pPaintBits + size_t(width) * size_t(height), border);
    return painted;
  }

  // Nearest pixel: destination pixel d of the destination's extent D shows source
  // pixel s + d * S / D.
  const LONG firstColumn = LONG(source.left + LONGLONG(visible.left - m_rcDest.left) * Width(source) / destWidth);
  // Rows stretched only in height are runs of consecutive pixels.
  const bool bUnstretchedRows = Width(source) == destWidth;
  // Columns are computed once per paint only for horizontal stretching. Reaching here, rows of
  // equal width differ only in height, so the vector is emptied and each row becomes one memcpy
  // from firstColumn.
  m_columns.resize(bUnstretchedRows ? 0 : size_t(width));
  for (LONG x = 0; x < LONG(m_columns.size()); ++x) {
    const LONGLONG d = visible.left - m_rcDest.left + x;
    // With source width 320 over destination width 640, pixel 5 shows source pixel 5 * 320 / 640 =
    // 2; the product is taken in LONGLONG so that it cannot overflow before the division.
    m_columns[size_t(x)] = size_t(source.left + d * Width(source) / destWidth);
  }
  for (LONG y = 0; y < height; ++y) {
    const LONGLONG d = visible.top - m_rcDest.top + y;
    // Rows follow the same rule, so doubling 240 rows to 480 shows each source row twice.
    const LONG row = LONG(source.top + d * Height(source) / destHeight);
    const std::uint32_t* pRow = frame.pPixels + size_t(row) * size_t(frame.width);
    std::uint32_t* pOut = m_pPaintBits + size_t(y) * size_t(width);
    if (bUnstretchedRows) {
      std::memcpy(pOut, pRow + firstColumn, size_t(width) * sizeof(std::uint32_t));
    } else {
      for (LONG x = 0; x < width; ++x) pOut[x] = pRow[m_columns[size_t(x)]];
    }
  }
  return painted;
}

bool CVideoPresenter::EnsurePaintBitmap(LONG width, LONG height) {
  // The paint bitmap is kept while visible keeps its size; after a failed allocation the recorded
  // size is 0, so the next paint tries again.
  if (m_pPaintBitmap && width == m_nPaintWidth && height == m_nPaintHeight) return true;
  m_pPaintBitmap = NewBitmap(width, height, &m_pPaintBits);
  m_nPaintWidth = m_pPaintBitmap ? width : 0;
  m_nPaintHeight = m_pPaintBitmap ? height : 0;
  return m_pPaintBitmap != nullptr;
}

CVideoPresenter::BitmapPtr CVideoPresenter::NewBitmap(LONG width, LONG height, std::uint32_t** ppPixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so pixel (x, y) lies at pPixels[y * width + x].
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pBits = nullptr;
  // The pixel memory belongs to the DIB section and is freed with it by BitmapDeleter, so
  // *ppPixels is usable only while the returned bitmap lives.
  BitmapPtr bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0));
  *ppPixels = static_cast<std::uint32_t*>(pBits);
  return bitmap;
}

HRESULT CVideoPresenter::CopyCurrentImage(BYTE** ppDib) {
  if (ppDib == nullptr) return E_POINTER;
  *ppDib = nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  // A frame still waiting for the user-interface thread is the picture of this moment.
  const Frame& frame = m_bPendingFrame ? m_pending : m_shown;
  if (!frame.bValid) return E_FAIL;
  const size_t cbPixels = size_t(frame.width) * size_t(frame.height) * 4;
  // The block holds the header followed by packed rows; it belongs to the caller, who frees it
  // with CoTaskMemFree.
  auto* pDib = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(BITMAPINFOHEADER) + cbPixels));
  if (pDib == nullptr) return E_OUTOFMEMORY;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = frame.width;
  header.biHeight = frame.height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = DWORD(cbPixels);
  std::memcpy(pDib, &header, sizeof(header));
  // Output row r, counted from the bottom, is picture row height - 1 - r.
  BYTE* pOut = pDib + sizeof(BITMAPINFOHEADER);
  const size_t cbRow = size_t(frame.width) * 4;
  for (LONG r = 0; r < frame.height; ++r, pOut += cbRow) {
    // With height 3, output rows 0, 1 and 2 are copied from picture rows 2, 1 and 0.
    std::memcpy(pOut, frame.pPixels + size_t(frame.height - 1 - r) * size_t(frame.width), cbRow);
  }
  *ppDib = pDib;
  return S_OK;
}
