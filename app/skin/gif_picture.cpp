// The GIF picture: block walk, frames, drawing surfaces and the animation thread.
#include "skin/gif_picture.h"

#include <qlafx/cfile.h>
#include <qlwin/synch.h>

#include <algorithm>

#include "skin/skin_image.h"

namespace {

// After these 13 bytes comes the global colour table: the width is at byte 6, the height at byte 8
// and the packed flags at byte 10.
constexpr UINT kHeaderSize = 13;  // signature, version and logical screen descriptor

// A little-endian 16-bit value, as GIF stores them.
int Word(const BYTE* p) { return p[0] | (p[1] << 8); }

// A memory context with its own bitmap selected, and the bitmap it held before.
void ReleaseSurface(HDC* phDC, HBITMAP* phBmp, HGDIOBJ* phOldBmp) {
  // The old bitmap is selected back first, because a bitmap still selected into a context cannot
  // be deleted.
  if (!*phDC) return;
  SelectObject(*phDC, *phOldBmp);
  DeleteDC(*phDC);
  DeleteObject(*phBmp);
  *phDC = nullptr;
  *phBmp = nullptr;
  *phOldBmp = nullptr;
}

// Bit 7 says whether a table is present, and the low three bits n give 2^(n+1) entries of 3 bytes
// each; for example, 0xF7 gives 3 << 8 = 768 bytes.
UINT ColourTableSize(BYTE packed) { return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0; }

// Decodes a whole picture file held in memory.
CComPtr<IPicture> DecodePicture(const BYTE* pData, UINT nSize) {
  // An empty pointer is returned when the stream cannot be created or the picture does not decode.
  CComPtr<IPicture> picture;
  IStream* pStream = SHCreateMemStream(pData, nSize);
  if (!pStream) return picture;
  if (FAILED(
          OleLoadPicture(pStream, static_cast<LONG>(nSize), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture))))
    picture.Release();
  pStream->Release();
  return picture;
}

}  // namespace

// WM_DESTROY is handled so that the animation thread ends while the window still exists.
BEGIN_MESSAGE_MAP(CGifPicture, CStatic)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CGifPicture::CGifPicture() : m_hStopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

// FreeImage stops the thread before the frames and surfaces go, and only then is the event it
// waits on closed.
CGifPicture::~CGifPicture() {
  FreeImage();
  m_bmpBack.DeleteObject();
  CloseHandle(m_hStopEvent);
}

