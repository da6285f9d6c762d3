// Reading skin files: the INI reader over the platform's private-profile functions,
// the token and rectangle parsing of a control line, and the folder of a file path.
#pragma once

#include <qlafx/crect.h>
#include <qlafx/cstring.h>

class CIniReader {
 public:
  explicit CIniReader(CString strPath);

  // The value, or the default when the key is absent; at most 2047 characters.
  CString GetString(CString strSection, CString strKey, CString strDefault) const;
  // Empties the array and appends the section's key names in file order; TRUE when at
  // least one was found.
  BOOL GetKeyNames(CString strSection, CStringArray& arrNames) const;

  CString m_strPath;
};

// The next comma-separated token of the line. The line keeps what follows that comma,
// trimmed at both ends; without a comma the whole line is the token and stays as it is.
CString NextToken(CString& strLine);
// Decimal text to integer: leading blanks and a sign, then digits up to the first other
// character; no digit gives 0. Values beyond the int range stop at its ends.
int ParseInt(const CString& strToken);
// Four tokens X, Y, Width, Height as the rectangle from (X, Y) to (X + Width, Y + Height).
CRect ParseRect(CString& strLine);
// The absolute folder of a file path, ending in one backslash.
CString GetFolderOfPath(CString strPath);
