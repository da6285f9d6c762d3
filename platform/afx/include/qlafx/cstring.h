// CString and CStringArray: the class library's byte strings (ANSI code page, not
// UTF-16) with the value semantics and member operations the system's code calls.
#pragma once

#include <qlwin/types.h>

#include <cstdarg>
#include <string>
#include <vector>

// Bytes live in a std::string, so a string built with a length may hold NUL bytes; C callers that
// take the LPCTSTR conversion see only the bytes before the first NUL.
class CString {
 public:
  CString() = default;
  // A null pointer gives an empty string rather than reaching std::string's constructor with
  // nullptr.
  CString(const char* text) : m_str(text ? text : "") {}  // NOLINT: implicit like the original
  // When text is not null, exactly length bytes are copied, NULs included; a null text gives an
  // empty string whatever the length.
  CString(const char* text, int length)
      : m_str(text ? std::string(text, static_cast<size_t>(length)) : std::string()) {}
  // A repeat of zero or less gives an empty string; CString('-', 3) is "---".
  CString(char ch, int repeat = 1) : m_str(static_cast<size_t>(repeat > 0 ? repeat : 0), ch) {}
  CString(const std::string& text) : m_str(text) {}  // NOLINT

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  // The pointer comes from c_str, so it is valid only until the string next changes or is
  // destroyed.
  operator LPCTSTR() const { return m_str.c_str(); }  // NOLINT: the class library's conversion
  const std::string& str() const { return m_str; }

  // at() throws std::out_of_range outside 0..GetLength()-1; a negative index turns into a huge
  // size_t and throws as well.
  char GetAt(int index) const { return m_str.at(static_cast<size_t>(index)); }
  char operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char ch) { m_str.at(static_cast<size_t>(index)) = ch; }

  CString& operator=(const char* text) {
    m_str = text ? text : "";
    return *this;
  }
  CString& operator=(char ch) {
    m_str.assign(1, ch);
    return *this;
  }
  CString& operator+=(const CString& other) {
    m_str += other.m_str;
    return *this;
  }
  CString& operator+=(const char* text) {
    if (text) m_str += text;
    return *this;
  }
  CString& operator+=(char ch) {
    m_str += ch;
    return *this;
  }

  // Each operator returns a new string; a null char pointer on either side counts as empty.
  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.m_str + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_str); }
  friend CString operator+(const CString& a, char b) { return CString(a.m_str + b); }
  friend CString operator+(char a, const CString& b) { return CString(a + b.m_str); }

  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  // A null pointer compares equal to a CString of length zero.
  friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }
  friend bool operator==(const char* a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
  // Byte-wise lexical order from std::string, so a CString can serve as a key of std::map or
  // std::set.
  friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

  // Byte-wise comparisons: negative, zero or positive.
  int Compare(const char* text) const;
  // Ignores the letter case of ASCII letters.
  int CompareNoCase(const char* text) const;

  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString SpanIncluding(const char* charSet) const;
  CString SpanExcluding(const char* charSet) const;

  // Positions are byte indexes; -1 when not found.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* charSet) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  // Trims white space (space, tab, CR, LF, VT, FF), or the given characters.
  void TrimLeft();
  void TrimRight();
  void TrimLeft(const char* chars);
  void TrimRight(const char* chars);
  void TrimLeft(char ch);
  void TrimRight(char ch);

  int Replace(char oldCh, char newCh);
  int Replace(const char* oldText, const char* newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);

  // The attribute counts the implicit this as argument 1, so the format is argument 2 and the
  // compiler checks the arguments from 3 on against it.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);

  // Direct access to a buffer of at least minLength characters; ReleaseBuffer
  // fixes the length at newLength, or at the first NUL when newLength is -1.
  char* GetBuffer(int minLength);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

 private:
  std::string m_str;
};

// Elements are CString values held in a std::vector, so every Add and SetAt copies the string.
class CStringArray {
 public:
  int GetSize() const { return static_cast<int>(m_items.size()); }
  int GetCount() const { return GetSize(); }
  // This is -1 for an empty array.
  int GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_items.empty(); }
  // Growing appends empty strings and shrinking drops strings from the end; a negative size
  // empties the array.
  void SetSize(int size) { m_items.resize(static_cast<size_t>(size > 0 ? size : 0)); }

  // Every indexed access goes through at(), so a bad index throws std::out_of_range instead of
  // reading outside the vector.
  const CString& GetAt(int index) const { return m_items.at(static_cast<size_t>(index)); }
  CString& ElementAt(int index) { return m_items.at(static_cast<size_t>(index)); }
  void SetAt(int index, const CString& value) { m_items.at(static_cast<size_t>(index)) = value; }
  const CString& operator[](int index) const { return GetAt(index); }
  // The non-const form returns a reference, so arr[0] = "x" writes into the array.
  CString& operator[](int index) { return ElementAt(index); }

  // Returns the new element's index: the first Add returns 0 and the second 1.
  int Add(const CString& value) {
    m_items.push_back(value);
    return GetUpperBound();
  }
  void InsertAt(int index, const CString& value);
  void RemoveAt(int index, int count = 1);
  void RemoveAll() { m_items.clear(); }

 private:
  std::vector<CString> m_items;
};
