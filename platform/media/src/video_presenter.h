// The renderer's presenter: it takes frames on the streaming thread, hands the newest
// one to the user-interface thread and paints it there into the clipping window,
// stretched from the source part of the picture over the destination rectangle.
// Internal to the layer.
#pragma once

#include <qlafx/gdi.h>
#include <qlwin/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CVideoPresenter : public std::enable_shared_from_this<CVideoPresenter> {
 public:
  CVideoPresenter() = default;
  CVideoPresenter(const CVideoPresenter&) = delete;
  CVideoPresenter& operator=(const CVideoPresenter&) = delete;

  // Streaming thread: one RGB24 frame, rows padded to four bytes, bottom-up unless
  // bTopDown, taken as 32-bit pixels. It replaces a frame still waiting to be shown.
  void Deliver(const BYTE* pBits, LONG width, LONG height, bool bTopDown);

  // Settings; each change is shown at the next hand-over, which it asks for.
  void SetWindow(HWND hwnd);
  // pSource NULL: the whole picture; pDest NULL: unchanged.
  void SetPosition(const RECT* pSource, const RECT* pDest);
  void SetBorderColour(COLORREF colour);

  // User-interface thread: draws the last frame shown into a context of the window.
  void Repaint(HWND hwnd, HDC hdc);
  // A packed 32-bit bottom-up bitmap of the newest frame received, in task memory.
  HRESULT CopyCurrentImage(BYTE** ppDib);

 private:
  struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
  };
  using BitmapPtr = std::unique_ptr<HBITMAP__, BitmapDeleter>;

  // A frame as 32-bit top-down pixels (0x00RRGGBB) in a bitmap of its own, from which an
  // unstretched picture is painted without a further copy.
  struct Frame {
    BitmapPtr bitmap;
    std::uint32_t* pPixels = nullptr;
    LONG width = 0;
    LONG height = 0;
    bool bValid = false;
  };

  // What a paint copies into the window: the part of the bitmap from origin over visible.
  struct PaintSource {
    RECT visible{};
    HBITMAP bitmap = nullptr;
    POINT origin{};
  };

  // Queues a hand-over unless one is queued; without an event loop the newest frame
  // is taken as shown at once. Called with m_lock held.
  void RequestPresentLocked();
  // User-interface thread: the newest frame becomes the one shown, and is painted.
  void Present();
  // User-interface thread: the shown frame into dc, under the lock, as the frame's own
  // bitmap may be what is copied.
  void Paint(HWND hwnd, HDC dc);
  // The part of the destination inside the window's client area and the bitmap it comes
  // from: the shown frame's own when the picture is not stretched, else the paint bitmap
  // drawn here; an empty rectangle when nothing is to be drawn. Called with m_lock held.
  PaintSource RenderLocked(HWND hwnd);
  // A 32-bit top-down bitmap of the size, kept from paint to paint.
  bool EnsurePaintBitmap(LONG width, LONG height);
  // A 32-bit top-down bitmap and its pixels; null when it cannot be made.
  static BitmapPtr NewBitmap(LONG width, LONG height, std::uint32_t** ppPixels);

  std::mutex m_lock;
  Frame m_pending;  // newest frame, not yet handed over
  Frame m_shown;
  bool m_bPendingFrame = false;
  bool m_bPresentQueued = false;
  HWND m_hwnd = nullptr;
  bool m_bWholeSource = true;
  RECT m_rcSource{};
  RECT m_rcDest{};
  COLORREF m_crBorder = RGB(0, 0, 0);

  // User-interface thread only.
  BitmapPtr m_pPaintBitmap;
  std::uint32_t* m_pPaintBits = nullptr;
  LONG m_nPaintWidth = 0;
  LONG m_nPaintHeight = 0;
  std::vector<size_t> m_columns;  // source pixel of each painted column of a stretched picture
};
