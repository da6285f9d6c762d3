#include "mail_address.h"

#include <qlwin/codepage.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kNone = std::string::npos;

// Where the quoted string opened at "open" ends (its closing quote), or kNone when it
// never ends: a lone quote is an ordinary character.
size_t QuotedEnd(const std::string& text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return kNone;
}

// Where the comment opened at "open" ends (its closing parenthesis, nested comments
// counted), or kNone when it never ends.
size_t CommentEnd(const std::string& text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      return i;
    }
  }
  return kNone;
}

// Where the element opened at "at" ends when it is a whole quoted string, comment or
// bracketed address, else kNone: separators inside one do not count.
size_t ElementEnd(const std::string& text, size_t at) {
  switch (text[at]) {
    case '"': return QuotedEnd(text, at);
    case '(': return CommentEnd(text, at);
    case '<': return text.find('>', at + 1);
    default: return kNone;
  }
}

// The text of a quoted string or comment between its delimiters, its backslash
// escapes resolved.
std::string Unescaped(const std::string& text, size_t open, size_t close) {
  std::string plain;
  for (size_t i = open + 1; i < close; ++i) {
    if (text[i] == '\\' && i + 1 < close) ++i;
    plain += text[i];
  }
  return plain;
}

std::string Trimmed(const std::string& text) {
  CString trimmed(text);
  trimmed.TrimLeft();
  trimmed.TrimRight();
  return trimmed.str();
}

bool HoldsHighByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

// Whether a display name must be quoted to stand as written before an address: it
// holds a character that is not allowed in a plain word (a comma, '@', '.', a quote...).
bool NeedsQuotes(const std::string& name) {
  constexpr char kWordSpecials[] = "()<>[]:;@\\,.\"";
  return std::any_of(name.begin(), name.end(), [&](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F || std::strchr(kWordSpecials, c) != nullptr;
  });
}

std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// One encoded word for a display name: in a name only letters, digits and "!*+-/"
// may stand as they are, so that no reader takes a comma or a quote in it for
// the end of the name or the address.
std::string PhraseWord(const std::string& bytes, const CString& charset) {
  std::string word = "=?" + charset.str() + "?q?";
  for (unsigned char c : bytes) {
    if (c == ' ') {
      word += '_';
    } else if (std::isalnum(c) || std::strchr("!*+-/", c) != nullptr) {
      word += static_cast<char>(c);
    } else {
      word += '=';
      word += HexDigit(c >> 4);
      word += HexDigit(c & 0x0F);
    }
  }
  return word + "?=";
}

// The bytes of a header text in the charset, cut into chunks of at most 70 bytes,
// a UTF-8 character never cut between two.
std::vector<std::string> HeaderChunks(const CString& text, const CString& charset) {
  const bool bUtf8 = charset.CompareNoCase("UTF-8") == 0;
  std::string bytes;
  if (bUtf8) {
    AnsiToUtf8(text, bytes);
  } else {
    bytes = text.str();
  }
  constexpr size_t kChunk = 70;
  auto isContinuation = [&](size_t at) { return bUtf8 && at < bytes.size() && (bytes[at] & 0xC0) == 0x80; };
  std::vector<std::string> chunks;
  size_t pos = 0;
  do {
    size_t length = std::min(kChunk, bytes.size() - pos);
    while (length > 1 && isContinuation(pos + length)) --length;
    chunks.push_back(bytes.substr(pos, length));
    pos += length;
  } while (pos < bytes.size());
  return chunks;
}

}  // namespace

CMailAddress::CMailAddress(const CString& text) {
  const std::string whole = Trimmed(text.str());
  // The name as a mail program reads it: quoted strings without their quotes, comments
  // kept apart; the address between the first '<' and '>' outside them.
  std::string phrase;
  std::string bare;
  std::string comment;
  for (size_t i = 0; i < whole.size(); ++i) {
    const size_t end = ElementEnd(whole, i);
    if (end == kNone) {
      phrase += whole[i];
      bare += whole[i];
    } else if (whole[i] == '<') {
      if (end >= i + 2) {
        m_strEmailAddress = whole.substr(i + 1, end - i - 1);
        m_strFriendlyName = Trimmed(phrase);
        return;
      }
      break;
    } else if (whole[i] == '(') {
      comment = Trimmed(Unescaped(whole, i, end));
      i = end;
    } else {
      phrase += Unescaped(whole, i, end);
      bare.append(whole, i, end - i + 1);
      i = end;
    }
  }
  // No address in brackets: the text is the address, and a comment beside it the name.
  const std::string address = Trimmed(bare);
  if (comment.empty() || address.empty() || address.find_first_of(" \t<>") != kNone) {
    m_strEmailAddress = whole;
  } else {
    m_strEmailAddress = address;
    m_strFriendlyName = comment;
  }
}

CMailAddress::CMailAddress(const CString& name, const CString& address)
    : m_strFriendlyName(name), m_strEmailAddress(address) {}

CString CMailAddress::GetDisplayForm(BOOL bEncode, const CString& charset) const {
  if (m_strFriendlyName.IsEmpty()) return m_strEmailAddress;
  const std::string& name = m_strFriendlyName.str();
  std::string shown;
  if (bEncode && HoldsHighByte(name)) {
    shown = EncodeDisplayName(m_strFriendlyName, charset);
  } else {
    shown = NeedsQuotes(name) ? Quoted(name) : name;
  }
  return CString(shown + " <" + m_strEmailAddress.str() + ">");
}

std::vector<CString> SplitAddressList(const CString& list) {
  const std::string& text = list.str();
  std::vector<CString> pieces;
  std::string piece;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',' || text[i] == ';') {
      pieces.emplace_back(Trimmed(piece));
      piece.clear();
      continue;
    }
    const size_t end = ElementEnd(text, i);
    if (end == kNone) {
      piece += text[i];
    } else {
      piece.append(text, i, end - i + 1);
      i = end;
    }
  }
  return pieces;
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
  std::string result;
  for (const std::string& chunk : HeaderChunks(text, charset)) result += QEncodeWord(chunk.c_str(), charset);
  return result;
}

std::string EncodeDisplayName(const CString& name, const CString& charset) {
  std::string result;
  for (const std::string& chunk : HeaderChunks(name, charset)) {
    // Words side by side in a name need white space between them; a reader drops it.
    if (!result.empty()) result += ' ';
    result += PhraseWord(chunk, charset);
  }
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
