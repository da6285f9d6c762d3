/*
 * Checks CString slicing, searching, replacing, trimming, formatting, raw buffer access and
 * insertion against literal results, and CStringArray's add, insert and remove. Arguments outside
 * the text are expected to be clamped or ignored, not rejected, except for CStringArray::RemoveAt,
 * which throws.
 */
#include <qlafx/cstring.h>

#include <gtest/gtest.h>

namespace {

// A negative start is clamped to 0 while the count is kept, so Mid(-3, 2) gives "ab".
// SpanExcluding stops at the first character from the set, and SpanIncluding at the first one
// outside it.
TEST(CStringTest, SlicesClampToTheText) {
  const CString s("abcdef");
  struct Case {
    CString got;
    const char* want;
  } cases[] = {
      {s.Left(2), "ab"},       {s.Left(-1), ""},     {s.Left(99), "abcdef"},        {s.Right(2), "ef"},
      {s.Right(99), "abcdef"}, {s.Mid(2), "cdef"},   {s.Mid(2, 2), "cd"},           {s.Mid(5, 9), "f"},
      {s.Mid(9), ""},          {s.Mid(-3, 2), "ab"}, {s.SpanExcluding("dc"), "ab"}, {s.SpanIncluding("bac"), "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Find("", 5) returns 5: an empty text is found at the end. ReverseFind returns the last match.
TEST(CStringTest, FindReportsByteIndexOrMinusOne) {
  const CString s("a.b.c");
  EXPECT_EQ(s.Find('.'), 1);
  EXPECT_EQ(s.Find('.', 2), 3);
  EXPECT_EQ(s.Find('x'), -1);
  EXPECT_EQ(s.Find('.', 99), -1);
  EXPECT_EQ(s.Find("b.c"), 2);
  EXPECT_EQ(s.Find("", 5), 5);
  EXPECT_EQ(s.ReverseFind('.'), 3);
  EXPECT_EQ(s.FindOneOf("cb"), 2);
}

// Scanning resumes after each inserted text, so "aaa" becomes "aaaaaa" with 3 replacements, not an
// endless loop. An empty search text replaces nothing and returns 0.
TEST(CStringTest, ReplaceDoesNotRescanReplacedText) {
  CString s("aaa");
  EXPECT_EQ(s.Replace("a", "aa"), 3);
  EXPECT_EQ(s, "aaaaaa");
  CString crlf("x\r\ny\n");
  EXPECT_EQ(crlf.Replace("\r\n", "\n"), 1);
  EXPECT_EQ(crlf, "x\ny\n");
  EXPECT_EQ(crlf.Replace("", "z"), 0);
  EXPECT_EQ(crlf.Replace('\n', ' '), 2);
  EXPECT_EQ(crlf, "x y ");
  EXPECT_EQ(crlf.Remove(' '), 2);
  EXPECT_EQ(crlf, "xy");
}

TEST(CStringTest, TrimAndCase) {
  CString s(" \t Hello World\r\n");
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, "Hello World");
  s.MakeUpper();
  EXPECT_EQ(s, "HELLO WORLD");
  EXPECT_EQ(s.CompareNoCase("hello world"), 0);
  // A string that is a prefix of the other compares as smaller.
  EXPECT_LT(s.CompareNoCase("hello worldz"), 0);
  EXPECT_NE(s.Compare("hello world"), 0);
  CString quoted("\"x\"");
  quoted.TrimLeft('"');
  quoted.TrimRight('"');
  EXPECT_EQ(quoted, "x");
  CString blank("   ");
  blank.TrimRight();
  EXPECT_TRUE(blank.IsEmpty());
}

TEST(CStringTest, FormatGrowsBeyondAnyFixedBuffer) {
  CString s;
  s.Format("%s-%04d", "id", 42);
  EXPECT_EQ(s, "id-0042");
  const std::string big(5000, 'q');
  s.Format("<%s>", big.c_str());
  // 5000 characters plus the two angle brackets.
  EXPECT_EQ(s.GetLength(), 5002);
}

// ReleaseBuffer without a length measures up to the terminating zero. With a length it cuts the
// text: "jello" released at 2 becomes "je".
TEST(CStringTest, BufferAccessSetsLengthOnRelease) {
  CString s("abc");
  char* p = s.GetBuffer(10);
  std::strcpy(p, "hello");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "hello");
  p = s.GetBuffer(3);
  p[0] = 'j';
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "je");
}

// An insert past the end appends, and a delete that starts past the end changes nothing.
TEST(CStringTest, InsertAndDelete) {
  CString s("ace");
  s.Insert(1, 'b');
  s.Insert(99, "f");
  EXPECT_EQ(s, "abcef");
  s.Delete(3, 1);
  EXPECT_EQ(s, "abcf");
  s.Delete(10, 2);
  EXPECT_EQ(s, "abcf");
}

TEST(CStringArrayTest, AddInsertRemove) {
  CStringArray a;
  EXPECT_EQ(a.Add("one"), 0);
  EXPECT_EQ(a.Add("three"), 1);
  a.InsertAt(1, "two");
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[1], "two");
  a.RemoveAt(0);
  EXPECT_EQ(a.GetAt(0), "two");
  // Removing 5 items from index 1 of a 2-item array throws out_of_range.
  EXPECT_THROW(a.RemoveAt(1, 5), std::out_of_range);
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
}

}  // namespace
