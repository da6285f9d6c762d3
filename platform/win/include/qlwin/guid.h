// GUIDs in their text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as the registry
// names classes. Narrow characters, unlike the wide-character originals.
#pragma once

#include <qlwin/types.h>

// Characters of the text form, without the terminating NUL.
constexpr int GUID_STRING_LENGTH = 38;

// Writes the text form with upper-case digits; returns the characters written, NUL
// included (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPSTR lpsz, int cchMax);

// Reads exactly the text form, digits in either case; CO_E_CLASSSTRING for anything
// else, leaving *pclsid unchanged.
HRESULT CLSIDFromString(LPCSTR lpsz, LPCLSID pclsid);
