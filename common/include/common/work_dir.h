// The working folder: the skins, the SnapShot folder, the overlay bitmaps and the
// companion program. The program and the detector plug-in find it the same way.
#pragma once

#include <string>

// The folder to use when the settings name no working folder (the value missing or
// empty, the key or the settings file unusable): the folder the program was started in,
// where scripts/run starts it among its working files, unless that is the root; then the
// folder of the program file, so that no file is aimed at the root.
std::string GetDefaultWorkDir();

// WorkDir under the settings key, read whole; GetDefaultWorkDir() when it names none.
std::string GetWorkDir();
