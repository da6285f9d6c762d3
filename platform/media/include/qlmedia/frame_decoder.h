// Turns one camera frame (YUY2, NV12, I420 or MJPG) into a 24-bit picture: blue, green,
// red, rows padded to four bytes, in the row order the caller asks for. The YUV formats are
// studio-range BT.601. 4:2:0 chroma row k serves picture row 2k + 1 as it stands and row
// 2k + 2 as the mean of rows k and k + 1; picture row 0 takes row 0.
#pragma once

#include <qlmedia/video_types.h>

#include <vector>

class CFrameDecoder {
 public:
  CFrameDecoder();
  CFrameDecoder(const CFrameDecoder&) = delete;
  CFrameDecoder& operator=(const CFrameDecoder&) = delete;
  ~CFrameDecoder();

  static bool CanDecode(const GUID& subtype);

  // Decodes a frame of width x height from cbSource bytes into pDest, which holds
  // DibRowBytes(width) x height bytes; rows bottom-up unless bTopDown. E_INVALIDARG
  // for a subtype it cannot read, a frame too short, or a JPEG that is damaged or of
  // another size.
  HRESULT Decode(const GUID& subtype, LONG width, LONG height, const BYTE* pSource, LONG cbSource, BYTE* pDest,
                 bool bTopDown);

 private:
  // A frame of a YUV subtype whose length has been checked, row by row into the picture.
  void DecodeYuv(const GUID& subtype, LONG width, LONG height, const BYTE* pSource, BYTE* pFirstRow, ptrdiff_t rowStep);

  // The mean of two chroma rows, kept from frame to frame.
  std::vector<BYTE> m_chroma;
};
