// qlsetup WORKDIR
// Installation step: creates the settings key "Software\Tessaro\Quorbel Live" under
// HKEY_LOCAL_MACHINE, if missing, and records WORKDIR (made absolute) as its WorkDir.
// Exit status: 0 done, 1 wrong use or not a folder, 2 the registry refused.
#include <qlwin/registry.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kSettingsKey[] = "Software\\Tessaro\\Quorbel Live";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: qlsetup WORKDIR\n");
    return 1;
  }
  char workDir[PATH_MAX];
  struct stat info;
  if (!realpath(argv[1], workDir) || stat(workDir, &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "qlsetup: %s is not a folder\n", argv[1]);
    return 1;
  }
  const size_t length = std::strlen(workDir);

  HKEY key = nullptr;
  LONG error = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                              &key, nullptr);
  if (error == ERROR_SUCCESS) {
    error =
        RegSetValueEx(key, "WorkDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(workDir), static_cast<DWORD>(length));
    RegCloseKey(key);
  }
  if (error != ERROR_SUCCESS) {
    std::fprintf(stderr, "qlsetup: cannot write the settings to %s (error %ld)\n", GetRegistryFilePath().c_str(),
                 static_cast<long>(error));
    return 2;
  }
  std::printf("qlsetup: WorkDir = %s in %s\n", workDir, GetRegistryFilePath().c_str());
  return 0;
}
