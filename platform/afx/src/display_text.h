// Byte strings of the system turned into text for the screen. Internal to the layer.
#pragma once

#include <qlwin/types.h>

#include <QString>

namespace qlafx {

// Decodes bytes written in a Windows code page (1254, 950 ...); code page 0, the
// ANSI code page of this platform, is UTF-8. A length of -1 means up to the NUL.
QString displayString(const char* bytes, int length = -1, UINT codePage = 0);

}  // namespace qlafx
