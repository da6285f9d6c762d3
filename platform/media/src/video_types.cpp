/*
 * Describes the video formats the layer builds. A table gives each known subtype's compression
 * code and bit count, VideoFrameBytes gives the buffer size of one frame, and MakeVideoType
 * combines both into a media type with a VIDEOINFOHEADER. VideoInfoOf reads that header back after
 * checking the format type and the block size.
 */
#include <qlmedia/video_types.h>

namespace {

constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
  // The first character goes into the lowest byte.
  return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}

struct SubtypeInfo {
  const GUID* pSubtype;
  DWORD compression;
  WORD bitCount;
};

const SubtypeInfo kSubtypes[] = {
    {&MEDIASUBTYPE_RGB24, BI_RGB, 24},
    {&MEDIASUBTYPE_YUY2, MakeFourCC('Y', 'U', 'Y', '2'), 16},
    {&MEDIASUBTYPE_NV12, MakeFourCC('N', 'V', '1', '2'), 12},
    {&MEDIASUBTYPE_I420, MakeFourCC('I', '4', '2', '0'), 12},
    {&MEDIASUBTYPE_MJPG, MakeFourCC('M', 'J', 'P', 'G'), 24},
};

const SubtypeInfo* FindSubtype(const GUID& subtype) {
  for (const SubtypeInfo& info : kSubtypes) {
    if (IsEqualGUID(*info.pSubtype, subtype)) return &info;
  }
  return nullptr;
}

// Headers, tables and markers of a small JPEG can outweigh its pixels.
constexpr LONG kJpegOverhead = 64 * 1024;

}  // namespace

LONG VideoFrameBytes(const GUID& subtype, LONG width, LONG height) {
  // Chroma dimensions round up for odd sizes: width 5 and height 3 give chroma 3 by 2, so NV12 or
  // I420 needs 15 + 12 = 27 bytes and YUY2 needs 3 * 4 * 3 = 36.
  const LONG chromaWidth = (width + 1) / 2;
  const LONG chromaHeight = (height + 1) / 2;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) return DibRowBytes(width) * height;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) return chromaWidth * 4 * height;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12) || IsEqualGUID(subtype, MEDIASUBTYPE_I420)) {
    return width * height + 2 * chromaWidth * chromaHeight;
  }
  // Compressed frames vary in size, so this is an upper bound.
  if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG)) return width * height * 3 + kJpegOverhead;
  // A subtype not handled above gives 0.
  return 0;
}

CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame, bool bTopDown) {
  const SubtypeInfo* pInfo = FindSubtype(subtype);
  CMediaType mt(MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* pvih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (pvih == nullptr) return mt;
  const LONG frameBytes = VideoFrameBytes(subtype, width, height);
  pvih->AvgTimePerFrame = avgTimePerFrame;
  pvih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pvih->bmiHeader.biWidth = width;
  // Only RGB24 is marked top-down with a negative height; every other subtype keeps a positive
  // one.
  pvih->bmiHeader.biHeight = bTopDown && IsEqualGUID(subtype, MEDIASUBTYPE_RGB24) ? -height : height;
  pvih->bmiHeader.biPlanes = 1;
  // A subtype missing from kSubtypes leaves the bit count and compression at 0.
  pvih->bmiHeader.biBitCount = pInfo != nullptr ? pInfo->bitCount : 0;
  pvih->bmiHeader.biCompression = pInfo != nullptr ? pInfo->compression : 0;
  pvih->bmiHeader.biSizeImage = DWORD(frameBytes);
  if (IsEqualGUID(subtype, MEDIASUBTYPE_MJPG)) {
    // For MJPG the bound is written straight into lSampleSize.
    mt.lSampleSize = ULONG(frameBytes);
  } else {
    mt.SetSampleSize(ULONG(frameBytes));
  }
  return mt;
}

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt) {
  // Null unless the format block is a VideoInfo block at least as large as VIDEOINFOHEADER.
  if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || mt.pbFormat == nullptr ||
      mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
    return nullptr;
  }
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}
