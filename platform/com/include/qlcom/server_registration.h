// Registration of in-process servers: the class keys that CoCreateInstance reads, and
// the small registry writing that registration code needs.
//
// A class is registered as HKEY_CLASSES_ROOT\CLSID\{clsid}, whose default value is the
// class name, with the subkey InprocServer32, whose default value is the full path of
// the server library and whose "ThreadingModel" value names the threads the class may
// be used on. Failures are SELFREG_E_CLASS.
#pragma once

#include <qlwin/registry.h>
#include <qlwin/types.h>

#include <string>

// The text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" that names keys and values.
std::string GuidString(REFGUID rguid);
// "CLSID\{clsid}", the class key's path under HKEY_CLASSES_ROOT.
std::string ClassKeyPath(REFCLSID rclsid);

// Writes the class key and its InprocServer32 subkey; existing values are replaced. A
// registration that fails part-way is removed again.
HRESULT RegisterInprocServer(REFCLSID rclsid, LPCSTR pszName, LPCSTR pszPath, LPCSTR pszThreadingModel);
// Removes the class key with its InprocServer32 subkey. A class that is not registered
// is no failure; a class key holding further subkeys (not written here) is.
HRESULT UnregisterInprocServer(REFCLSID rclsid);

// A key created (with any missing keys above it) for writing values, closed when the
// object goes.
class CRegistrationKey {
 public:
  CRegistrationKey(HKEY hRoot, const std::string& path);
  ~CRegistrationKey();
  CRegistrationKey(const CRegistrationKey&) = delete;
  CRegistrationKey& operator=(const CRegistrationKey&) = delete;

  BOOL IsOpen() const { return m_hKey != nullptr; }
  // A REG_SZ value, stored with its terminating NUL; NULL or "" names the default value.
  BOOL SetString(LPCSTR pszName, const std::string& value);
  BOOL SetDword(LPCSTR pszName, DWORD value);

 private:
  HKEY m_hKey = nullptr;
};

// Deletes a key that has no subkeys, with its values. ERROR_SUCCESS also when the key
// does not exist.
LONG DeleteRegistrationKey(HKEY hRoot, const std::string& path);
