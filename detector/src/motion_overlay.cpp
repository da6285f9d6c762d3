// The overlays that the motion filter draws into each frame: the logo, zone outlines,
// white boxes around moving objects and target marks.

#include <dravent/motion_filter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

// Fills nCount pixels from pPixel with one colour: the first pixel is written, then the
// part filled so far is copied onto the rest, doubling it each time.
void FillPixels(BYTE* pPixel, int nCount, COLORREF crColor) {
  pPixel[0] = GetBValue(crColor);
  pPixel[1] = GetGValue(crColor);
  pPixel[2] = GetRValue(crColor);
  const size_t cbTotal = size_t(nCount) * 3;
  for (size_t cbFilled = 3; cbFilled < cbTotal;) {
    const size_t cbCopy = std::min(cbFilled, cbTotal - cbFilled);
    std::memcpy(pPixel + cbFilled, pPixel, cbCopy);
    cbFilled += cbCopy;
  }
}

// The side lines of nRows rows of an outline, from pRow downwards in the picture (up in
// the bottom-up frame); kLine pixels wide, so that each copy is of a fixed size.
template <int kLine>
void DrawSides(BYTE* pRow, size_t cbStride, int nRows, size_t cbRow, const BYTE* pColour) {
  constexpr size_t cbSide = size_t(kLine) * 3;
  for (int i = 0; i < nRows; ++i, pRow -= cbStride) {
    std::memcpy(pRow, pColour, cbSide);
    std::memcpy(pRow + cbRow - cbSide, pColour, cbSide);
  }
}

bool IsWhite(const BYTE* pPixel) { return pPixel[0] == 255 && pPixel[1] == 255 && pPixel[2] == 255; }

// The runs of an nSize x nSize bitmap's pixels that are not pure white, row by row.
void FindOpaqueRuns(const BYTE* pBits, int nSize, std::vector<CMotionFilter::OverlayRun>& runs) {
  for (int i = 0; i < nSize; ++i) {
    const BYTE* pRow = pBits + size_t(i) * size_t(nSize) * 3;
    for (int j = 0; j < nSize;) {
      if (IsWhite(pRow + size_t(j) * 3)) {
        ++j;
        continue;
      }
      const int first = j;
      while (j < nSize && !IsWhite(pRow + size_t(j) * 3)) ++j;
      runs.push_back(CMotionFilter::OverlayRun{i, first, j - first});
    }
  }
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
  // The top line's first row is filled, the other rows of both lines are copied from it;
  // between them each row gets the side lines' pixels at both ends.
  BYTE* pFirst = PixelAt(pFrame, m_nWidth, m_nHeight, left, top);
  const size_t cbRow = size_t(right - left) * 3;
  FillPixels(pFirst, right - left, crColor);
  for (int i = 0; i < nLine; ++i) {
    if (i > 0) std::memcpy(PixelAt(pFrame, m_nWidth, m_nHeight, left, top + i), pFirst, cbRow);
    std::memcpy(PixelAt(pFrame, m_nWidth, m_nHeight, left, bottom - 1 - i), pFirst, cbRow);
  }
  BYTE* pRow = PixelAt(pFrame, m_nWidth, m_nHeight, left, top + nLine);
  const int nRows = bottom - top - 2 * nLine;
  if (nLine == 2) {
    DrawSides<2>(pRow, size_t(m_nWidth) * 3, nRows, cbRow, pFirst);
  } else {
    DrawSides<1>(pRow, size_t(m_nWidth) * 3, nRows, cbRow, pFirst);
  }
  return 0;
}

// The logo (its place fixed by the size class; x and y unused) or the target mark
// centred on (x, y) and kept inside the frame. Pure white pixels are transparent.
int CMotionFilter::DrawBitmap(BYTE* pFrame, int nKind, int x, int y) {
  const bool bLarge = m_nWidth > kLargeFrameWidth;
  const BYTE* pBits = nullptr;
  const std::vector<OverlayRun>* pRuns = nullptr;
  int nSize = 0;
  if (nKind == BITMAP_LOGO) {
    nSize = bLarge ? 64 : 32;
    x = bLarge ? 10 : 5;
    y = 0;
    pBits = GetOverlayBits(m_pLogoBits, m_cbLogo, m_bLogoRead, m_LogoRuns, bLarge ? "logo64.bmp" : "logo32.bmp", nSize);
    pRuns = &m_LogoRuns;
  } else {
    nSize = bLarge ? 32 : 16;
    x -= nSize / 2;
    if (x + nSize > m_nWidth) x = m_nWidth - nSize;
    if (x < 0) x = 0;
    y -= nSize / 2;
    if (y + nSize > m_nHeight) y = m_nHeight - nSize;
    if (y < 0) y = 0;
    pBits = GetOverlayBits(m_pTargetBits, m_cbTarget, m_bTargetRead, m_TargetRuns,
                           bLarge ? "Target32.bmp" : "Target16.bmp", nSize);
    pRuns = &m_TargetRuns;
  }
  if (pBits == nullptr) return 0;
  for (const OverlayRun& run : *pRuns) {
    std::memcpy(PixelAt(pFrame, m_nWidth, m_nHeight, x + run.first, y + nSize - 1 - run.row),
                pBits + (size_t(run.row) * size_t(nSize) + size_t(run.first)) * 3, size_t(run.count) * 3);
  }
  return 0;
}

// A bitmap file is read once for its size class: a missing or short file leaves the
// bitmap unread, and it is not tried again until the size class changes or the
// pixels are freed at disconnection. Its runs of pixels that are not pure white are
// found once, when it is read, so that drawing copies whole runs.
const BYTE* CMotionFilter::GetOverlayBits(std::unique_ptr<BYTE[]>& pBits, int& cbBits, bool& bRead,
                                          std::vector<OverlayRun>& runs, const char* pszName, int nSize) {
  const int cbWanted = nSize * nSize * 3;
  if (!pBits || cbBits != cbWanted) {
    pBits.reset(new (std::nothrow) BYTE[size_t(cbWanted)]);
    cbBits = pBits ? cbWanted : 0;
    bRead = false;
    if (!pBits) return nullptr;
    const std::string path = m_strWorkDir + "/" + pszName;
    std::unique_ptr<std::FILE, FileCloser> pFile(std::fopen(path.c_str(), "rb"));
    bRead = pFile && std::fseek(pFile.get(), kBitmapHeaderBytes, SEEK_SET) == 0 &&
            std::fread(pBits.get(), 1, size_t(cbWanted), pFile.get()) == size_t(cbWanted);
    runs.clear();
    if (bRead) FindOpaqueRuns(pBits.get(), nSize, runs);
  }
  return bRead ? pBits.get() : nullptr;
}

void CMotionFilter::FreeOverlays() {
  m_pLogoBits.reset();
  m_cbLogo = 0;
  m_bLogoRead = false;
  m_LogoRuns.clear();
  m_pTargetBits.reset();
  m_cbTarget = 0;
  m_bTargetRead = false;
  m_TargetRuns.clear();
}
