// Outside GIF data through the picture control's block walk and frame cutting, and
// through the platform's picture loader. Without a window the control stops short of
// its drawing surfaces, after every frame has been cut and decoded.
#include <qlcom/picture.h>

#include <cstdlib>

#include "skin/gif_picture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  CGifPicture picture;
  picture.LoadFromMemory(data, static_cast<UINT>(size));

  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  IPicture* decoded = nullptr;
  if (SUCCEEDED(
          OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&decoded))))
    decoded->Release();
  stream->Release();
  return 0;
}
