#include "frame_scaler.h"

#include <qlmedia/video_types.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

// Room past each row's end and below the last row.
constexpr size_t kRowAlign = 64;
constexpr size_t kRowSlack = 64;

AVPixelFormat PixelFormatOf(const GUID& subtype) {
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) return AV_PIX_FMT_BGR24;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) return AV_PIX_FMT_YUYV422;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) return AV_PIX_FMT_NV12;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_I420)) return AV_PIX_FMT_YUV420P;
  return AV_PIX_FMT_NONE;
}

}  // namespace

std::vector<PlaneShape> PlaneShapes(const GUID& subtype, LONG width, LONG height) {
  const size_t w = size_t(width);
  const size_t h = size_t(height);
  const size_t cw = (w + 1) / 2;
  const size_t ch = (h + 1) / 2;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) return {{w * 3, h}};
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) return {{cw * 4, h}};
  if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) return {{w, h}, {cw * 2, ch}};
  if (IsEqualGUID(subtype, MEDIASUBTYPE_I420)) return {{w, h}, {cw, ch}, {cw, ch}};
  return {};
}

void CPaddedFrame::Reset(const GUID& subtype, LONG width, LONG height) {
  m_shapes = PlaneShapes(subtype, width, height);
  size_t total = 0;
  for (size_t i = 0; i < m_shapes.size(); ++i) {
    m_strides[i] = int((m_shapes[i].rowBytes + kRowAlign - 1) / kRowAlign * kRowAlign + kRowSlack);
    total += size_t(m_strides[i]) * (m_shapes[i].rows + 1);
  }
  m_storage.assign(total, 0);
  BYTE* p = m_storage.data();
  for (size_t i = 0; i < m_shapes.size(); ++i) {
    m_pPlanes[i] = p;
    p += size_t(m_strides[i]) * (m_shapes[i].rows + 1);
  }
}

void CPaddedFrame::ReadPacked(const BYTE* pFrame) {
  for (size_t i = 0; i < m_shapes.size(); ++i) {
    for (size_t row = 0; row < m_shapes[i].rows; ++row, pFrame += m_shapes[i].rowBytes) {
      std::memcpy(m_pPlanes[i] + row * size_t(m_strides[i]), pFrame, m_shapes[i].rowBytes);
    }
  }
}

void CPaddedFrame::WritePacked(BYTE* pFrame) const {
  for (size_t i = 0; i < m_shapes.size(); ++i) {
    for (size_t row = 0; row < m_shapes[i].rows; ++row, pFrame += m_shapes[i].rowBytes) {
      std::memcpy(pFrame, Row(i, row), m_shapes[i].rowBytes);
    }
  }
}

CFrameScaler::~CFrameScaler() { sws_freeContext(m_pContext); }

bool CFrameScaler::Convert(const GUID& from, const GUID& to, LONG width, LONG height, const BYTE* pFrame) {
  const AVPixelFormat fromFormat = PixelFormatOf(from);
  const AVPixelFormat toFormat = PixelFormatOf(to);
  if (fromFormat == AV_PIX_FMT_NONE || toFormat == AV_PIX_FMT_NONE || width <= 0 || height <= 0) return false;
  m_pContext = sws_getCachedContext(m_pContext, int(width), int(height), fromFormat, int(width), int(height), toFormat,
                                    SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (m_pContext == nullptr) return false;
  m_source.Reset(from, width, height);
  m_source.ReadPacked(pFrame);
  m_result.Reset(to, width, height);
  return sws_scale(m_pContext, m_source.Planes(), m_source.Strides(), 0, int(height), m_result.Planes(),
                   m_result.Strides()) == int(height);
}
