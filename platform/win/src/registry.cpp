/*
 * Implements the registry calls by keeping each open key in a process-wide handle table as its
 * backslash path and access rights, then passing reads and writes to registry_store by path. The
 * two root handles are fixed numbers that Find answers without the table and that RegCloseKey
 * never removes. Each call finds its key by handle, checks access bits, joins any subkey with
 * JoinPath and then calls the store. A key opened with REG_OPTION_GROUP_WRITES passes its handle
 * number with each SetValue, and RegCloseKey ends that group through EndGroup.
 */
#include "qlwin/registry.h"

#include "registry_store.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct OpenKey {
  std::string path;
  REGSAM access;
  bool grouped = false;  // its writes are one change, made when it is closed
};

constexpr ULONG_PTR kClassesRoot = 0x80000000u;
constexpr ULONG_PTR kLocalMachine = 0x80000002u;

// Open keys by handle. Handles are numbers, not addresses: a stale or foreign handle
// is refused, never followed.
class HandleTable {
 public:
  static HandleTable& Instance() {
    static HandleTable table;
    return table;
  }

  HKEY Add(OpenKey key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Numbers grow by four from 0x1004 (then 0x1008, and so on), so a closed handle's number is
    // not handed out again to another key.
    m_next += 4;
    m_keys.emplace(m_next, std::move(key));
    return reinterpret_cast<HKEY>(m_next);
  }

  bool Find(HKEY hKey, OpenKey* key) {
    const auto handle = reinterpret_cast<ULONG_PTR>(hKey);
    // The roots resolve without the lock and always with KEY_ALL_ACCESS.
    if (handle == kClassesRoot || handle == kLocalMachine) {
      *key = {handle == kClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_LOCAL_MACHINE", KEY_ALL_ACCESS};
      return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_keys.find(handle);
    if (found == m_keys.end()) return false;
    *key = found->second;
    return true;
  }

  // Whether it was open; *key receives what it was.
  bool Remove(HKEY hKey, OpenKey* key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_keys.find(reinterpret_cast<ULONG_PTR>(hKey));
    if (found == m_keys.end()) return false;
    *key = std::move(found->second);
    m_keys.erase(found);
    return true;
  }

 private:
  std::mutex m_mutex;
  std::unordered_map<ULONG_PTR, OpenKey> m_keys;
  ULONG_PTR m_next = 0x1000;
};

// The full path of a subkey of a key. A subkey may end with one backslash but may not
// begin with one or hold an empty name between two.
LONG JoinPath(const std::string& base, LPCSTR subKey, std::string* path) {
  // For example, base "HKEY_LOCAL_MACHINE" with "Software\" gives "HKEY_LOCAL_MACHINE\Software",
  // while a null, empty or single "\" subkey gives the base itself.
  std::string sub = subKey ? subKey : "";
  if (!sub.empty() && sub.back() == '\\') sub.pop_back();
  if (sub.empty()) {
    *path = base;
    return ERROR_SUCCESS;
  }
  // "\a" and "a\\b" are refused.
  if (sub.front() == '\\' || sub.find("\\\\") != std::string::npos) return ERROR_BAD_PATHNAME;
  *path = base + "\\" + sub;
  return ERROR_SUCCESS;
}

std::string ValueName(LPCSTR name) { return name ? name : ""; }

// Either right is enough to delete a subkey.
bool CanWrite(const OpenKey& key) { return (key.access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0; }

}  // namespace

LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey parent;
  if (!HandleTable::Instance().Find(hKey, &parent)) return ERROR_INVALID_HANDLE;
  std::string path;
  LONG error = JoinPath(parent.path, lpSubKey, &path);
  // Opening never creates: a missing key returns the store's error and adds no handle.
  if (error == ERROR_SUCCESS) error = registry_store::FindKey(path);
  if (error != ERROR_SUCCESS) return error;
  *phkResult = HandleTable::Instance().Add({path, samDesired, (ulOptions & REG_OPTION_GROUP_WRITES) != 0});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, void*, PHKEY phkResult,
                    LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey parent;
  if (!HandleTable::Instance().Find(hKey, &parent)) return ERROR_INVALID_HANDLE;
  // The parent needs KEY_CREATE_SUB_KEY, but the new handle gets samDesired whatever the parent
  // allows.
  if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  std::string path;
  bool created = false;
  LONG error = JoinPath(parent.path, lpSubKey, &path);
  if (error == ERROR_SUCCESS) error = registry_store::CreateKey(path, &created);
  if (error != ERROR_SUCCESS) return error;
  *phkResult = HandleTable::Instance().Add({path, samDesired});
  // Reports whether the last key of the path was inserted, not whether any key above it was.
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  OpenKey key;
  if (!HandleTable::Instance().Find(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  const LONG error = registry_store::QueryValue(key.path, ValueName(lpValueName), &type, &data);
  if (error != ERROR_SUCCESS) return error;
  if (lpType) *lpType = type;
  // With room 4 and a 10-byte value, *lpcbData becomes 10; with lpData given the call returns
  // ERROR_MORE_DATA and copies nothing, and without lpData it returns success.
  if (!lpcbData) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(data.size());
  const DWORD room = *lpcbData;
  *lpcbData = size;
  if (!lpData) return ERROR_SUCCESS;
  if (room < size) return ERROR_MORE_DATA;
  if (size) std::memcpy(lpData, data.data(), size);
  return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (dwType != REG_SZ && dwType != REG_BINARY && dwType != REG_DWORD) return ERROR_INVALID_PARAMETER;
  // A REG_DWORD must be exactly four bytes, and null data is accepted only with a size of zero.
  if ((dwType == REG_DWORD && cbData != sizeof(DWORD)) || (!lpData && cbData)) return ERROR_INVALID_PARAMETER;
  OpenKey key;
  if (!HandleTable::Instance().Find(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // The handle number names the group; 0 means the write commits on its own.
  return registry_store::SetValue(key.path, ValueName(lpValueName), dwType, lpData, cbData,
                                  key.grouped ? reinterpret_cast<ULONG_PTR>(hKey) : 0);
}

LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) {
  // An empty subkey names the key of hKey itself; the store refuses to delete a root.
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  OpenKey parent;
  if (!HandleTable::Instance().Find(hKey, &parent)) return ERROR_INVALID_HANDLE;
  if (!CanWrite(parent)) return ERROR_ACCESS_DENIED;
  std::string path;
  const LONG error = JoinPath(parent.path, lpSubKey, &path);
  if (error != ERROR_SUCCESS) return error;
  return registry_store::DeleteKey(path);
}

LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName) {
  OpenKey key;
  if (!HandleTable::Instance().Find(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return registry_store::DeleteValue(key.path, ValueName(lpValueName));
}

LONG RegCloseKey(HKEY hKey) {
  const auto handle = reinterpret_cast<ULONG_PTR>(hKey);
  // Closing a root always succeeds and changes nothing.
  if (handle == kClassesRoot || handle == kLocalMachine) return ERROR_SUCCESS;
  OpenKey key;
  if (!HandleTable::Instance().Remove(hKey, &key)) return ERROR_INVALID_HANDLE;
  // The group's commit error, if any, is returned from the close.
  return key.grouped ? registry_store::EndGroup(key.path, handle) : ERROR_SUCCESS;
}
