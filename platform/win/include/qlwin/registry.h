// The registry: keys holding typed values under the roots HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT, kept in SQLite files that several processes may use at once.
//
// HKEY_LOCAL_MACHINE, the settings, is the settings file: $QUORBEL_REGISTRY (a relative
// path taken from the folder the process started in), else
// $XDG_CONFIG_HOME/quorbel-live/registry.db (with ~/.config for an unset XDG_CONFIG_HOME).
// HKEY_CLASSES_ROOT, the class registrations, is machine data kept apart in "classes.db"
// in the same folder, or, when the settings path is not a regular file (a device, a FIFO)
// or its folder cannot be written, in $XDG_CONFIG_HOME/quorbel-live; a classes.db already
// beside the settings file stays in use. Whatever becomes of the settings file, the
// registrations stay, and they can be read where nothing can be written (a read-only
// folder, a full disk).
//
// Key paths and value names compare without regard to the letter case of ASCII letters;
// "a\b" names key b under key a. Every change is one transaction: another process sees
// it whole or not at all. A child process made by fork must exec before it uses the
// registry.
//
// Functions return ERROR_SUCCESS or a system error code (qlwin/error.h); they do not
// set the last error.
//
// What follows holds for each of the two files. A file that cannot be read as a
// registry (not a database, a damaged one, a database of another kind, a folder) is kept
// beside itself as "<file>.damaged-YYYYMMDD-HHMMSS" (local time; "-2" and on when that
// name is taken), its journal files with it, and a new, empty file takes its place; a
// file kept busy by another process never counts as damaged. A file that cannot be
// written is left as it is and read when it can be. Either is told in one line on
// standard error, once in each process that finds it so. Only a regular file or a folder
// is ever set aside: anything else in the file's place (a FIFO, a device, a socket) is
// named and left untouched, and so is a file that cannot be opened (a folder that cannot
// be written, a full disk); that file is then not there to use.
#pragma once

#include <qlwin/error.h>
#include <qlwin/types.h>

#include <string>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The roots are always open; closing one does nothing.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Access rights; only the value and subkey rights are enforced.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
// The stand-in's own option of RegOpenKeyEx: the writes made through the key are one
// change, made when the key is closed. Another process sees, and a process killed before
// the close leaves, all of them or none. Until the close the file's write lock is held and
// the process's other writes join the change; once one of its writes has failed, the
// others are refused, none is kept, and the close names the failure on standard error
// and returns it.
constexpr DWORD REG_OPTION_GROUP_WRITES = 0x00010000;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key; never creates one. ERROR_FILE_NOT_FOUND when it is missing.
// A NULL or empty lpSubKey opens hKey itself again.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Opens a key, creating it and any missing keys above it; needs KEY_CREATE_SUB_KEY on
// hKey. lpdwDisposition (may be NULL) tells whether the key was made or already there.
LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                    void* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);

// Reads a value (NULL or "" names the key's default value); needs KEY_QUERY_VALUE.
// lpType and lpcbData receive the type and the size in bytes. With lpData NULL only
// those are reported; a buffer smaller than the value gives ERROR_MORE_DATA, the size
// needed, and an untouched buffer. Strings come back as stored: a REG_SZ written
// without its terminating NUL is read without one.
LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData);

// Writes a value of type REG_SZ, REG_BINARY or REG_DWORD (exactly 4 bytes); needs
// KEY_SET_VALUE. The bytes are stored as given.
LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);

// Deletes a key without subkeys, with its values; ERROR_ACCESS_DENIED when it has
// subkeys or hKey was opened for reading only.
LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);

// Needs KEY_SET_VALUE.
LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName);

// The error of a grouped change that could not be made, else ERROR_SUCCESS.
LONG RegCloseKey(HKEY hKey);

// The settings file and the class registrations file in use (see the top of this file),
// as absolute paths.
std::string GetRegistryFilePath();
std::string GetClassesFilePath();
