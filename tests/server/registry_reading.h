// Reading back what registration wrote into the test's registry.
#pragma once

#include <qlwin/registry.h>

#include <optional>
#include <string>
#include <vector>

// Opening the key for reading is the existence test; the handle is closed at once.
inline bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A REG_SZ value without its terminating NUL; nothing when the key or value is missing
// or of another type.
inline std::optional<std::string> ReadString(const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = REG_NONE;
  DWORD size = 0;
  std::optional<std::string> text;
  // The first query passes no buffer and only learns the type and the size in bytes, any
  // terminating NUL included; the value is read only when it is REG_SZ.
  if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<BYTE> data(size);
    if (RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      // All size bytes are taken, then one trailing NUL is dropped: "Both" stored with its NUL
      // reads 5 bytes and yields "Both".
      text.emplace(reinterpret_cast<const char*>(data.data()), size);
      if (!text->empty() && text->back() == '\0') text->pop_back();
    }
  }
  RegCloseKey(key);
  return text;
}

// Reads straight into a 4-byte DWORD; the result is empty when the key won't open, the query fails
// or the type isn't REG_DWORD.
inline std::optional<DWORD> ReadDword(const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  const bool read =
      RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD;
  RegCloseKey(key);
  return read ? std::optional<DWORD>(value) : std::nullopt;
}
