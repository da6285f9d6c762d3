// Camera frames are outside data: a damaged or hostile MJPEG frame, or a short YUV one,
// must be refused without reading or writing outside the buffers.
#include <qlmedia/frame_decoder.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const GUID* const subtypes[] = {&MEDIASUBTYPE_MJPG, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_I420};
  const GUID& subtype = *subtypes[data[0] % 4];
  // Small frame sizes from the second byte, so that YUV frames can be whole.
  const LONG width = 1 + data[1] % 32;
  const LONG height = 1 + data[1] / 32 % 8;
  std::vector<BYTE> picture(size_t(DibRowBytes(width) * height));
  static CFrameDecoder decoder;
  decoder.Decode(subtype, width, height, data + 2, LONG(size - 2), picture.data(), (data[0] & 4) != 0);
  return 0;
}
