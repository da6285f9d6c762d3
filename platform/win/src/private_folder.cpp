/*
 * Path helpers. MakeParentFolders creates each ancestor from the top down, starting after a
 * leading slash, and stops at the first mkdir that fails for a reason other than the folder
 * existing.
 */
#include "private_folder.h"

#include <sys/stat.h>

#include <cerrno>

void MakeParentFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

std::string ParentFolder(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}
