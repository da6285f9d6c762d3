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
#include <thread>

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

// The server may be showing "Stop remote monitoring.", which a signal does not close:
// it is given a while, then ended.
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
