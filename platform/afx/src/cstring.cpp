/*
 * Implements CString and CStringArray operations over a std::string in m_str and a list of strings
 * in m_items. The substring, insert and delete methods clamp negative or too-large positions and
 * counts into range instead of failing. Null character-set or text arguments count as empty, and
 * searches return -1 when nothing is found. GetBuffer and GetBufferSetLength hand out the string's
 * own storage, and ReleaseBuffer sets the length after the caller has written into it.
 * CStringArray's InsertAt and RemoveAt throw std::out_of_range on bad positions.
 */
#include "qlafx/cstring.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace {

const char kWhiteSpace[] = " \t\r\n\v\f";

// Negative counts become 0.
int ClampCount(int count) { return count < 0 ? 0 : count; }

}  // namespace

int CString::Compare(const char* text) const { return std::strcmp(m_str.c_str(), text ? text : ""); }

// Lowers each byte read as unsigned, so bytes above 127 are valid input to tolower, and stops at
// the first difference or the shared end. "abc" against "ABD" returns 'c' - 'd' = -1.
int CString::CompareNoCase(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    const int ca = std::tolower(*a);
    const int cb = std::tolower(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

CString CString::Left(int count) const {
  return CString(m_str.substr(0, static_cast<size_t>(std::min(ClampCount(count), GetLength()))));
}

CString CString::Right(int count) const {
  // For "hello", Right(3) gives n=3 and substr(2), which is "llo"; a count beyond the length gives
  // the whole string.
  const int n = std::min(ClampCount(count), GetLength());
  return CString(m_str.substr(static_cast<size_t>(GetLength() - n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // For "hello", Mid(3, 10) clamps the count to 2 and gives "lo"; Mid(-2, 2) starts at 0 and gives
  // "he".
  first = std::min(ClampCount(first), GetLength());
  count = std::min(ClampCount(count), GetLength() - first);
  return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char* charSet) const {
  // The longest prefix made only of characters in the set. A null or empty set gives an empty
  // result.
  const size_t end = m_str.find_first_not_of(charSet ? charSet : "");
  return CString(m_str.substr(0, end));
}

CString CString::SpanExcluding(const char* charSet) const {
  // The prefix before the first character in the set. A null or empty set gives the whole string.
  const size_t end = m_str.find_first_of(charSet ? charSet : "");
  return CString(m_str.substr(0, end));
}

int CString::Find(char ch, int start) const {
  // A start equal to the length fails here, while the text overload below accepts it, so Find("",
  // length) returns the length.
  if (start < 0 || start >= GetLength()) return -1;
  const size_t pos = m_str.find(ch, static_cast<size_t>(start));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  const size_t pos = m_str.find(sub, static_cast<size_t>(start));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
  const size_t pos = m_str.rfind(ch);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char* charSet) const {
  const size_t pos = m_str.find_first_of(charSet ? charSet : "");
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

void CString::MakeUpper() {
  for (char& c : m_str) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() {
  for (char& c : m_str) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void CString::MakeReverse() { std::reverse(m_str.begin(), m_str.end()); }

void CString::TrimLeft() { TrimLeft(kWhiteSpace); }
void CString::TrimRight() { TrimRight(kWhiteSpace); }

void CString::TrimLeft(const char* chars) {
  const size_t first = m_str.find_first_not_of(chars ? chars : "");
  // If every character is in the set, the whole string is erased.
  m_str.erase(0, first == std::string::npos ? m_str.size() : first);
}

void CString::TrimRight(const char* chars) {
  const size_t last = m_str.find_last_not_of(chars ? chars : "");
  // If every character is in the set, the erase starts at 0 and empties the string.
  m_str.erase(last == std::string::npos ? 0 : last + 1);
}

void CString::TrimLeft(char ch) {
  const char set[2] = {ch, 0};
  TrimLeft(set);
}

void CString::TrimRight(char ch) {
  const char set[2] = {ch, 0};
  TrimRight(set);
}

int CString::Replace(char oldCh, char newCh) {
  int count = 0;
  for (char& c : m_str) {
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  }
  return count;
}

int CString::Replace(const char* oldText, const char* newText) {
  // An empty or null search text replaces nothing and returns 0.
  if (!oldText || !*oldText) return 0;
  const std::string from(oldText);
  const std::string to(newText ? newText : "");
  std::string out;
  int count = 0;
  size_t pos = 0;
  // Scanning resumes after each match, so matches never overlap: replacing "aa" with "b" in "aaa"
  // gives "ba" and a count of 1.
  for (size_t hit; (hit = m_str.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(m_str, pos, hit - pos);
    out += to;
    ++count;
  }
  out.append(m_str, pos, std::string::npos);
  m_str.swap(out);
  return count;
}

int CString::Remove(char ch) {
  const size_t before = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
  // Returns how many characters were removed.
  return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, char ch) {
  const char text[2] = {ch, 0};
  return Insert(index, text);
}

int CString::Insert(int index, const char* text) {
  // The index is clamped into range; the new length is returned.
  index = std::min(ClampCount(index), GetLength());
  m_str.insert(static_cast<size_t>(index), text ? text : "");
  return GetLength();
}

int CString::Delete(int index, int count) {
  index = ClampCount(index);
  // std::string cuts a count that runs past the end; a negative count, or an index at or past the
  // end, changes nothing.
  if (index < GetLength() && count > 0) m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
  va_list measure;
  // The measuring pass consumes its argument list, so it works on a copy and the original is kept
  // for the real pass.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A formatting error empties the string.
  if (length < 0) {
    m_str.clear();
    return;
  }
  // One extra byte leaves room for the terminator vsnprintf writes; it is trimmed off afterwards.
  std::string out(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(length));
  m_str.swap(out);
}

char* CString::GetBuffer(int minLength) {
  // Only grows, padding with nulls; the pointer refers to m_str's storage and is valid only until
  // the string next changes.
  if (minLength > GetLength()) m_str.resize(static_cast<size_t>(minLength));
  return m_str.data();
}

char* CString::GetBufferSetLength(int length) {
  m_str.resize(static_cast<size_t>(ClampCount(length)));
  return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // A negative length means the text up to the first null.
    m_str.resize(std::strlen(m_str.c_str()));
  } else {
    // A given length can cut the string but never grows it.
    m_str.resize(std::min(static_cast<size_t>(newLength), m_str.size()));
  }
}

void CStringArray::InsertAt(int index, const CString& value) {
  if (index < 0) throw std::out_of_range("CStringArray::InsertAt");
  // An index past the end first grows the array through SetSize, then the value is inserted there.
  if (index > GetSize()) SetSize(index);
  m_items.insert(m_items.begin() + index, value);
}

void CStringArray::RemoveAt(int index, int count) {
  // The whole range must lie within the array, or nothing is removed and std::out_of_range is
  // thrown.
  if (index < 0 || count < 0 || index + count > GetSize()) throw std::out_of_range("CStringArray::RemoveAt");
  m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
}
