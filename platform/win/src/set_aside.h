// Keeping a file that cannot be used beside itself, under a name that says when.
#pragma once

#include <string>
#include <vector>

// Renames file to "<file>.damaged-YYYYMMDD-HHMMSS" in local time (with "-2", "-3", ...
// after it when that name is taken), and each of its companion files "<file><suffix>"
// that exists as a regular file to the new name with the same suffix. Never writes over an existing file.
// Returns 0 and the new name in *kept, or the errno value of the failure; on failure
// nothing has moved.
int SetAside(const std::string& file, const std::vector<std::string>& companionSuffixes, std::string* kept);
