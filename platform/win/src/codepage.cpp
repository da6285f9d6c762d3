/*
 * Converts text between UTF-8 and UTF-16 for the two code pages it accepts, CP_ACP and CP_UTF8,
 * both of which mean UTF-8 here, as GetACP reports. Each conversion first builds the whole result
 * in a string, one code point at a time through ReadUtf8 or AppendUtf8. Only then does HandOut
 * either report the result's length or copy it out. Malformed input becomes U+FFFD unless the
 * caller's error flag asks for failure instead.
 */
#include <qlwin/codepage.h>
#include <qlwin/error.h>

#include <string>

namespace {

// This is written in place of each malformed UTF-8 sequence or unpaired surrogate when the error
// flag is not given.
constexpr char32_t kReplacement = 0xFFFD;
constexpr DWORD kErrorInvalidFlags = 1004;          // ERROR_INVALID_FLAGS
constexpr DWORD kErrorNoUnicodeTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION

// CP_ACP counts as UTF-8 too, since GetACP below returns CP_UTF8.
bool IsKnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Reads one code point from UTF-8 at text[pos], moving pos past it. A malformed
// sequence yields U+FFFD for its longest valid prefix (at least one byte) and sets
// malformed.
char32_t ReadUtf8(const unsigned char* text, size_t length, size_t& pos, bool& malformed) {
  const unsigned char lead = text[pos++];
  malformed = false;
  if (lead < 0x80) return lead;
  int more;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
  // 0xC0 and 0xC1 are left out because every two-byte form they start is overlong; 0x80 to 0xBF,
  // and 0xF5 upward, can never lead and fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    malformed = true;
    return kReplacement;
  }
  // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC. On a bad
  // byte pos stays on it, so E2 82 41 gives one U+FFFD for E2 82, and the 0x41 is read next as
  // 'A'.
  for (int i = 0; i < more; ++i) {
    if (pos >= length || text[pos] < low || text[pos] > high) {
      malformed = true;
      return kReplacement;
    }
    cp = (cp << 6) | (text[pos++] & 0x3F);
    // Only the first continuation byte has a narrowed range; the rest take the full 0x80 to 0xBF.
    low = 0x80;
    high = 0xBF;
  }
  return cp;
}

// Callers pass only values up to 0x10FFFF, which fit the four-byte form.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Copies the converted units out, or reports the size needed, as both conversions do.
template <typename Unit>
int HandOut(const std::basic_string<Unit>& converted, Unit* out, int outLength) {
  if (converted.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(converted.size());
  // A zero length asks only for the size; nothing is written.
  if (outLength == 0) return needed;
  if (needed > outLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminating zero is added here; one is copied only when it was part of the input.
  converted.copy(out, converted.size());
  return needed;
}

}  // namespace

UINT GetACP() { return CP_UTF8; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength) {
  if (!IsKnownCodePage(codePage) || multiByte == nullptr || multiByteLength == 0 || multiByteLength < -1 ||
      wideLength < 0 || (wideLength > 0 && wide == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(kErrorInvalidFlags);
    return 0;
  }
  const auto* text = reinterpret_cast<const unsigned char*>(multiByte);
  // With -1 the terminating zero is counted and converted as U+0000, so the result includes it; an
  // explicit length converts exactly that many bytes, zeros included.
  const size_t length =
      multiByteLength == -1 ? std::char_traits<char>::length(multiByte) + 1 : static_cast<size_t>(multiByteLength);
  std::u16string converted;
  // UTF-16 never needs more units than UTF-8 has bytes: a four-byte sequence gives two units, and
  // every other sequence or bad byte gives one.
  converted.reserve(length);
  for (size_t pos = 0; pos < length;) {
    bool malformed;
    const char32_t cp = ReadUtf8(text, length, pos, malformed);
    if (malformed && (flags & MB_ERR_INVALID_CHARS)) {
      SetLastError(kErrorNoUnicodeTranslation);
      return 0;
    }
    // Above U+FFFF a surrogate pair is written. For U+1F600, subtracting 0x10000 leaves 0xF600, so
    // the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      converted += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      converted += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      converted += static_cast<char16_t>(cp);
    }
  }
  return HandOut(converted, wide, wideLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte, int multiByteLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  // A default character can be neither asked for nor reported, since every UTF-16 unit has a UTF-8
  // form or becomes U+FFFD.
  if (!IsKnownCodePage(codePage) || wide == nullptr || wideLength == 0 || wideLength < -1 || multiByteLength < 0 ||
      (multiByteLength > 0 && multiByte == nullptr) || defaultChar != nullptr || usedDefaultChar != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
    SetLastError(kErrorInvalidFlags);
    return 0;
  }
  const size_t length =
      wideLength == -1 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<size_t>(wideLength);
  std::string converted;
  // Three bytes per unit is the most needed: a single unit takes at most three, and a pair of two
  // takes four.
  converted.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    char32_t cp = wide[i];
    // A high surrogate joins a following low one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, and the second unit is skipped.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (flags & WC_ERR_INVALID_CHARS) {
        SetLastError(kErrorNoUnicodeTranslation);
        return 0;
      }
      cp = kReplacement;
    }
    AppendUtf8(converted, cp);
  }
  return HandOut(converted, multiByte, multiByteLength);
}
