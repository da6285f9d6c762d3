#include <qlmedia/picture_scaler.h>

#include <qlmedia/video_types.h>

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <vector>

// libyuv scales four bytes a pixel; its RGB24 is blue, green, red in memory, as ours.
BOOL ScaleRgb24Picture(const BYTE* pSource, LONG nSourceWidth, LONG nSourceHeight, BYTE* pTarget, LONG nTargetWidth,
                       LONG nTargetHeight) {
  if (!pSource || !pTarget || nSourceWidth <= 0 || nSourceHeight <= 0 || nTargetWidth <= 0 || nTargetHeight <= 0)
    return FALSE;
  const int sw = int(nSourceWidth), sh = int(nSourceHeight);
  const int tw = int(nTargetWidth), th = int(nTargetHeight);
  // The streaming thread scales every frame: its buffers are kept for the next one.
  thread_local std::vector<BYTE> source;
  thread_local std::vector<BYTE> target;
  source.resize(size_t(sw) * sh * 4);
  target.resize(size_t(tw) * th * 4);
  return libyuv::RGB24ToARGB(pSource, int(DibRowBytes(sw)), source.data(), sw * 4, sw, sh) == 0 &&
         libyuv::ARGBScale(source.data(), sw * 4, sw, sh, target.data(), tw * 4, tw, th, libyuv::kFilterBilinear) ==
             0 &&
         libyuv::ARGBToRGB24(target.data(), tw * 4, pTarget, int(DibRowBytes(tw)), tw, th) == 0;
}
