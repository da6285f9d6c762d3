// A registry file of the test's own in a new temporary folder, in use from construction
// to destruction (QUORBEL_REGISTRY points at it); the folder is removed afterwards. The
// per-user settings folder, where machine data goes when the settings path cannot hold
// it, is the folder's "config" (XDG_CONFIG_HOME).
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
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_previousConfig = old;
    setenv("QUORBEL_REGISTRY", File().c_str(), 1);
    setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
  }
  ~TempRegistry() {
    Restore("QUORBEL_REGISTRY", m_previous);
    Restore("XDG_CONFIG_HOME", m_previousConfig);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;

  const std::string& Folder() const { return m_folder; }
  std::string File() const { return m_folder + "/registry.db"; }
  std::string ConfigHome() const { return m_folder + "/config"; }

 private:
  static void Restore(const char* name, const std::optional<std::string>& previous) {
    if (previous) {
      setenv(name, previous->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  std::string m_folder;
  std::optional<std::string> m_previous;
  std::optional<std::string> m_previousConfig;
};
