// A private window folder of the test's own, named in QUORBEL_WINDOW_DIR while it lives,
// and bounded waits for what another process does.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class TemporaryWindowFolder {
 public:
  TemporaryWindowFolder() {
    const char* before = std::getenv("QUORBEL_WINDOW_DIR");
    m_hadBefore = before != nullptr;
    if (before) m_before = before;
    char name[] = "/tmp/qlwin-XXXXXX";
    if (mkdtemp(name)) m_path = name;
    setenv("QUORBEL_WINDOW_DIR", m_path.c_str(), 1);
  }
  TemporaryWindowFolder(const TemporaryWindowFolder&) = delete;
  TemporaryWindowFolder& operator=(const TemporaryWindowFolder&) = delete;
  ~TemporaryWindowFolder() {
    if (m_hadBefore)
      setenv("QUORBEL_WINDOW_DIR", m_before.c_str(), 1);
    else
      unsetenv("QUORBEL_WINDOW_DIR");
    RemoveTree(m_path);
  }
  const std::string& path() const { return m_path; }

  static void RemoveTree(const std::string& path) {
    if (DIR* folder = opendir(path.c_str())) {
      while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        struct stat info {};
        if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
          RemoveTree(child);
        else
          unlink(child.c_str());
      }
      closedir(folder);
    }
    rmdir(path.c_str());
  }

 private:
  std::string m_path;
  std::string m_before;
  bool m_hadBefore = false;
};

// Waits, up to a limit, for a condition that another process makes true; calls `step`
// between looks (the message pump, where there is one).
template <typename Done, typename Step>
bool WaitFor(Done done, Step step, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  return WaitFor(
      done, [] {}, limit);
}

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
