// Turns one camera frame (YUY2, NV12, I420 or MJPG) into a 24-bit picture: blue, green,
// red, rows padded to four bytes, in the row order the caller asks for.
#pragma once

#include <qlmedia/video_types.h>

#include <memory>

class CFrameScaler;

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
  std::unique_ptr<CFrameScaler> m_pScaler;
};
