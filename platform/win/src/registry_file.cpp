#include "private_folder.h"
#include "qlwin/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace

std::string GetRegistryFilePath() {
  const char* file = std::getenv("QUORBEL_REGISTRY");
  if (file && *file) return file;
  // The base-directory rules ignore a relative XDG_CONFIG_HOME.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string folder = (config && config[0] == '/') ? std::string(config) : HomeFolder() + "/.config";
  return folder + "/quorbel-live/registry.db";
}

std::string GetClassesFilePath() { return ParentFolder(GetRegistryFilePath()) + "/classes.db"; }
