#include "private_folder.h"
#include "qlwin/path.h"
#include "qlwin/registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// The per-user settings folder; the base-directory rules ignore a relative XDG_CONFIG_HOME.
std::string DefaultFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string folder = (config && config[0] == '/') ? std::string(config) : HomeFolder() + "/.config";
  return folder + "/quorbel-live";
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether files can be made in the folder: it, or the nearest folder above that exists
// (in which the missing ones would be made), can be written.
bool CanMakeFilesIn(std::string folder) {
  struct stat info;
  while (stat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT || folder == "/" || folder == ".") return false;
    folder = ParentFolder(folder);
  }
  return S_ISDIR(info.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string GetRegistryFilePath() {
  const char* file = std::getenv("QUORBEL_REGISTRY");
  if (!file || !*file) return DefaultFolder() + "/registry.db";
  // Relative to where the process started, whatever folder it has made current since.
  const std::string start = GetStartFolder();
  if (file[0] == '/' || start.empty()) return file;
  return start + (start.back() == '/' ? "" : "/") + file;
}

// A settings path that is not a regular file (a device, a FIFO) or whose folder cannot be
// written must not decide where machine data lives: nothing is ever made beside a device.
// Data made there before, when the settings file was sound, stays in use.
std::string MachineDataFolder() {
  const std::string settings = GetRegistryFilePath();
  const std::string folder = ParentFolder(settings);
  if (IsRegularFile(folder + "/classes.db") || IsRegularFile(folder + "/machine.key")) return folder;
  struct stat info;
  const bool fileOrNone = stat(settings.c_str(), &info) == 0 ? S_ISREG(info.st_mode) : errno == ENOENT;
  return fileOrNone && CanMakeFilesIn(folder) ? folder : DefaultFolder();
}

std::string GetClassesFilePath() { return MachineDataFolder() + "/classes.db"; }
