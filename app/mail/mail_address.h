// Mail addresses and the text encodings of header lines: RFC 2047 encoded words in
// the Q encoding, and UTF-8 from the process code page.
#pragma once

#include <qlafx/cstring.h>
#include <qlwin/types.h>

#include <string>
#include <vector>

// A display name with an e-mail address.
class CMailAddress {
 public:
  CMailAddress() = default;
  CMailAddress(const CMailAddress&) = default;
  // A bare address, a display name followed by the address in angle brackets (the
  // name plain or in quotes, which keep commas and brackets in it), or an address
  // followed by a comment in parentheses, which names it.
  explicit CMailAddress(const CString& text);
  // Both fields as given, unchecked.
  CMailAddress(const CString& name, const CString& address);
  CMailAddress& operator=(const CMailAddress&) = default;
  ~CMailAddress() = default;

  // The address alone when there is no name, else "name <address>": with bEncode TRUE
  // a name with a byte above 0x7F in encoded words (EncodeDisplayName), otherwise the
  // name in quotes when it holds a character a plain name may not (a comma, '@', '.').
  CString GetDisplayForm(BOOL bEncode, const CString& charset) const;

  CString m_strFriendlyName;
  CString m_strEmailAddress;
};

// TRUE when the text holds a carriage return or a line feed: on a command or header
// line it would end the line and start one of its own.
BOOL HoldsLineBreak(const CString& text);

// The header form of a text: UTF-8 first when charset is "UTF-8", then encoded
// words for each 70-byte chunk that needs one.
std::string EncodeHeaderText(const CString& text, const CString& charset);
// A display name of a header line in encoded words of 70-byte chunks, every byte but
// letters, digits and "!*+-/" escaped, the words separated by a space.
std::string EncodeDisplayName(const CString& name, const CString& charset);
// Cuts an address list at every "," and ";" outside quoted strings, comments and
// angle brackets into trimmed pieces, empty ones included.
std::vector<CString> SplitAddressList(const CString& list);
// The text unchanged when it is plain ASCII, else one "=?charset?q?...?=" word.
std::string QEncodeWord(const char* text, const char* charset);
// The UTF-8 form of a text in the process code page.
void AnsiToUtf8(const CString& text, std::string& out);
// UTF-16 to UTF-8. With dstSize 0: the number of bytes needed (three for each
// surrogate unit, enough for every pair). Otherwise the number written, or 0 when
// a sequence did not fit whole.
int WideToUtf8(const WCHAR* src, int len, char* dst, int dstSize);
// "0" to "9", then "A" to "F".
char HexDigit(int value);
