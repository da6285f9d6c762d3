// The overlays that the motion filter draws into each frame: the logo, zone outlines,
// white boxes around moving objects and target marks.

#include <dravent/motion_filter.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// Bytes before the pixels in an overlay bitmap file: file and information headers.
constexpr long kBitmapHeaderBytes = 54;

struct FileCloser {
  void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};

// The frame is bottom-up RGB24: pixel (x, y), y = 0 the top row, starts at
// ((height - 1 - y) * width + x) * 3 and holds blue, green, red.
inline BYTE* PixelAt(BYTE* pFrame, int nWidth, int nHeight, int x, int y) {
  return pFrame + (size_t(nHeight - 1 - y) * size_t(nWidth) + size_t(x)) * 3;
}

inline void PutPixel(BYTE* pPixel, COLORREF crColor) {
  pPixel[0] = GetBValue(crColor);
  pPixel[1] = GetGValue(crColor);
  pPixel[2] = GetRValue(crColor);
}

}  // namespace

// The outline of (left, top, right, bottom), right and bottom exclusive, with lines of
// the current line width inside the rectangle. A rectangle that does not lie inside the
// frame, or is too small for two lines each way, is not drawn.
int CMotionFilter::DrawRect(BYTE* pFrame, int left, int top, int right, int bottom, COLORREF crColor) {
  if (left < 0 || top < 0) return 0;
  GetFrameSize();
  const int nLine = m_nLineWidth;
  if (right > m_nWidth || bottom > m_nHeight || right - left < 2 * nLine || bottom - top < 2 * nLine) return 0;
  for (int i = 0; i < nLine; ++i) {
    for (int x = left; x < right; ++x) {
      PutPixel(PixelAt(pFrame, m_nWidth, m_nHeight, x, top + i), crColor);
      PutPixel(PixelAt(pFrame, m_nWidth, m_nHeight, x, bottom - 1 - i), crColor);
    }
    for (int y = top; y < bottom; ++y) {
      PutPixel(PixelAt(pFrame, m_nWidth, m_nHeight, left + i, y), crColor);
      PutPixel(PixelAt(pFrame, m_nWidth, m_nHeight, right - 1 - i, y), crColor);
    }
  }
  return 0;
}

// The logo (its place fixed by the size class; x and y unused) or the target mark
// centred on (x, y) and kept inside the frame. Pure white pixels are transparent.
int CMotionFilter::DrawBitmap(BYTE* pFrame, int nKind, int x, int y) {
  const bool bLarge = m_nWidth > kLargeFrameWidth;
  const BYTE* pBits = nullptr;
  int nSize = 0;
  if (nKind == BITMAP_LOGO) {
    nSize = bLarge ? 64 : 32;
    x = bLarge ? 10 : 5;
    y = 0;
    pBits = GetOverlayBits(m_pLogoBits, m_cbLogo, m_bLogoRead, bLarge ? "logo64.bmp" : "logo32.bmp", nSize);
  } else {
    nSize = bLarge ? 32 : 16;
    x -= nSize / 2;
    if (x + nSize > m_nWidth) x = m_nWidth - nSize;
    if (x < 0) x = 0;
    y -= nSize / 2;
    if (y + nSize > m_nHeight) y = m_nHeight - nSize;
    if (y < 0) y = 0;
    pBits = GetOverlayBits(m_pTargetBits, m_cbTarget, m_bTargetRead, bLarge ? "Target32.bmp" : "Target16.bmp", nSize);
  }
  if (pBits == nullptr) return 0;
  for (int i = 0; i < nSize; ++i) {
    BYTE* pRow = PixelAt(pFrame, m_nWidth, m_nHeight, x, y + nSize - 1 - i);
    const BYTE* pSource = pBits + size_t(i) * size_t(nSize) * 3;
    for (int j = 0; j < nSize; ++j, pRow += 3, pSource += 3) {
      if (pSource[0] == 255 && pSource[1] == 255 && pSource[2] == 255) continue;
      pRow[0] = pSource[0];
      pRow[1] = pSource[1];
      pRow[2] = pSource[2];
    }
  }
  return 0;
}

// A bitmap file is read once for its size class: a missing or short file leaves the
// bitmap unread, and it is not tried again until the size class changes or the
// pixels are freed at disconnection.
const BYTE* CMotionFilter::GetOverlayBits(std::unique_ptr<BYTE[]>& pBits, int& cbBits, bool& bRead, const char* pszName,
                                          int nSize) {
  const int cbWanted = nSize * nSize * 3;
  if (!pBits || cbBits != cbWanted) {
    pBits.reset(new (std::nothrow) BYTE[size_t(cbWanted)]);
    cbBits = pBits ? cbWanted : 0;
    bRead = false;
    if (!pBits) return nullptr;
    const std::string path = std::string(m_szWorkDir) + "/" + pszName;
    std::unique_ptr<std::FILE, FileCloser> pFile(std::fopen(path.c_str(), "rb"));
    bRead = pFile && std::fseek(pFile.get(), kBitmapHeaderBytes, SEEK_SET) == 0 &&
            std::fread(pBits.get(), 1, size_t(cbWanted), pFile.get()) == size_t(cbWanted);
  }
  return bRead ? pBits.get() : nullptr;
}

void CMotionFilter::FreeOverlays() {
  m_pLogoBits.reset();
  m_cbLogo = 0;
  m_bLogoRead = false;
  m_pTargetBits.reset();
  m_cbTarget = 0;
  m_bTargetRead = false;
}
