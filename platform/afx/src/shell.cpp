/*
 * Opens a file with the desktop's default handler. ShellExecute accepts only the open verb or
 * none, finds an executable xdg-open in an absolute PATH folder, and starts it detached with the
 * file as its sole argument. Failures come back as shell error codes cast to HINSTANCE.
 */
#include <qlafx/shell.h>
#include <qlwin/process.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HINSTANCE Result(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

// The opener is looked up here, before the new process exists, so that it needs no
// search of its own.
std::string FindOpener() {
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to the usual system folders.
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // Empty and relative entries are skipped.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/xdg-open";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

HINSTANCE ShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT) {
  if ((verb && std::strcmp(verb, "open") != 0) || !file || !*file) return Result(SE_ERR_NOASSOC);
  const std::string opener = FindOpener();
  if (opener.empty()) return Result(SE_ERR_FNF);
  // Any value above 32 reports success to callers.
  return Result(StartDetachedProcess(opener, {file}) ? 42 : SE_ERR_FNF);
}
