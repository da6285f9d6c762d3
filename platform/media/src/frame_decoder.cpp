/*
 * Converts one captured MJPG, YUY2, NV12 or I420 frame into 24-bit BGR rows of a DIB, either
 * top-down or bottom-up. Decode checks the arguments and the source size, then picks the first row
 * and the row step for the requested orientation. It hands MJPG to the JPEG decoder and the YUV
 * formats to DecodeYuv, which converts one row at a time and keeps a scratch chroma row in
 * m_chroma.
 */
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
  // A bottom-up DIB stores the last picture row first: with a height of 4, row 0 goes to pDest + 3
  // * stride and each following row goes one stride lower.
  BYTE* const pFirstRow = bTopDown ? pDest : pDest + stride * (height - 1);
  const ptrdiff_t rowStep = bTopDown ? stride : -stride;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG)) {
    // There is no size check here, because DecodeJpeg itself rejects data that is damaged or has
    // another size.
    return DecodeJpeg(pSource, size_t(cbSource), width, height, pFirstRow, rowStep) ? S_OK : E_INVALIDARG;
  }
  // Raw formats must carry at least a whole frame, or the row loops below would read past the end
  // of the source.
  if (cbSource < VideoFrameBytes(subtype, width, height)) return E_INVALIDARG;
  DecodeYuv(subtype, width, height, pSource, pFirstRow, rowStep);
  return S_OK;
}

void CFrameDecoder::DecodeYuv(const GUID& subtype, LONG width, LONG height, const BYTE* pSource, BYTE* pFirstRow,
                              ptrdiff_t rowStep) {
  const LONG chromaWidth = (width + 1) / 2;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) {
    for (LONG row = 0; row < height; ++row) {
      // YUY2 packs two pixels into four bytes, so a row is chromaWidth * 4 bytes; a width of 5
      // gives 12.
      Yuy2RowToBgr(pSource + ptrdiff_t(row) * chromaWidth * 4, pFirstRow + rowStep * row, width);
    }
    return;
  }
  // Rows between two chroma rows take their mean, made here: NV12's pairs as one row, I420's
  // U and V one after the other. Either fills 2 * chromaWidth bytes.
  const LONG chromaBytes = 2 * chromaWidth;
  m_chroma.resize(size_t(chromaBytes));
  const bool bPairs = IsEqualGUID(subtype, MEDIASUBTYPE_NV12);
  // Both planar formats begin with a full-size Y plane of width * height bytes, and the chroma
  // data follows it.
  const BYTE* const pChroma = pSource + ptrdiff_t(width) * height;
  // I420's V plane follows its U plane.
  const ptrdiff_t planeV = ptrdiff_t(chromaWidth) * ((height + 1) / 2);
  for (LONG row = 0; row < height; ++row) {
    const BYTE* const pY = pSource + ptrdiff_t(row) * width;
    BYTE* const pOut = pFirstRow + rowStep * row;
    // The chroma row k that this row takes, and the one above it to average with.
    const LONG k = row / 2;
    // For example, row 2 (k = 1) averages chroma rows 0 and 1, while row 3 takes chroma row 1 as
    // it is; rows 0 and 1 both use chroma row 0 directly.
    const bool bMean = row % 2 == 0 && row > 0;
    if (bPairs) {
      const BYTE* pUV = pChroma + ptrdiff_t(k) * chromaBytes;
      if (bMean) {
        AverageRow(pUV - chromaBytes, pUV, m_chroma.data(), chromaBytes);
        pUV = m_chroma.data();
      }
      SemiPlanarRowToBgr(pY, pUV, pOut, width);
    } else {
      const BYTE* pU = pChroma + ptrdiff_t(k) * chromaWidth;
      const BYTE* pV = pU + planeV;
      if (bMean) {
        AverageRow(pU - chromaWidth, pU, m_chroma.data(), chromaWidth);
        AverageRow(pV - chromaWidth, pV, m_chroma.data() + chromaWidth, chromaWidth);
        pU = m_chroma.data();
        pV = pU + chromaWidth;
      }
      PlanarRowToBgr(pY, pU, pV, pOut, width);
    }
  }
}
