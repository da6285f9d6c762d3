#include <qlmedia/frame_decoder.h>

#include "jpeg_codec.h"
#include "yuv_rows.h"

CFrameDecoder::CFrameDecoder() = default;

CFrameDecoder::~CFrameDecoder() = default;

bool CFrameDecoder::CanDecode(const GUID& subtype) {
  return IsEqualGUID(subtype, MEDIASUBTYPE_MJPG) || IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) ||
         IsEqualGUID(subtype, MEDIASUBTYPE_NV12) || IsEqualGUID(subtype, MEDIASUBTYPE_I420);
}

HRESULT CFrameDecoder::Decode(const GUID& subtype, LONG width, LONG height, const BYTE* pSource, LONG cbSource,
                              BYTE* pDest, bool bTopDown) {
  if (pSource == nullptr || pDest == nullptr) return E_POINTER;
  if (!CanDecode(subtype) || width <= 0 || height <= 0 || cbSource <= 0) return E_INVALIDARG;
  const ptrdiff_t stride = DibRowBytes(width);
  BYTE* const pFirstRow = bTopDown ? pDest : pDest + stride * (height - 1);
  const ptrdiff_t rowStep = bTopDown ? stride : -stride;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG)) {
    return DecodeJpeg(pSource, size_t(cbSource), width, height, pFirstRow, rowStep) ? S_OK : E_INVALIDARG;
  }
  if (cbSource < VideoFrameBytes(subtype, width, height)) return E_INVALIDARG;
  DecodeYuv(subtype, width, height, pSource, pFirstRow, rowStep);
  return S_OK;
}

void CFrameDecoder::DecodeYuv(const GUID& subtype, LONG width, LONG height, const BYTE* pSource, BYTE* pFirstRow,
                              ptrdiff_t rowStep) {
  const LONG chromaWidth = (width + 1) / 2;
  const LONG chromaHeight = (height + 1) / 2;
  m_luma.resize(size_t(width));
  // Chroma of the first row, of the second, and their means: U and V each.
  m_chroma.resize(size_t(chromaWidth) * 4);
  BYTE* const pU = m_chroma.data();
  BYTE* const pV = pU + chromaWidth;
  BYTE* const pNextU = pV + chromaWidth;
  BYTE* const pNextV = pNextU + chromaWidth;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) {
    for (LONG row = 0; row < height; ++row) {
      SplitYuy2(pSource + ptrdiff_t(row) * chromaWidth * 4, m_luma.data(), pU, pV, width);
      PlanarRowToBgr(m_luma.data(), pU, pV, pFirstRow + rowStep * row, width);
    }
    return;
  }
  const bool bPairs = IsEqualGUID(subtype, MEDIASUBTYPE_NV12);
  const BYTE* const pChroma = pSource + ptrdiff_t(width) * height;
  const ptrdiff_t chromaPlane = ptrdiff_t(chromaWidth) * chromaHeight;
  // The U and V rows of chroma row k, into pRowU and pRowV when they must be copied.
  const auto chromaRow = [&](LONG k, BYTE* pRowU, BYTE* pRowV, const BYTE** ppU, const BYTE** ppV) {
    if (bPairs) {
      SplitPairs(pChroma + ptrdiff_t(k) * chromaWidth * 2, pRowU, pRowV, chromaWidth);
      *ppU = pRowU;
      *ppV = pRowV;
    } else {
      *ppU = pChroma + ptrdiff_t(k) * chromaWidth;
      *ppV = pChroma + chromaPlane + ptrdiff_t(k) * chromaWidth;
    }
  };
  for (LONG row = 0; row < height; ++row) {
    const BYTE* pRowU = nullptr;
    const BYTE* pRowV = nullptr;
    if (row % 2 == 1 || row == 0) {
      chromaRow(row / 2, pU, pV, &pRowU, &pRowV);
    } else {
      const BYTE* pAboveU = nullptr;
      const BYTE* pAboveV = nullptr;
      chromaRow(row / 2 - 1, pU, pV, &pAboveU, &pAboveV);
      chromaRow(row / 2, pNextU, pNextV, &pRowU, &pRowV);
      AverageRow(pAboveU, pRowU, pU, chromaWidth);
      AverageRow(pAboveV, pRowV, pV, chromaWidth);
      pRowU = pU;
      pRowV = pV;
    }
    PlanarRowToBgr(pSource + ptrdiff_t(row) * width, pRowU, pRowV, pFirstRow + rowStep * row, width);
  }
}
