// Any bytes as an INI file: reading keys and key lists never reads or writes past
// the buffers, whatever their size.
#include <qlwin/profile.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ql-profile-fuzz-" + std::to_string(getpid()) + ".ini";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // The first byte picks the buffer size, so that cut values and lists are reached.
  const DWORD bufferSize = size ? 1 + data[0] % 40 : 1;
  char* buffer = new char[bufferSize];
  for (const char* section : {"Screen", "BUTTONINFO", "a"}) {
    GetPrivateProfileString(section, nullptr, "", buffer, bufferSize, path.c_str());
    GetPrivateProfileString(section, "Main", "default value", buffer, bufferSize, path.c_str());
    GetPrivateProfileString(section, "1", nullptr, buffer, bufferSize, path.c_str());
  }
  delete[] buffer;
  return 0;
}
