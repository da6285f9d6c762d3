// Where the settings live: the program reads and writes them there, the detector
// filter reads its working folder from there.
#pragma once

// Under HKEY_LOCAL_MACHINE. Made at installation; the system only opens it.
inline constexpr char QUORBEL_SETTINGS_KEY[] = "Software\\Tessaro\\Quorbel Live";
