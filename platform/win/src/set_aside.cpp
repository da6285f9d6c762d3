/*
 * Moves a damaged file to a fresh name stamped with the local time, trying numbered names in turn.
 * Once the file has moved, it moves each of the file's companions that is a regular file to the
 * same new name with its suffix kept.
 */
#include "set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

namespace {

// The names tried are the bare stamp, then "-2" up to "-100"; past that, EEXIST is returned.
constexpr int kMostNames = 100;

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

// This uses lstat, so a dangling symbolic link still counts as a taken name.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int SetAside(const std::string& file, const std::vector<std::string>& companionSuffixes, std::string* kept) {
  const std::string base = file + ".damaged-" + LocalTimeStamp();
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    bool taken = false;
    // A name is skipped when any companion's target already exists, so moving a companion never
    // has to replace anything.
    for (const std::string& suffix : companionSuffixes) taken = taken || Exists(name + suffix);
    if (taken) continue;
    // RENAME_NOREPLACE checks and moves in one step: a name taken in the meantime fails with
    // EEXIST, and the next number is tried.
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // The companions go with the file; one that is missing is not an error, and one that
    // is not a regular file is not the file's.
    for (const std::string& suffix : companionSuffixes) {
      if (!IsRegularFile(file + suffix)) continue;
      renameat2(AT_FDCWD, (file + suffix).c_str(), AT_FDCWD, (name + suffix).c_str(), RENAME_NOREPLACE);
    }
    *kept = name;
    return 0;
  }
  return EEXIST;
}
