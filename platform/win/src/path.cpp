// Windows-style paths on Linux.
#include <qlwin/path.h>

#include <qlwin/error.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::string CurrentFolder() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

const std::string& StartFolder() {
  // Captured once, on the first call, and kept even if the process later changes folder; the
  // initializer below makes that first call at load time.
  static const std::string folder = CurrentFolder();
  return folder;
}

// Taken as the library loads.
[[maybe_unused]] const std::string& g_startFolder = StartFolder();

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The one entry of folder whose name equals name apart from letter case.
bool findIgnoringCase(const std::string& folder, const std::string& name, std::string* found) {
  // An empty folder means the current one.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
  if (!dir) return false;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      *found = entry->d_name;
      ++matches;
    }
  }
  // Zero or several matches (for example both Data and DATA) give false, and the caller keeps the
  // name as written.
  return matches == 1;
}

}  // namespace

std::string ResolvePath(const char* path) {
  if (!path) return std::string();
  std::string linux(path);
  for (char& c : linux)
    if (c == '\\') c = '/';
  // Backslashes are already slashes here; an empty path, or one that exists as written, needs no
  // case fixing.
  if (linux.empty() || exists(linux)) return linux;

  // Rebuild component by component, fixing the letter case where that finds a name.
  std::string resolved = linux[0] == '/' ? "/" : "";
  size_t start = linux[0] == '/' ? 1 : 0;
  // <= so that a final component after the last slash is still visited; after a trailing slash the
  // name is empty and the loop ends.
  while (start <= linux.size()) {
    size_t end = linux.find('/', start);
    if (end == std::string::npos) end = linux.size();
    const std::string name = linux.substr(start, end - start);
    if (!name.empty()) {
      const std::string folder = resolved;
      std::string candidate = folder + name;
      std::string fixed;
      // Only a name that does not exist as written is searched for, and '.' and '..' stay as they
      // are. Example: dir/Sub/file.ini with only dir/sub on disk becomes dir/sub/file.ini.
      if (!exists(candidate) && name != "." && name != ".." &&
          findIgnoringCase(folder.empty() ? "." : folder, name, &fixed))
        candidate = folder + fixed;
      resolved = candidate;
      if (end < linux.size()) resolved += '/';
    } else if (end < linux.size() && !resolved.empty() && resolved.back() != '/') {
      resolved += '/';
    }
    start = end + 1;
  }
  return resolved;
}

DWORD GetFullPathName(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path(fileName);
  for (char& c : path)
    if (c == '\\') c = '/';
  // A relative name is joined to the current folder; nothing is checked on disk, and '.' or '..'
  // stay in the text.
  if (path[0] != '/') {
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size())) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    std::string base(cwd.data());
    if (base.back() != '/') base += '/';
    path = base + path;
  }
  const DWORD needed = static_cast<DWORD>(path.size() + 1);
  // With no buffer, or too small a one, returns the size needed including the terminator and
  // leaves the buffer untouched.
  if (!buffer || bufferLength < needed) return needed;
  std::memcpy(buffer, path.c_str(), needed);
  if (filePart) {
    const size_t slash = path.rfind('/');
    // A path ending in a separator has no file-name part.
    if (slash + 1 < path.size()) *filePart = buffer + slash + 1;
  }
  // On success the count excludes the terminator: /home/u/a.ini gives 13.
  return needed - 1;
}

std::string GetStartFolder() { return StartFolder(); }
