// Protected blobs come from the registry file, which anyone with the file can change.
#include <qlwin/crypt.h>
#include <qlwin/memory.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DATA_BLOB in{static_cast<DWORD>(size), const_cast<BYTE*>(data)};
  DATA_BLOB out{0, nullptr};
  if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    // Only a blob sealed under this machine's key opens, and no fuzzer forges one.
    std::abort();
  }
  return 0;
}
