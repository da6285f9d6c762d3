#include <qlmedia/frame_decoder.h>

#include "frame_scaler.h"
#include "jpeg_codec.h"

#include <cstring>

CFrameDecoder::CFrameDecoder() : m_pScaler(std::make_unique<CFrameScaler>()) {}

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
  if (!m_pScaler->Convert(subtype, MEDIASUBTYPE_RGB24, width, height, pSource)) return E_INVALIDARG;
  for (LONG row = 0; row < height; ++row) {
    std::memcpy(pFirstRow + rowStep * row, m_pScaler->Result().Row(0, size_t(row)), size_t(width) * 3);
  }
  return S_OK;
}
