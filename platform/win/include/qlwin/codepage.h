// Conversions between multi-byte text and UTF-16 under their Windows names.
//
// The process code page (CP_ACP) is UTF-8 on Linux: it is the encoding of file
// names, of the locale of every current distribution and of the byte strings that
// Qt 6 hands out for local text, so CP_ACP and CP_UTF8 convert alike. Malformed
// UTF-8 becomes U+FFFD, and an unpaired surrogate is written as U+FFFD, unless the
// ERR_INVALID_CHARS flag asks for a failure instead. Other code pages are not offered.
#pragma once

#include <qlwin/types.h>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// The process code page: CP_UTF8.
UINT GetACP();

// A length of -1 converts up to and including the terminating NUL. With an output
// size of 0 the result is the number of units needed; otherwise the number written,
// or 0 with the last error set: ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER,
// 1004 (ERROR_INVALID_FLAGS) or 1113 (ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide, int wideLength);
// defaultChar and usedDefaultChar must be null: UTF-8 can encode every character.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte, int multiByteLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
