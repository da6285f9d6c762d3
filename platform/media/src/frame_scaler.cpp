#include "frame_scaler.h"

#include <qlmedia/video_types.h>

// Gives each plane's row size and row count for a packed frame, with chroma halves rounded up; a 5
// x 3 NV12 frame gives planes of 5 x 3 and 6 x 2 bytes.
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
