// Decodes whatever a peer sends as a frame: a picture either decodes at QCIF or CIF
// within the viewer's buffer or is refused.
#include "remote/picture_coding.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool opened = (VideoDecoderOpen(), true);
  static std::vector<BYTE> rgb(327680);
  (void)opened;
  int w = 0, h = 0;
  if (VideoDecodeFrame(data, static_cast<int>(size), rgb.data(), static_cast<int>(rgb.size()), &w, &h)) {
    if (!((w == 176 && h == 144) || (w == 352 && h == 288))) __builtin_trap();
  }
  return 0;
}
