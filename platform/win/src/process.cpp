#include "qlwin/process.h"

#include "qlwin/error.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

BOOL StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty() || program[0] != '/') return FALSE;
  // Everything the new process needs is made before fork: the other threads of this
  // process may hold locks that the forked copy would wait on for ever.
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  char** const environment = environ;

  const pid_t middle = fork();
  if (middle < 0) return FALSE;
  if (middle == 0) {
    // The middle process ends at once, so the program is handed to the system's reaper
    // and never left as a zombie of ours. Only async-signal-safe calls from here.
    const pid_t started = fork();
    if (started == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      close_range(3, ~0U, 0);
      execve(argv[0], argv.data(), environment);
      _exit(127);
    }
    _exit(started > 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0)
    if (errno != EINTR) return FALSE;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TRUE : FALSE;
}

UINT WinExec(LPCSTR programFile, UINT) {
  const std::string program = programFile ? programFile : "";
  if (program.empty() || program[0] != '/') return ERROR_PATH_NOT_FOUND;
  struct stat info {};
  if (stat(program.c_str(), &info) != 0) return ERROR_FILE_NOT_FOUND;
  if (!S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0) return ERROR_BAD_FORMAT;
  return StartDetachedProcess(program, {}) ? 33 : 0;
}
