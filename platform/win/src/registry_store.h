// The SQLite files behind the registry: keys under HKEY_CLASSES_ROOT in the class
// registrations file, all others in the settings file. Keys are named by their full path
// from the root ("HKEY_LOCAL_MACHINE\Software\..."); each function is one statement or
// one write transaction, run under the process's lock on its connection to the key's file.
#pragma once

#include "qlwin/types.h"

#include <string>
#include <vector>

namespace registry_store {

// ERROR_SUCCESS when the key exists, ERROR_FILE_NOT_FOUND when not.
LONG FindKey(const std::string& path);

// Makes the key and any missing keys above it; *created tells whether it was missing.
LONG CreateKey(const std::string& path, bool* created);

// ERROR_ACCESS_DENIED for a root or a key with subkeys.
LONG DeleteKey(const std::string& path);

LONG QueryValue(const std::string& path, const std::string& name, DWORD* type, std::vector<BYTE>* data);

// ERROR_KEY_DELETED when the key no longer exists. Writes naming the same group (an
// open key's handle; 0 for none) are one transaction, from the first until EndGroup:
// another process sees, and a process killed meanwhile leaves, all of them or none. The
// group holds the file's write lock until it ends, and the process's other writes made
// meanwhile join it. Once one of its writes has failed, the group keeps none of them and
// refuses the rest.
LONG SetValue(const std::string& path, const std::string& name, DWORD type, const BYTE* data, DWORD size,
              ULONG_PTR group);

// Commits the writes of the group of the key at path. ERROR_SUCCESS when it has none,
// else the first failure of its writes or of the commit, which is then named on
// standard error.
LONG EndGroup(const std::string& path, ULONG_PTR group);

LONG DeleteValue(const std::string& path, const std::string& name);

}  // namespace registry_store
