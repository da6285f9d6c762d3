// Texts that the system keeps in a Windows code page (1254, 950 ...) keep their bytes;
// they are converted only to be shown. Code page 0 is this platform's own, UTF-8.
#pragma once

#include <qlwin/types.h>

#include <string>

// The text in UTF-8; bytes that do not convert show as U+FFFD.
std::string CodePageToUtf8(const std::string& bytes, UINT codePage);
