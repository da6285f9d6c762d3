// CRegistryKey: one open registry key and typed access to its values. It opens
// existing keys only and never creates one.
#pragma once

#include <qlwin/registry.h>

#include <string>
#include <vector>

// The fixed buffer of the buffer form of QueryString, terminating NUL included.
constexpr int REG_VALUE_BUFFER = 260;

class CRegistryKey {
 public:
  CRegistryKey() = default;
  // Closes a key its owner left open.
  virtual ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens an existing key with KEY_READ when bRead is TRUE, else KEY_WRITE, closing any
  // key held before. The values set through a writing key are stored together when it
  // is closed, all or none.
  BOOL Open(HKEY hRoot, LPCSTR lpszSubKey, BOOL bRead);

  // Reads the named value, whatever its type, into a buffer of REG_VALUE_BUFFER bytes
  // as a NUL-terminated text. FALSE when no key is open, the value is absent or it does
  // not fit; the buffer is then unchanged.
  BOOL QueryString(LPCSTR lpszName, char* lpszBuffer);
  // Reads the named value, whatever its type and length, as a text: its bytes up to the
  // first NUL, if any. FALSE when no key is open or the value is absent; *pstrText is
  // then unchanged.
  BOOL QueryString(LPCSTR lpszName, std::string* pstrText);
  // Reads a value of exactly four bytes, whatever its type; FALSE otherwise.
  BOOL QueryDWORD(LPCSTR lpszName, DWORD* pdwValue);
  // Reads a value of any length and type as bytes.
  BOOL QueryBinary(LPCSTR lpszName, std::vector<BYTE>* pData);
  // The type and size in bytes of a value; FALSE when it is absent. pcbData may be NULL.
  BOOL QueryType(LPCSTR lpszName, DWORD* pdwType, DWORD* pcbData = nullptr);

  // Writes REG_SZ with the text's bytes, the terminating NUL not counted.
  BOOL SetString(LPCSTR lpszName, LPCSTR lpszText);
  BOOL SetDWORD(LPCSTR lpszName, DWORD dwValue);
  BOOL SetBinary(LPCSTR lpszName, const BYTE* pData, DWORD cbData);

  // Closes the held key, if any; FALSE when the values set through it could not be
  // stored (the failure is named on standard error).
  BOOL Close();

 protected:
  HKEY m_hKey = nullptr;

 private:
  BOOL SetValue(LPCSTR lpszName, DWORD dwType, const BYTE* pData, DWORD cbData);
};
