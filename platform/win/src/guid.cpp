/*
 * Writes a GUID as braced, dashed uppercase hex and parses that form back. The parser checks each
 * character position, collects the 32 hex digits in text order, then folds them into the fields
 * with the most significant digit first.
 */
#include "qlwin/guid.h"

#include <cstdio>

namespace {

// Positions of the dashes in the text form; every other character between the braces
// is a hex digit.
bool IsDashPosition(int i) { return i == 9 || i == 14 || i == 19 || i == 24; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int StringFromGUID2(REFGUID rguid, LPSTR lpsz, int cchMax) {
  // Refuses a buffer with no room for the whole text and its terminator, so snprintf never
  // truncates; the returned count includes the terminator.
  if (!lpsz || cchMax < GUID_STRING_LENGTH + 1) return 0;
  std::snprintf(lpsz, static_cast<size_t>(cchMax), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1,
                rguid.Data2, rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2], rguid.Data4[3],
                rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  return GUID_STRING_LENGTH + 1;
}

HRESULT CLSIDFromString(LPCSTR lpsz, LPCLSID pclsid) {
  if (!lpsz || !pclsid) return E_INVALIDARG;
  // The 32 digits in text order, which is also the order of the GUID's fields.
  BYTE digits[32];
  int count = 0;
  for (int i = 0; i < GUID_STRING_LENGTH; ++i) {
    const char c = lpsz[i];
    // A string shorter than the full form stops here, before anything past its terminator is read.
    if (c == '\0') return CO_E_CLASSSTRING;
    if (i == 0) {
      if (c != '{') return CO_E_CLASSSTRING;
    } else if (i == GUID_STRING_LENGTH - 1) {
      if (c != '}') return CO_E_CLASSSTRING;
    } else if (IsDashPosition(i)) {
      if (c != '-') return CO_E_CLASSSTRING;
    } else {
      const int value = HexValue(c);
      if (value < 0) return CO_E_CLASSSTRING;
      digits[count++] = static_cast<BYTE>(value);
    }
  }
  // The text must end right after the closing brace; a longer string is refused.
  if (lpsz[GUID_STRING_LENGTH] != '\0') return CO_E_CLASSSTRING;

  auto field = [&digits](int first, int length) {
    DWORD value = 0;
    // Each digit shifts in four bits: the digits 1 then A give 0x1A.
    for (int i = first; i < first + length; ++i) value = (value << 4) | digits[i];
    return value;
  };
  GUID guid;
  guid.Data1 = field(0, 8);
  guid.Data2 = static_cast<WORD>(field(8, 4));
  guid.Data3 = static_cast<WORD>(field(12, 4));
  // Data4 takes the last 16 digits in pairs, the first byte from digits 16 and 17.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<BYTE>(field(16 + 2 * i, 2));
  *pclsid = guid;
  return S_OK;
}
