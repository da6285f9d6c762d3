// The desktop shell: opening a document or an address with the user's chosen program.
#pragma once

#include <qlafx/window.h>

// The verb "open" (or NULL) hands the file or address, as one argument, to the
// desktop's opener (xdg-open); no shell reads it. Parameters, folder and show command
// do not apply. Returns a value above 32 when the opener was started, else
// SE_ERR_NOASSOC for another verb or an empty file, SE_ERR_FNF without an opener.
HINSTANCE ShellExecute(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT showCommand);

constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
