// Runs programs with the test's environment.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// Starts a program, with the file actions given (NULL: none); its process id, or -1 when
// it could not be started.
inline pid_t SpawnProgram(const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

inline pid_t StartProgram(const std::vector<std::string>& arguments) { return SpawnProgram(arguments, nullptr); }

// Starts a program whose standard error goes to a file, made or emptied first.
inline pid_t StartProgram(const std::vector<std::string>& arguments, const std::string& errorFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = SpawnProgram(arguments, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or -1 when the program did not exit normally.
inline int WaitProgram(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline int RunProgram(const std::vector<std::string>& arguments) { return WaitProgram(StartProgram(arguments)); }
