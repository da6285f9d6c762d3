// Skin file reading.
#include "skin/ini_reader.h"

#include <qlwin/path.h>
#include <qlwin/profile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// A value holds at most 2047 characters, a section's key list 16384 with its zeros.
constexpr DWORD kValueChars = 2048;
constexpr DWORD kKeyListChars = 16384;

// Adds in 64 bits so the sum cannot overflow, then pins it to the int range: ClampedSum(INT_MAX,
// 10) gives INT_MAX.
int ClampedSum(int a, int b) {
  return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + b, INT_MIN, INT_MAX));
}

}  // namespace

CIniReader::CIniReader(CString strPath) : m_strPath(std::move(strPath)) {}

CString CIniReader::GetString(CString strSection, CString strKey, CString strDefault) const {
  std::vector<char> buffer(kValueChars, '\0');
  GetPrivateProfileString(strSection, strKey, strDefault, buffer.data(), kValueChars, m_strPath);
  return CString(buffer.data());
}

BOOL CIniReader::GetKeyNames(CString strSection, CStringArray& arrNames) const {
  arrNames.RemoveAll();
  // One zero beyond the list, so that the walk below always ends inside the buffer.
  std::vector<char> buffer(kKeyListChars + 1, '\0');
  // A null key name asks for every key name, each ending in a zero, with one more zero after the
  // last; the size passed leaves the buffer's final zero untouched.
  GetPrivateProfileString(strSection, nullptr, "", buffer.data(), kKeyListChars, m_strPath);
  // Stops at the first empty string; "A\0BC\0\0" yields "A" and "BC".
  for (const char* name = buffer.data(); *name != '\0'; name += std::strlen(name) + 1) arrNames.Add(CString(name));
  return arrNames.GetSize() > 0 ? TRUE : FALSE;
}

CString NextToken(CString& strLine) {
  const int nComma = strLine.Find(',');
  if (nComma < 0) return strLine;
  CString strToken = strLine.Left(nComma);
  strLine = strLine.Mid(nComma + 1);
  strLine.TrimLeft();
  strLine.TrimRight();
  return strToken;
}

CRect ParseRect(CString& strLine) {
  // Separate statements fix the order in which tokens leave the line: "10,20,30,40" gives (10, 20,
  // 40, 60), and "5,6,7" repeats its last token as the height.
  const int x = ParseInt(NextToken(strLine));
  const int y = ParseInt(NextToken(strLine));
  const int cx = ParseInt(NextToken(strLine));
  const int cy = ParseInt(NextToken(strLine));
  return CRect(x, y, ClampedSum(x, cx), ClampedSum(y, cy));
}

int ParseInt(const CString& strToken) {
  const char* p = strToken;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  const bool bNegative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long nValue = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    nValue = nValue * 10 + (*p - '0');
    // Capping at 2147483648 stops overflow on long digit runs and still lets "-2147483648" reach
    // INT_MIN.
    if (nValue > 0x80000000LL) nValue = 0x80000000LL;
  }
  if (bNegative) nValue = -nValue;
  return static_cast<int>(std::clamp<long long>(nValue, INT_MIN, INT_MAX));
}

CString GetFolderOfPath(CString strPath) {
  LPSTR lpFilePart = nullptr;
  std::vector<char> buffer(MAX_PATH, '\0');
  DWORD nLength = GetFullPathName(strPath, static_cast<DWORD>(buffer.size()), buffer.data(), &lpFilePart);
  // The call returns the length without terminator when it fits, else the size it needs, or 0 on
  // failure, which yields a lone backslash.
  if (nLength >= buffer.size()) {
    // Longer than the usual limit: once more with the size the function asked for.
    buffer.assign(nLength + 1, '\0');
    // The assign may move the buffer, so the old file-part pointer must not survive.
    lpFilePart = nullptr;
    nLength = GetFullPathName(strPath, static_cast<DWORD>(buffer.size()), buffer.data(), &lpFilePart);
    if (nLength >= buffer.size()) nLength = 0;
  }
  CString strFolder(CString(buffer.data()).Left(static_cast<int>(nLength)));
  // The file part must lie within what was written; otherwise cut at the last separator.
  if (lpFilePart != nullptr && lpFilePart >= buffer.data() && lpFilePart <= buffer.data() + nLength) {
    // "C:\skins\a.ini" is cut at its file part to "C:\skins\".
    strFolder = strFolder.Left(static_cast<int>(lpFilePart - buffer.data()));
  } else {
    strFolder = strFolder.Left(std::max(strFolder.ReverseFind('/'), strFolder.ReverseFind('\\')) + 1);
  }
  // One trailing separator of either kind gives way to a backslash, so "C:\" stays "C:\".
  if (!strFolder.IsEmpty() && (strFolder.Right(1) == "\\" || strFolder.Right(1) == "/"))
    strFolder = strFolder.Left(strFolder.GetLength() - 1);
  return strFolder + "\\";
}
