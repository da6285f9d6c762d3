/*
 * Writes and removes the registry entries of an in-process server under HKEY_CLASSES_ROOT. These
 * are a CLSID\{guid} key whose default value is the class name, and its InprocServer32 subkey
 * holding the library path and a ThreadingModel value. CRegistrationKey creates or opens a key for
 * writing and closes it when it goes out of scope. Registration removes the class again after any
 * failed write, and removal treats keys already gone as removed.
 */
#include "qlcom/server_registration.h"

#include "qlwin/guid.h"

std::string GuidString(REFGUID rguid) {
  char text[GUID_STRING_LENGTH + 1];
  StringFromGUID2(rguid, text, sizeof text);
  return text;
}

std::string ClassKeyPath(REFCLSID rclsid) { return "CLSID\\" + GuidString(rclsid); }

CRegistrationKey::CRegistrationKey(HKEY hRoot, const std::string& path) {
  if (RegCreateKeyEx(hRoot, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &m_hKey, nullptr) !=
      ERROR_SUCCESS) {
    // A null key makes every later Set call return FALSE, so a failed create shows up at the first
    // write.
    m_hKey = nullptr;
  }
}

CRegistrationKey::~CRegistrationKey() {
  if (m_hKey) RegCloseKey(m_hKey);
}

BOOL CRegistrationKey::SetString(LPCSTR pszName, const std::string& value) {
  // The byte count includes the terminating NUL.
  return m_hKey && RegSetValueEx(m_hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

BOOL CRegistrationKey::SetDword(LPCSTR pszName, DWORD value) {
  return m_hKey && RegSetValueEx(m_hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
                       ERROR_SUCCESS;
}

LONG DeleteRegistrationKey(HKEY hRoot, const std::string& path) {
  const LONG error = RegDeleteKey(hRoot, path.c_str());
  // A key already gone counts as removed, so unregistering twice still succeeds.
  return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

HRESULT RegisterInprocServer(REFCLSID rclsid, LPCSTR pszName, LPCSTR pszPath, LPCSTR pszThreadingModel) {
  const std::string classKey = ClassKeyPath(rclsid);
  bool written = false;
  {
    // The block closes both keys before a failed registration deletes them.
    CRegistrationKey cls(HKEY_CLASSES_ROOT, classKey);
    CRegistrationKey server(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32");
    // The && chain stops at the first failed write, leaving the values after it unwritten.
    written = cls.SetString(nullptr, pszName) && server.SetString(nullptr, pszPath) &&
              server.SetString("ThreadingModel", pszThreadingModel);
  }
  if (written) return S_OK;
  UnregisterInprocServer(rclsid);
  return SELFREG_E_CLASS;
}

HRESULT UnregisterInprocServer(REFCLSID rclsid) {
  const std::string classKey = ClassKeyPath(rclsid);
  // The subkey goes first because RegDeleteKey does not delete a key that still has subkeys. If
  // that deletion fails, the class key is left in place.
  if (DeleteRegistrationKey(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32") != ERROR_SUCCESS ||
      DeleteRegistrationKey(HKEY_CLASSES_ROOT, classKey) != ERROR_SUCCESS) {
    return SELFREG_E_CLASS;
  }
  return S_OK;
}
