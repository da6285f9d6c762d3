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
  ~CVideoPresenter();

  // Streaming thread: a copy of one RGB24 frame, rows padded to four bytes, bottom-up
  // unless bTopDown. It replaces a frame still waiting to be shown.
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
  struct Frame {
    std::vector<BYTE> bits;
    LONG width = 0;
    LONG height = 0;
    bool bTopDown = false;
    bool bValid = false;
  };

  // Queues a hand-over unless one is queued; without an event loop the newest frame
  // is taken as shown at once. Called with m_lock held.
  void RequestPresentLocked();
  // User-interface thread: the newest frame becomes the one shown, and is painted.
  void Present();
  // User-interface thread: the shown frame into dc. The picture is made under the
  // lock, then copied to the window without it.
  void Paint(HWND hwnd, HDC dc);
  // The part of the destination inside the window's client area, drawn into the paint
  // bitmap; an empty rectangle when nothing is to be drawn. Called with m_lock held.
  RECT RenderLocked(HWND hwnd);
  // A 32-bit top-down bitmap of the size, kept from paint to paint.
  bool EnsurePaintBitmap(LONG width, LONG height);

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
  HBITMAP m_hPaintBitmap = nullptr;
  std::uint32_t* m_pPaintBits = nullptr;
  LONG m_nPaintWidth = 0;
  LONG m_nPaintHeight = 0;
  std::vector<size_t> m_columns;  // source byte of each painted column of a stretched picture
};
