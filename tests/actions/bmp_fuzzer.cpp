// The BMP reader on any bytes: it reads a picture or refuses, and a picture read has
// exactly its size in pixels.
#include <qlcodec/ximage.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImage image;
  if (image.Decode(data, size, CXIMAGE_FORMAT_BMP) &&
      image.GetBgr().size() != size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3)
    std::abort();
  return 0;
}
