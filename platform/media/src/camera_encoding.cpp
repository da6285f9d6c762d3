/*
 * Converts a top-down BGR picture into an I420, NV12 or YUY2 frame with libyuv. Planar frames are
 * laid out as luma, then chroma with sizes rounded up.
 */
#include "camera_encoding.h"

#include <qlmedia/video_types.h>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

// libyuv's RGB24 is blue, green, red in memory, as our pictures are.
bool EncodeCameraFrame(const GUID& subtype, const BYTE* pBgr, LONG width, LONG height, BYTE* pFrame,
                       std::vector<BYTE>& scratch) {
  const int w = int(width);
  const int h = int(height);
  // Chroma is half size rounded up, so a width of 641 gives 321 columns.
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  BYTE* const pY = pFrame;
  BYTE* const pChroma = pFrame + ptrdiff_t(w) * h;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_I420)) {
    return libyuv::RGB24ToI420(pBgr, w * 3, pY, w, pChroma, cw, pChroma + ptrdiff_t(cw) * ch, cw, w, h) == 0;
  }
  if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12)) {
    // NV12 goes through separate U and V planes held in scratch, which are then interleaved into
    // one chroma plane of stride cw * 2.
    scratch.resize(size_t(cw) * size_t(ch) * 2);
    BYTE* const pU = scratch.data();
    BYTE* const pV = pU + ptrdiff_t(cw) * ch;
    if (libyuv::RGB24ToI420(pBgr, w * 3, pY, w, pU, cw, pV, cw, w, h) != 0) return false;
    libyuv::MergeUVPlane(pU, cw, pV, cw, pChroma, cw * 2, cw, ch);
    return true;
  }
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) {
    // Through ARGB a band of rows at a time, so that the band stays in the cache.
    constexpr int kBand = 16;
    scratch.resize(size_t(w) * 4 * kBand);
    for (int top = 0; top < h; top += kBand) {
      // The last band may be short: with a height of 50, bands start at rows 0, 16, 32 and 48, and
      // the last one has 2 rows.
      const int rows = h - top < kBand ? h - top : kBand;
      if (libyuv::RGB24ToARGB(pBgr + ptrdiff_t(top) * w * 3, w * 3, scratch.data(), w * 4, w, rows) != 0 ||
          libyuv::ARGBToYUY2(scratch.data(), w * 4, pFrame + ptrdiff_t(top) * cw * 4, cw * 4, w, rows) != 0) {
        return false;
      }
    }
    return true;
  }
  return false;
}
