// The program as a remote server, in a process of its own, for a test whose window is
// its viewer: the companion beside it, the credentials it accepts, one still camera.
#pragma once

#include "main_window_support.h"

#include <common/registry_key.h>
#include <common/settings_key.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The whole text of a file; empty when it cannot be read.
inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines of a text that hold the string.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

// Waits, a bounded time, until done() holds, without running this process's loop (the
// window under test lives in another process).
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// Sets *pServer to the started process; a fatal failure leaves it as it was.
inline void StartServerProgram(const std::filesystem::path& workDir, const char* user, const char* password,
                               pid_t* pServer) {
  std::filesystem::create_symlink(QL_COMPANION_PATH, workDir / "plimsett");
  // The server's credentials, stored as the user would type them.
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, QUORBEL_SETTINGS_KEY, FALSE));
  ASSERT_TRUE(key.SetString("Remote_Username", user));
  ASSERT_TRUE(key.SetString("Remote_Password", password));
  key.Close();
  ScopedEnv cameras("QUORBEL_TEST_CAMERAS", kStillCamera);
  *pServer = StartProgram({QL_PROGRAM_PATH});
}

// A signal ends the server whatever box it shows; one that hangs all the same is given a
// while, then killed.
inline void StopServerProgram(pid_t server) {
  if (server <= 0) return;
  kill(server, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(server, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
