// Base64 text from outside (server challenges and prompts): decoding any bytes stays
// within the buffers and leaves a NUL-terminated result, and text that the coder
// wrote itself decodes back to the same bytes.
#include "mail/base64_coder.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBase64Coder coder;
  coder.Decode(data, static_cast<UINT>(size));
  if (coder.GetDecoded() != nullptr && std::strlen(coder.GetDecoded()) > size) abort();

  CBase64Coder roundTrip;
  roundTrip.Encode(data, static_cast<UINT>(size));
  CBase64Coder back;
  back.Decode(reinterpret_cast<const BYTE*>(roundTrip.GetEncoded()), roundTrip.GetEncodedLength());
  if (back.GetDecodedLength() != size) abort();
  if (size > 0 && std::memcmp(back.GetDecoded(), data, size) != 0) abort();
  return 0;
}
