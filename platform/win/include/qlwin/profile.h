// Reading INI files with the original platform's private-profile rules.
//
// - Section and key names compare without regard to the letter case of ASCII
//   letters; the first matching section and, within it, the first matching key win.
// - Blanks around names and values are dropped; a value wrapped in one pair of
//   matching quotes (" or ') loses that pair.
// - Lines beginning with ';' are comments. A line without '=' in a section is a key
//   with an empty value.
// - The file name may be written with '\' separators.
#pragma once

#include <qlwin/types.h>

// The value of key in section, or the default (its trailing blanks dropped) when the
// file, the section or the key is missing, cut to size - 1 characters and ended with a
// zero. With key NULL: every key name of the section in file order, each ended with a
// zero and the list with one more; a list that does not fit is cut and ends with two
// zeros. Returns the number of characters written without the last zero (size - 1 for
// a cut value, size - 2 for a cut list).
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName);