// The bytes live only for this call; LoadFromMemory clears m_pBytes on each of its exits, so no
// pointer to them is kept.
BOOL CGifPicture::LoadFile(LPCTSTR lpszPath) {
  // A file that cannot be read still replaces what was loaded.
  FreeImage();
  CFile file;
  if (!file.Open(lpszPath, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
  const ULONGLONG length = file.GetLength();
  // Lengths past 2^31 - 1 are refused, so the length fits the UINT and LONG sizes that come after.
  if (length > 0x7FFFFFFF) return FALSE;
  std::vector<BYTE> bytes(static_cast<size_t>(length));
  if (file.Read(bytes.data(), static_cast<UINT>(length)) != length) return FALSE;
  file.Close();
  return LoadFromMemory(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Three results are possible: any non-GIF picture is decoded whole by OLE; a GIF with one graphic
// is also decoded whole, at that graphic's place; a GIF with more graphics is cut into
// single-frame GIFs for the animation thread. The block walk reads m_pBytes, so that pointer is
// set only for the length of this call.
BOOL CGifPicture::LoadFromMemory(const BYTE* pData, UINT nSize) {
  FreeImage();
  if (!pData) return FALSE;
  m_pBytes = pData;
  m_cbData = nSize;

  if (nSize < 3 || pData[0] != 'G' || pData[1] != 'I' || pData[2] != 'F') {
    const BOOL loaded = LoadStill(pData, nSize);
    m_pBytes = nullptr;
    if (!loaded) return FALSE;
    m_rcStill.SetRect(0, 0, m_cxPicture, m_cyPicture);
    return CreateDrawingSurfaces(m_cxPicture, m_cyPicture);
  }

  // A GIF too short for its header and colour table is no picture.
  if (nSize < kHeaderSize || nSize < kHeaderSize + ColourTableSize(pData[10])) {
    m_pBytes = nullptr;
    return FALSE;
  }
  m_bGif = TRUE;
  m_cbColourTable = ColourTableSize(pData[10]);
  m_cxPicture = Word(pData + 6);
  m_cyPicture = Word(pData + 8);
  // Zero or oversized logical screens are refused before any block is walked.
  if (m_cxPicture == 0 || m_cyPicture == 0 || static_cast<long long>(m_cxPicture) * m_cyPicture > kMaxPicturePixels) {
    m_pBytes = nullptr;
    return FALSE;
  }
  // The first pass only counts graphics; the walk stops at the trailer or at the first block that
  // cannot be read.
  RewindBlocks();
  int nGraphics = 0;
  while (StepOverGraphic()) ++nGraphics;

  if (nGraphics == 0) {
    m_pBytes = nullptr;
    return FALSE;
  }
  RewindBlocks();
  // CutNextFrame is used here only for the frame's place. LoadStill overwrites the size with OLE's
  // rendered size, so the logical screen size is saved and put back.
  if (nGraphics == 1) {
    // Still, in the frame's own place on the logical screen.
    int nDelayCs = 0;
    int nDispose = 0;
    SIZE size{};
    POINT pos{};
    CutNextFrame(&nDelayCs, &size, &pos, &nDispose);
    const int cx = m_cxPicture;
    const int cy = m_cyPicture;
    const BOOL loaded = LoadStill(pData, nSize);
    m_pBytes = nullptr;
    m_cxPicture = cx;
    m_cyPicture = cy;
    if (!loaded) return FALSE;
    m_rcStill.SetRect(pos.x, pos.y, pos.x + size.cx, pos.y + size.cy);
    return CreateDrawingSurfaces(m_cxPicture, m_cyPicture);
  }

  // The areas of all frames cut so far are added up, and cutting stops at the first frame past
  // kMaxFramePixels, keeping the earlier ones. A frame that fails to decode is skipped, but its
  // area still counts.
  long long nFramePixels = 0;
  while (true) {
    GifFrame frame;
    SIZE size{};
    POINT pos{};
    const std::vector<BYTE> gif = CutNextFrame(&frame.nDelayCs, &size, &pos, &frame.nDisposeMode);
    if (gif.empty()) break;
    nFramePixels += static_cast<long long>(size.cx) * size.cy;
    if (nFramePixels > kMaxFramePixels) break;
    frame.pImage = DecodePicture(gif.data(), static_cast<UINT>(gif.size()));
    if (!frame.pImage) continue;
    frame.cx = size.cx;
    frame.cy = size.cy;
    frame.x = pos.x;
    frame.y = pos.y;
    m_frames.push_back(std::move(frame));
  }
  m_pBytes = nullptr;
  if (m_frames.empty()) return FALSE;
  if (m_frames.size() == 1) {
    // The only frame that decoded is shown still rather than not at all.
    const GifFrame& only = m_frames.front();
    m_pStill = only.pImage;
    m_rcStill.SetRect(only.x, only.y, only.x + only.cx, only.y + only.cy);
    m_frames.clear();
  }
  // The surfaces always have the logical screen's size; frames are drawn at their own offsets
  // inside it.
  return CreateDrawingSurfaces(m_cxPicture, m_cyPicture);
}

// HIMETRIC is hundredths of a millimetre, 2540 to the inch: for example, 5080 at 96 dots per inch
// gives 192 pixels.
BOOL CGifPicture::LoadStill(const BYTE* pData, UINT nSize) {
  m_pStill = DecodePicture(pData, nSize);
  if (!m_pStill) return FALSE;
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  m_pStill->get_Width(&width);
  m_pStill->get_Height(&height);
  HDC hDC = ::GetDC(m_hWnd);
  m_cxPicture = MulDiv(width, GetDeviceCaps(hDC, LOGPIXELSX), 2540);
  m_cyPicture = MulDiv(height, GetDeviceCaps(hDC, LOGPIXELSY), 2540);
  ::ReleaseDC(m_hWnd, hDC);
  return TRUE;
}

// The animation stops first, so no thread is still using the frames, the restore area or the
// compose surface when they are freed.
void CGifPicture::FreeImage() {
  StopAnimation();
  m_pStill.Release();
  m_frames.clear();
  ReleaseRestoreArea();
  ReleaseSurface(&m_hComposeDC, &m_hComposeBmp, &m_hComposeOldBmp);
  m_pBytes = nullptr;
  m_cbData = 0;
  m_nBlockPos = 0;
  m_cbColourTable = 0;
  m_hAnimThread = nullptr;
  m_nFrameIndex = 0;
  m_bSurfacesReady = FALSE;
  m_bStopRequest = false;
  m_bGif = FALSE;
}

// The right and bottom are ignored: the crop always has the picture's size. Nothing happens until
// a load has made the surfaces.
void CGifPicture::SetBackground(int left, int top, int, int, CBitmap* pScreen) {
  if (!m_bSurfacesReady) return;
  m_bmpBack.DeleteObject();
  CClientDC dc(this);
  CropBitmap(&dc, &m_bmpBack, pScreen, CRect(left, top, left + m_cxPicture, top + m_cyPicture));
}

// For an animation this starts the thread once and returns FALSE even when it starts. A still is
// drawn once, under the lock, into the compose surface, and TRUE is returned when that succeeds.
BOOL CGifPicture::StartAnimation() {
  if (!m_bSurfacesReady) return FALSE;
  if (IsAnimated()) {
    if (!m_hAnimThread) {
      // The handle is stored before the thread is resumed.
      m_hAnimThread = CreateThread(nullptr, 0, &CGifPicture::AnimationThreadProc, this, CREATE_SUSPENDED, nullptr);
      if (m_hAnimThread) ResumeThread(m_hAnimThread);
    }
    return FALSE;
  }
  if (!m_pStill) return FALSE;
  BOOL drawn;
  {
    std::lock_guard<std::mutex> lock(m_csCompose);
    drawn = RenderPicture(m_pStill, m_hComposeDC, m_rcStill);
  }
  if (!drawn) return FALSE;
  Invalidate(FALSE);
  return TRUE;
}

// The flag and the event together end the thread whether it is drawing or waiting out a frame
// delay. Both are reset afterwards, so a later start runs normally.
void CGifPicture::StopAnimation() {
  m_bStopRequest = true;
  SetEvent(m_hStopEvent);
  if (m_hAnimThread) {
    // The frames and surfaces stay until the thread has ended, however long that takes.
    if (WaitForSingleObject(m_hAnimThread, 5000) == WAIT_TIMEOUT) WaitForSingleObject(m_hAnimThread, INFINITE);
    CloseHandle(m_hAnimThread);
    m_hAnimThread = nullptr;
  }
  ResetEvent(m_hStopEvent);
  m_bStopRequest = false;
}

// The block is classified by its introducer byte (0x2C image, 0x3B trailer, 0x21 extension plus a
// label). A block whose fixed part does not fit in the data is BLOCK_UNKNOWN, which ends any walk.
CGifPicture::BlockKind CGifPicture::BlockKindAt() const {
  if (!m_pBytes || m_nBlockPos >= m_cbData) return BLOCK_UNKNOWN;
  const BYTE* p = m_pBytes + m_nBlockPos;
  const UINT left = m_cbData - m_nBlockPos;
  switch (p[0]) {
    case 0x2C:
      // An image's fixed part is the 10-byte descriptor, its local colour table (flags at byte 9)
      // and one code-size byte.
      if (left < 10 || left < 11 + ColourTableSize(p[9])) return BLOCK_UNKNOWN;
      return BLOCK_IMAGE;
    case 0x3B: return BLOCK_TRAILER;
    case 0x21:
      if (left < 2) return BLOCK_UNKNOWN;
      switch (p[1]) {
        case 0xFF: return left >= 14 ? BLOCK_APPLICATION : BLOCK_UNKNOWN;
        case 0xFE: return BLOCK_COMMENT;
        case 0xF9: return left >= 8 ? BLOCK_CONTROL : BLOCK_UNKNOWN;
        case 0x01: return left >= 15 ? BLOCK_PLAINTEXT : BLOCK_UNKNOWN;
        default: return BLOCK_UNKNOWN;
      }
    default: return BLOCK_UNKNOWN;
  }
}

// For example, a comment at offset 100 with one 3-byte sub-block: at = 102, length 3, at = 106,
// length 0, so the size is 106 + 1 - 100 = 7.
long long CGifPicture::BlockSize() const {
  // The fixed part, then the length of the sub-block chain that follows it (sizes
  // plus one each, plus the terminating zero); 0 when the chain runs past the data.
  auto withChain = [this](UINT fixed) -> long long {
    UINT at = m_nBlockPos + fixed;
    while (at < m_cbData) {
      const UINT length = m_pBytes[at];
      if (length == 0) return static_cast<long long>(at) + 1 - m_nBlockPos;
      at += 1 + length;
    }
    return 0;
  };
  switch (BlockKindAt()) {
    // Fixed parts: an application block has 2 + 1 + 11 bytes, plain text has 2 + 1 + 12, and a
    // control block has 8 bytes including its terminating zero, so it has no chain.
    case BLOCK_APPLICATION: return withChain(14);
    case BLOCK_COMMENT: return withChain(2);
    case BLOCK_CONTROL: return 8;
    case BLOCK_PLAINTEXT: return withChain(15);
    case BLOCK_IMAGE: return withChain(11 + ColourTableSize(m_pBytes[m_nBlockPos + 9]));
    case BLOCK_TRAILER: return 1;
    default: return -1;
  }
}

// Unknown blocks (-1), broken chains (0) and blocks running past the data leave the position where
// it is and return FALSE.
BOOL CGifPicture::StepOverBlock() {
  const long long length = BlockSize();
  if (length <= 0 || m_nBlockPos + length > m_cbData) return FALSE;
  m_nBlockPos += static_cast<UINT>(length);
  return TRUE;
}

// A graphic is an optional control block, any blocks up to an image or a plain-text block, and
// that block itself.
BOOL CGifPicture::StepOverGraphic() {
  BlockKind kind = BlockKindAt();
  while (kind == BLOCK_APPLICATION || kind == BLOCK_COMMENT) {
    if (!StepOverBlock()) return FALSE;
    kind = BlockKindAt();
  }
  if (kind == BLOCK_UNKNOWN || kind == BLOCK_TRAILER) return FALSE;
  if (kind == BLOCK_CONTROL) {
    if (!StepOverBlock()) return FALSE;
    for (kind = BlockKindAt(); kind != BLOCK_IMAGE && kind != BLOCK_PLAINTEXT; kind = BlockKindAt())
      if (kind == BLOCK_UNKNOWN || kind == BLOCK_TRAILER || !StepOverBlock()) return FALSE;
  }
  return StepOverBlock();
}

// The walk is the same as in StepOverGraphic, but it builds a one-frame GIF: header and global
// table, every byte from the control block through the graphic, then a trailer. An empty result
// means the walk ended. The delay is -1 when there is no control block.
std::vector<BYTE> CGifPicture::CutNextFrame(int* pDelayCs, SIZE* pFrameSize, POINT* pFramePos, int* pDisposeMode) {
  std::vector<BYTE> gif;
  if (!m_pBytes) return gif;
  *pDisposeMode = 0;
  BlockKind kind = BlockKindAt();
  while (kind == BLOCK_APPLICATION || kind == BLOCK_COMMENT) {
    if (!StepOverBlock()) return gif;
    kind = BlockKindAt();
  }
  if (kind == BLOCK_UNKNOWN || kind == BLOCK_TRAILER) return gif;
  const UINT start = m_nBlockPos;
  if (kind == BLOCK_CONTROL) {
    const BYTE* control = m_pBytes + m_nBlockPos;
    *pDelayCs = Word(control + 4);
    *pDisposeMode = (control[3] >> 2) & 7;
    if (!StepOverBlock()) return gif;
    for (kind = BlockKindAt(); kind != BLOCK_IMAGE && kind != BLOCK_PLAINTEXT; kind = BlockKindAt())
      if (kind == BLOCK_UNKNOWN || kind == BLOCK_TRAILER || !StepOverBlock()) return gif;
  } else {
    *pDelayCs = -1;
  }
  if (kind == BLOCK_IMAGE) {
    const BYTE* image = m_pBytes + m_nBlockPos;
    *pFramePos = POINT{Word(image + 1), Word(image + 3)};
    *pFrameSize = SIZE{Word(image + 5), Word(image + 7)};
  } else {
    // Plain text has no place of its own: it covers the logical screen.
    *pFramePos = POINT{0, 0};
    *pFrameSize = SIZE{m_cxPicture, m_cyPicture};
  }
  if (!StepOverBlock()) return gif;
  // Every cut starts with the original header and global colour table, so each frame decodes with
  // the file's own palette.
  const UINT header = kHeaderSize + m_cbColourTable;
  gif.reserve(header + (m_nBlockPos - start) + 1);
  gif.insert(gif.end(), m_pBytes, m_pBytes + header);
  gif.insert(gif.end(), m_pBytes + start, m_pBytes + m_nBlockPos);
  gif.push_back(0x3B);
  return gif;
}

// The window is resized to the picture, and a compose bitmap is made and filled with the menu
// colour. m_bSurfacesReady opens SetBackground and StartAnimation. On failure nothing allocated
// here is kept.
BOOL CGifPicture::CreateDrawingSurfaces(int cx, int cy) {
  if (!m_hWnd) return FALSE;
  SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
  HDC hDC = ::GetDC(m_hWnd);
  if (!hDC) return FALSE;
  m_hComposeDC = CreateCompatibleDC(hDC);
  if (!m_hComposeDC) {
    ::ReleaseDC(m_hWnd, hDC);
    return FALSE;
  }
  m_hComposeBmp = CreateCompatibleBitmap(hDC, cx, cy);
  if (!m_hComposeBmp) {
    ::ReleaseDC(m_hWnd, hDC);
    DeleteDC(m_hComposeDC);
    m_hComposeDC = nullptr;
    return FALSE;
  }
  m_hComposeOldBmp = SelectObject(m_hComposeDC, m_hComposeBmp);
  const RECT all{0, 0, cx, cy};
  FillRect(m_hComposeDC, &all, GetSysColorBrush(COLOR_MENU));
  ::ReleaseDC(m_hWnd, hDC);
  m_bSurfacesReady = TRUE;
  return TRUE;
}

// Centiseconds become milliseconds: 10 gives 100 ms, and delays of 0 to 4 are raised to 100 ms.
DWORD CGifPicture::FrameWait(int nDelayCs) {
  const DWORD delay = static_cast<DWORD>(nDelayCs);
  return delay >= 5 ? delay * 10u : 100u;
}

DWORD CGifPicture::AnimationThreadProc(LPVOID pParam) {
  static_cast<CGifPicture*>(pParam)->RunAnimation();
  return 0;
}

// Runs on the animation thread. The frame at the current index is disposed first, then each frame
// is drawn, waited on and disposed in turn. The stop flag is checked after drawing and after the
// wait, so a stop never waits out a whole delay. Returning to frame 0 resets the whole picture.
void CGifPicture::RunAnimation() {
  DisposeFrame(m_nFrameIndex);
  while (!m_bStopRequest) {
    const GifFrame& frame = m_frames[static_cast<size_t>(m_nFrameIndex)];
    if (frame.pImage) {
      // For disposal method 3, the area under the frame is saved before the frame is drawn over
      // it.
      if (frame.nDisposeMode == 3) SaveRestoreArea(frame);
      BOOL drawn;
      {
        std::lock_guard<std::mutex> lock(m_csCompose);
        drawn =
            RenderPicture(frame.pImage, m_hComposeDC, CRect(frame.x, frame.y, frame.x + frame.cx, frame.y + frame.cy));
      }
      if (drawn) ::InvalidateRect(m_hWnd, nullptr, FALSE);
      if (m_bStopRequest) break;
      WaitForSingleObject(m_hStopEvent, FrameWait(frame.nDelayCs));
      if (m_bStopRequest) break;
      DisposeFrame(m_nFrameIndex);
    }
    if (++m_nFrameIndex == static_cast<int>(m_frames.size())) {
      m_nFrameIndex = 0;
      ResetToBackground();
    }
  }
}

// Method 2 resets the whole picture, not just the frame's area; method 3 copies the saved area
// back and frees it. Other methods leave the frame in place.
void CGifPicture::DisposeFrame(int nIndex) {
  const GifFrame& frame = m_frames[static_cast<size_t>(nIndex)];
  if (frame.nDisposeMode == 2) {
    ResetToBackground();
  } else if (frame.nDisposeMode == 3 && m_hRestoreDC) {
    {
      std::lock_guard<std::mutex> lock(m_csCompose);
      BitBlt(m_hComposeDC, frame.x, frame.y, frame.cx, frame.cy, m_hRestoreDC, 0, 0, SRCCOPY);
    }
    ReleaseRestoreArea();
  }
}

void CGifPicture::ResetToBackground() {
  std::lock_guard<std::mutex> lock(m_csCompose);
  if (!m_bmpBack.GetSafeHandle()) {
    // Without a skin background the picture goes back to its first fill.
    const RECT all{0, 0, m_cxPicture, m_cyPicture};
    FillRect(m_hComposeDC, &all, GetSysColorBrush(COLOR_MENU));
    return;
  }
  HDC hBackDC = CreateCompatibleDC(m_hComposeDC);
  HGDIOBJ hOld = SelectObject(hBackDC, m_bmpBack);
  BitBlt(m_hComposeDC, 0, 0, m_cxPicture, m_cyPicture, hBackDC, 0, 0, SRCCOPY);
  SelectObject(hBackDC, hOld);
  DeleteDC(hBackDC);
}

// The old area is released before the lock is taken. The copy is taken from the compose surface at
// the frame's place and size.
void CGifPicture::SaveRestoreArea(const GifFrame& frame) {
  ReleaseRestoreArea();
  std::lock_guard<std::mutex> lock(m_csCompose);
  HDC hDC = CreateCompatibleDC(m_hComposeDC);
  if (!hDC) return;
  HBITMAP hBmp = CreateCompatibleBitmap(m_hComposeDC, frame.cx, frame.cy);
  if (!hBmp) {
    DeleteDC(hDC);
    return;
  }
  m_hRestoreDC = hDC;
  m_hRestoreBmp = hBmp;
  m_hRestoreOldBmp = SelectObject(hDC, hBmp);
  BitBlt(m_hRestoreDC, 0, 0, frame.cx, frame.cy, m_hComposeDC, frame.x, frame.y, SRCCOPY);
}

void CGifPicture::ReleaseRestoreArea() { ReleaseSurface(&m_hRestoreDC, &m_hRestoreBmp, &m_hRestoreOldBmp); }

// The whole picture is scaled into the rectangle. The source starts at height and runs -height,
// because HIMETRIC y grows upwards; this draws the picture upright.
BOOL CGifPicture::RenderPicture(IPicture* pPicture, HDC hDC, const RECT& rect) {
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  pPicture->get_Width(&width);
  pPicture->get_Height(&height);
  return SUCCEEDED(pPicture->Render(hDC, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, height,
                                    width, -height, nullptr));
}

// The lock keeps this copy from reading the surface while the animation thread draws into it.
void CGifPicture::OnPaint() {
  CPaintDC dc(this);
  std::lock_guard<std::mutex> lock(m_csCompose);
  if (!m_hComposeDC) return;
  BitBlt(dc, 0, 0, m_cxPicture, m_cyPicture, m_hComposeDC, 0, 0, SRCCOPY);
}

// The thread invalidates m_hWnd, so it must end before the window is destroyed.
void CGifPicture::OnDestroy() {
  StopAnimation();
  CStatic::OnDestroy();
}
