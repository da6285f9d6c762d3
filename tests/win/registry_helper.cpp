// A second process for the registry and data-protection tests.
//   registry_helper numbers WRITER COUNT  writes COUNT numbers under names of its own
//   registry_helper blobs                 rewrites large values until it is killed
//   registry_helper protect INDEX GOFILE  waits for GOFILE, protects a text, stores it
// Exit status 0 when all went in.
#include <qlwin/crypt.h>
#include <qlwin/memory.h>
#include <qlwin/registry.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kKey[] = "Software\\Concurrent";

LONG SetNumber(HKEY key, const std::string& name, DWORD value) {
  return RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

int WriteNumbers(HKEY key, int writer, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = "w" + std::to_string(writer) + "-" + std::to_string(i);
    if (SetNumber(key, name, static_cast<DWORD>(writer * 1000 + i)) != ERROR_SUCCESS) return 1;
  }
  return 0;
}

int WriteBlobs(HKEY key) {
  constexpr DWORD kBlobSize = 64 * 1024;
  std::vector<BYTE> blob(kBlobSize);
  for (DWORD round = 1; round < 100000; ++round) {
    blob.assign(kBlobSize, static_cast<BYTE>(round));
    const std::string slot = "Blob" + std::to_string(round % 4);
    if (RegSetValueEx(key, slot.c_str(), 0, REG_BINARY, blob.data(), kBlobSize) != ERROR_SUCCESS ||
        SetNumber(key, "Round", round) != ERROR_SUCCESS) {
      return 1;
    }
  }
  return 0;
}

int Protect(HKEY key, const std::string& index, const char* goFile) {
  for (int wait = 0; access(goFile, F_OK) != 0; ++wait) {
    if (wait > 10000) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string text = "child " + index;
  DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return 1;
  const LONG error = RegSetValueEx(key, ("Blob" + index).c_str(), 0, REG_BINARY, out.pbData, out.cbData);
  LocalFree(out.pbData);
  return error == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  HKEY key = nullptr;
  if (argc < 2 || RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return 3;
  int status = 3;
  if (std::strcmp(argv[1], "numbers") == 0 && argc == 4) {
    status = WriteNumbers(key, std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (std::strcmp(argv[1], "blobs") == 0) {
    status = WriteBlobs(key);
  } else if (std::strcmp(argv[1], "protect") == 0 && argc == 4) {
    status = Protect(key, argv[2], argv[3]);
  }
  RegCloseKey(key);
  return status;
}
