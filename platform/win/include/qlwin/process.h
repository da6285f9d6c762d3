// Starting programs. A program file is taken exactly as given: no shell, no splitting
// at spaces, no search along PATH. The program runs on by itself (it is not a child
// that the caller must wait for) and inherits no descriptor beyond the standard three.
#pragma once

#include <qlwin/types.h>

#include <string>
#include <vector>

// Starts an absolute program path with the given arguments, each one argument as it
// stands. FALSE when the path is not absolute or the program could not be started.
BOOL StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

// Starts the program file with no arguments; the show command does not apply. Returns
// a value above 31 when started, else ERROR_PATH_NOT_FOUND for an empty or relative
// path, ERROR_FILE_NOT_FOUND for a missing file, ERROR_BAD_FORMAT for one that is not
// an executable file, 0 when no process could be made.
UINT WinExec(LPCSTR programFile, UINT showCommand);
