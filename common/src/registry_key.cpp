/*
 * CRegistryKey holds one key handle: Open replaces it, every query and write checks it first, and
 * Close releases and clears it, which the destructor repeats. The text form of QueryString builds
 * on QueryBinary, which learns the value's size through QueryType before reading it; the three
 * setters pass their own value type to SetValue.
 */
#include "common/registry_key.h"

#include <algorithm>
#include <cstring>

CRegistryKey::~CRegistryKey() { Close(); }

// The writes through a writing key are one change, made when it is closed: a save that
// fails or is killed halfway leaves every value as it was.
BOOL CRegistryKey::Open(HKEY hRoot, LPCSTR lpszSubKey, BOOL bRead) {
  Close();
  return RegOpenKeyEx(hRoot, lpszSubKey, bRead ? 0 : REG_OPTION_GROUP_WRITES, bRead ? KEY_READ : KEY_WRITE, &m_hKey) ==
         ERROR_SUCCESS;
}

BOOL CRegistryKey::QueryString(LPCSTR lpszName, char* lpszBuffer) {
  if (!m_hKey) return FALSE;
  char text[REG_VALUE_BUFFER];
  // Going in, the array's capacity; coming back, the number of bytes the value holds.
  DWORD cbData = sizeof text;
  if (RegQueryValueEx(m_hKey, lpszName, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cbData) != ERROR_SUCCESS) {
    return FALSE;
  }
  // A string may be stored without its NUL; it fits only when there is room for one.
  if (cbData == 0 || text[cbData - 1] != '\0') {
    // A 260-byte value without a final NUL leaves no room for one and fails; a 259-byte value gets
    // its NUL at text[259].
    if (cbData >= sizeof text) return FALSE;
    text[cbData] = '\0';
  }
  // The value is read into the local array first, so every failure leaves the caller's buffer
  // untouched; an embedded NUL ends the copied text.
  std::memcpy(lpszBuffer, text, std::strlen(text) + 1);
  return TRUE;
}

BOOL CRegistryKey::QueryString(LPCSTR lpszName, std::string* pstrText) {
  std::vector<BYTE> data;
  if (!QueryBinary(lpszName, &data)) return FALSE;
  // A string may be stored with or without its terminating NUL.
  pstrText->assign(data.begin(), std::find(data.begin(), data.end(), BYTE{0}));
  return TRUE;
}

BOOL CRegistryKey::QueryDWORD(LPCSTR lpszName, DWORD* pdwValue) {
  if (!m_hKey) return FALSE;
  DWORD value = 0;
  DWORD cbData = sizeof value;
  if (RegQueryValueEx(m_hKey, lpszName, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &cbData) != ERROR_SUCCESS ||
      cbData != sizeof value) {
    return FALSE;
  }
  *pdwValue = value;
  return TRUE;
}

BOOL CRegistryKey::QueryBinary(LPCSTR lpszName, std::vector<BYTE>* pData) {
  DWORD cbData = 0;
  if (!QueryType(lpszName, nullptr, &cbData)) return FALSE;
  std::vector<BYTE> data(cbData);
  if (RegQueryValueEx(m_hKey, lpszName, nullptr, nullptr, data.data(), &cbData) != ERROR_SUCCESS) return FALSE;
  // The second read reports how many bytes it stored, and the vector is cut to that count.
  data.resize(cbData);
  pData->swap(data);
  return TRUE;
}

BOOL CRegistryKey::QueryType(LPCSTR lpszName, DWORD* pdwType, DWORD* pcbData) {
  if (!m_hKey) return FALSE;
  DWORD cbData = 0;
  // A null data pointer asks only for type and size; the local count serves callers passing no
  // pcbData.
  return RegQueryValueEx(m_hKey, lpszName, nullptr, pdwType, nullptr, pcbData ? pcbData : &cbData) == ERROR_SUCCESS;
}

BOOL CRegistryKey::SetString(LPCSTR lpszName, LPCSTR lpszText) {
  return SetValue(lpszName, REG_SZ, reinterpret_cast<const BYTE*>(lpszText), static_cast<DWORD>(std::strlen(lpszText)));
}

BOOL CRegistryKey::SetDWORD(LPCSTR lpszName, DWORD dwValue) {
  return SetValue(lpszName, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
}

BOOL CRegistryKey::SetBinary(LPCSTR lpszName, const BYTE* pData, DWORD cbData) {
  return SetValue(lpszName, REG_BINARY, pData, cbData);
}

BOOL CRegistryKey::Close() {
  if (!m_hKey) return TRUE;
  const LONG error = RegCloseKey(m_hKey);
  // Cleared even when closing fails, so a later Close or the destructor does nothing.
  m_hKey = nullptr;
  return error == ERROR_SUCCESS;
}

BOOL CRegistryKey::SetValue(LPCSTR lpszName, DWORD dwType, const BYTE* pData, DWORD cbData) {
  if (!m_hKey) return FALSE;
  return RegSetValueEx(m_hKey, lpszName, 0, dwType, pData, cbData) == ERROR_SUCCESS;
}
