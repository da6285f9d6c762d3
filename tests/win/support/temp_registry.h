// A registry file of the test's own in a new temporary folder, in use from construction
// to destruction (QUORBEL_REGISTRY points at it); the folder is removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class TempRegistry {
 public:
  TempRegistry() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ql-registry-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_folder = pattern;
    if (const char* old = std::getenv("QUORBEL_REGISTRY")) m_previous = old;
    setenv("QUORBEL_REGISTRY", File().c_str(), 1);
  }
  ~TempRegistry() {
    if (m_previous) {
      setenv("QUORBEL_REGISTRY", m_previous->c_str(), 1);
    } else {
      unsetenv("QUORBEL_REGISTRY");
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  const std::string& Folder() const { return m_folder; }
  std::string File() const { return m_folder + "/registry.db"; }

 private:
  std::string m_folder;
  std::optional<std::string> m_previous;
};
