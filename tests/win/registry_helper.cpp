// A second process for the registry and data-protection tests.
//   registry_helper numbers WRITER COUNT  writes COUNT numbers under names of its own
//   registry_helper blobs                 rewrites large values until it is killed
//   registry_helper protect INDEX GOFILE  waits for GOFILE, protects a text, stores it
//   registry_helper set NAME TEXT [GOFILE] waits for GOFILE if named, makes the key if
//                                         missing and stores TEXT under NAME
//   registry_helper get NAME TEXT         reads NAME: status 0 when it holds TEXT
//   registry_helper set-class NAME TEXT   as set and get, in a class key under
//   registry_helper get-class NAME TEXT   HKEY_CLASSES_ROOT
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
const char kClassKey[] = "CLSID\\{00000000-0000-0000-0000-000000000044}";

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

bool WaitForFile(const char* goFile) {
  for (int wait = 0; access(goFile, F_OK) != 0; ++wait) {
    if (wait > 10000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int Protect(HKEY key, const std::string& index, const char* goFile) {
  if (!WaitForFile(goFile)) return 2;
  const std::string text = "child " + index;
  DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return 1;
  const LONG error = RegSetValueEx(key, ("Blob" + index).c_str(), 0, REG_BINARY, out.pbData, out.cbData);
  LocalFree(out.pbData);
  return error == ERROR_SUCCESS ? 0 : 1;
}

int SetText(HKEY root, const char* path, const char* name, const std::string& text, const char* goFile) {
  if (goFile && !WaitForFile(goFile)) return 2;
  HKEY key = nullptr;
  LONG error = RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (error != ERROR_SUCCESS) return 3;
  error =
      RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
  RegCloseKey(key);
  return error == ERROR_SUCCESS ? 0 : 1;
}

int HoldsText(HKEY root, const char* path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 3;
  std::vector<BYTE> data(text.size() + 1);
  DWORD size = static_cast<DWORD>(data.size());
  const LONG error = RegQueryValueEx(key, name, nullptr, nullptr, data.data(), &size);
  RegCloseKey(key);
  return error == ERROR_SUCCESS && std::string(data.begin(), data.begin() + size) == text ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && argc <= 5 && std::strcmp(argv[1], "set") == 0)
    return SetText(HKEY_LOCAL_MACHINE, kKey, argv[2], argv[3], argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "get") == 0) return HoldsText(HKEY_LOCAL_MACHINE, kKey, argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "set-class") == 0)
    return SetText(HKEY_CLASSES_ROOT, kClassKey, argv[2], argv[3], nullptr);
  if (argc == 4 && std::strcmp(argv[1], "get-class") == 0)
    return HoldsText(HKEY_CLASSES_ROOT, kClassKey, argv[2], argv[3]);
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
