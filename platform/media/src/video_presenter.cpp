#include "video_presenter.h"

#include "target_clones.h"

#include <qlafx/ui_thread_call.h>
#include <qlafx/window.h>
#include <qlcom/com.h>
#include <qlmedia/video_types.h>

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t PixelOf(const BYTE* pBgr) { return std::uint32_t(pBgr[2]) << 16 | std::uint32_t(pBgr[1]) << 8 | pBgr[0]; }

// A plain loop that the compiler vectorises, built once for AVX2 and once for any x86-64.
QL_TARGET_CLONES void BgrRowToPixels(const BYTE* pBgr, std::uint32_t* pOut, LONG count) {
  for (LONG x = 0; x < count; ++x) {
    pOut[x] = std::uint32_t(pBgr[3 * x + 2]) << 16 | std::uint32_t(pBgr[3 * x + 1]) << 8 | pBgr[3 * x];
  }
}

LONG Width(const RECT& rc) { return rc.right - rc.left; }
LONG Height(const RECT& rc) { return rc.bottom - rc.top; }

}  // namespace

CVideoPresenter::~CVideoPresenter() {
  if (m_hPaintBitmap != nullptr) DeleteObject(m_hPaintBitmap);
}

void CVideoPresenter::Deliver(const BYTE* pBits, LONG width, LONG height, bool bTopDown) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_pending.bits.assign(pBits, pBits + size_t(DibRowBytes(width)) * size_t(height));
  m_pending.width = width;
  m_pending.height = height;
  m_pending.bTopDown = bTopDown;
  m_pending.bValid = true;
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
  if (m_bPresentQueued) return;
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
    hwnd = m_hwnd;
  }
  if (hwnd == nullptr || !IsWindow(hwnd)) return;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return;
  Paint(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

void CVideoPresenter::Repaint(HWND hwnd, HDC hdc) { Paint(hwnd, hdc); }

void CVideoPresenter::Paint(HWND hwnd, HDC dc) {
  RECT visible{};
  {
    std::lock_guard<std::mutex> lock(m_lock);
    visible = RenderLocked(hwnd);
  }
  if (IsRectEmpty(&visible)) return;
  HDC memory = CreateCompatibleDC(dc);
  const HGDIOBJ old = SelectObject(memory, m_hPaintBitmap);
  BitBlt(dc, visible.left, visible.top, Width(visible), Height(visible), memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

RECT CVideoPresenter::RenderLocked(HWND hwnd) {
  RECT client{};
  RECT visible{};
  if (!GetClientRect(hwnd, &client) || !IntersectRect(&visible, &m_rcDest, &client)) return RECT{};
  const LONG width = Width(visible);
  const LONG height = Height(visible);
  if (!EnsurePaintBitmap(width, height)) return RECT{};

  const Frame& frame = m_shown;
  const RECT whole{0, 0, frame.width, frame.height};
  RECT source = whole;
  if (frame.bValid && !m_bWholeSource && !IntersectRect(&source, &m_rcSource, &whole)) SetRectEmpty(&source);
  if (!frame.bValid || IsRectEmpty(&source)) {
    const BYTE bgr[3] = {GetBValue(m_crBorder), GetGValue(m_crBorder), GetRValue(m_crBorder)};
    const std::uint32_t border = PixelOf(bgr);
    std::fill(m_pPaintBits, m_pPaintBits + size_t(width) * size_t(height), border);
    return visible;
  }

  // Nearest pixel: destination pixel d of the destination's extent D shows source
  // pixel s + d * S / D.
  const LONG destWidth = Width(m_rcDest);
  const LONG destHeight = Height(m_rcDest);
  const LONG firstColumn = LONG(source.left + LONGLONG(visible.left - m_rcDest.left) * Width(source) / destWidth);
  // Unstretched rows, the usual case, are runs of consecutive pixels.
  const bool bUnstretched = Width(source) == destWidth;
  m_columns.resize(bUnstretched ? 0 : size_t(width));
  for (LONG x = 0; x < LONG(m_columns.size()); ++x) {
    const LONGLONG d = visible.left - m_rcDest.left + x;
    m_columns[size_t(x)] = size_t(source.left + d * Width(source) / destWidth) * 3;
  }
  const size_t stride = size_t(DibRowBytes(frame.width));
  for (LONG y = 0; y < height; ++y) {
    const LONGLONG d = visible.top - m_rcDest.top + y;
    const LONG row = LONG(source.top + d * Height(source) / destHeight);
    const BYTE* pRow = frame.bits.data() + stride * size_t(frame.bTopDown ? row : frame.height - 1 - row);
    std::uint32_t* pOut = m_pPaintBits + size_t(y) * size_t(width);
    if (bUnstretched) {
      BgrRowToPixels(pRow + size_t(firstColumn) * 3, pOut, width);
    } else {
      for (LONG x = 0; x < width; ++x) pOut[x] = PixelOf(pRow + m_columns[size_t(x)]);
    }
  }
  return visible;
}

bool CVideoPresenter::EnsurePaintBitmap(LONG width, LONG height) {
  if (m_hPaintBitmap != nullptr && width == m_nPaintWidth && height == m_nPaintHeight) return true;
  if (m_hPaintBitmap != nullptr) DeleteObject(m_hPaintBitmap);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pBits = nullptr;
  m_hPaintBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
  m_pPaintBits = static_cast<std::uint32_t*>(pBits);
  m_nPaintWidth = m_hPaintBitmap != nullptr ? width : 0;
  m_nPaintHeight = m_hPaintBitmap != nullptr ? height : 0;
  return m_hPaintBitmap != nullptr;
}

HRESULT CVideoPresenter::CopyCurrentImage(BYTE** ppDib) {
  if (ppDib == nullptr) return E_POINTER;
  *ppDib = nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  // A frame still waiting for the user-interface thread is the picture of this moment.
  const Frame& frame = m_bPendingFrame ? m_pending : m_shown;
  if (!frame.bValid) return E_FAIL;
  const size_t cbPixels = size_t(frame.width) * size_t(frame.height) * 4;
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
  const size_t stride = size_t(DibRowBytes(frame.width));
  BYTE* pOut = pDib + sizeof(BITMAPINFOHEADER);
  for (LONG r = 0; r < frame.height; ++r) {
    const LONG row = frame.bTopDown ? frame.height - 1 - r : r;
    const BYTE* pRow = frame.bits.data() + stride * size_t(row);
    for (LONG x = 0; x < frame.width; ++x, pOut += 4) {
      pOut[0] = pRow[x * 3];
      pOut[1] = pRow[x * 3 + 1];
      pOut[2] = pRow[x * 3 + 2];
      pOut[3] = 0;
    }
  }
  *ppDib = pDib;
  return S_OK;
}
