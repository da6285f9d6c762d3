#include "mail_address.h"

#include <qlwin/codepage.h>

#include <algorithm>
#include <vector>

CMailAddress::CMailAddress(const CString& text) {
  CString trimmed = text;
  trimmed.TrimLeft();
  trimmed.TrimRight();
  const int open = trimmed.Find('<');
  const int close = trimmed.Find('>');
  if (open != -1 && close != -1 && close >= open + 2) {
    m_strEmailAddress = trimmed.Mid(open + 1, close - open - 1);
    m_strFriendlyName = trimmed.Left(open);
    m_strFriendlyName.TrimLeft();
    m_strFriendlyName.TrimRight();
  } else {
    m_strEmailAddress = trimmed;
  }
}

CMailAddress::CMailAddress(const CString& name, const CString& address)
    : m_strFriendlyName(name), m_strEmailAddress(address) {}

CString CMailAddress::GetDisplayForm(BOOL bEncode, const CString& charset) const {
  if (m_strFriendlyName.IsEmpty()) return m_strEmailAddress;
  CString name = bEncode ? CString(EncodeHeaderText(m_strFriendlyName, charset)) : m_strFriendlyName;
  CString display;
  display.Format("%s <%s>", static_cast<LPCSTR>(name), static_cast<LPCSTR>(m_strEmailAddress));
  return display;
}

char HexDigit(int value) { return "0123456789ABCDEF"[value & 0x0F]; }

BOOL HoldsLineBreak(const CString& text) { return text.str().find_first_of("\r\n") != std::string::npos; }

std::string QEncodeWord(const char* text, const char* charset) {
  const std::string plain(text);
  bool needsEncoding = false;
  for (unsigned char c : plain) needsEncoding = needsEncoding || c > 0x7F;
  if (!needsEncoding) return plain;

  std::string word = "=?";
  word += charset;
  word += "?q?";
  for (unsigned char c : plain) {
    if (c == ' ') {
      word += '_';
    } else if (c > 0x7F || c == '=' || c == '?' || c == '_') {
      word += '=';
      word += HexDigit(c >> 4);
      word += HexDigit(c & 0x0F);
    } else {
      word += static_cast<char>(c);
    }
  }
  word += "?=";
  return word;
}

std::string EncodeHeaderText(const CString& text, const CString& charset) {
  const bool bUtf8 = charset.CompareNoCase("UTF-8") == 0;
  std::string bytes;
  if (bUtf8) {
    AnsiToUtf8(text, bytes);
  } else {
    bytes = text.str();
  }
  constexpr size_t kChunk = 70;
  auto isContinuation = [&](size_t at) { return bUtf8 && at < bytes.size() && (bytes[at] & 0xC0) == 0x80; };
  std::string result;
  size_t pos = 0;
  do {
    // Each word must decode by itself: a UTF-8 character is never cut between two.
    size_t length = std::min(kChunk, bytes.size() - pos);
    while (length > 1 && isContinuation(pos + length)) --length;
    result += QEncodeWord(bytes.substr(pos, length).c_str(), charset);
    pos += length;
  } while (pos < bytes.size());
  return result;
}

void AnsiToUtf8(const CString& text, std::string& out) {
  out.clear();
  if (text.IsEmpty()) return;
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, text, text.GetLength(), nullptr, 0);
  if (wideLength <= 0) return;
  std::vector<WCHAR> wide(static_cast<size_t>(wideLength));
  MultiByteToWideChar(CP_ACP, 0, text, text.GetLength(), wide.data(), wideLength);

  const int size = WideToUtf8(wide.data(), wideLength, nullptr, 0);
  std::vector<char> utf8(static_cast<size_t>(size) + 1);
  const int written = WideToUtf8(wide.data(), wideLength, utf8.data(), size);
  out.assign(utf8.data(), static_cast<size_t>(written));
}

int WideToUtf8(const WCHAR* src, int len, char* dst, int dstSize) {
  const bool measureOnly = dstSize == 0;
  int written = 0;
  auto put = [&](std::initializer_list<unsigned> bytes) {
    if (measureOnly) {
      written += static_cast<int>(bytes.size());
      return true;
    }
    if (written + static_cast<int>(bytes.size()) > dstSize) return false;
    for (unsigned b : bytes) dst[written++] = static_cast<char>(b);
    return true;
  };

  for (int i = 0; i < len; ++i) {
    const unsigned u = src[i];
    bool fits;
    if (u < 0x80) {
      fits = put({u});
    } else if (u < 0x800) {
      fits = put({0xC0 | (u >> 6), 0x80 | (u & 0x3F)});
    } else if (!measureOnly && u >= 0xD800 && u <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 &&
               src[i + 1] <= 0xDFFF) {
      const unsigned cp = 0x10000 + ((u - 0xD800) << 10) + (src[i + 1] - 0xDC00u);
      fits = put({0xF0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3F), 0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)});
      ++i;
    } else {
      fits = put({0xE0 | (u >> 12), 0x80 | ((u >> 6) & 0x3F), 0x80 | (u & 0x3F)});
    }
    if (!fits) return 0;
  }
  return written;
}
