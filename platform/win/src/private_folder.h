// Folders for the files of the platform layer.
#pragma once

#include <string>

// Creates the missing folders above a file, each private to the user (mode 0700).
void MakeParentFolders(const std::string& file);

// The folder of a file path; "." for a bare name.
std::string ParentFolder(const std::string& file);

// The folder of the machine data (the class registrations, the machine key): the settings
// file's folder, unless the settings path is not a regular file or its folder cannot be
// written; then the per-user settings folder. Data found in the settings file's folder
// stays there.
std::string MachineDataFolder();
