/*
 * Tests the mail client's MIME pieces: address parsing and display forms, header-text and UTF-8
 * encoding, quoted-printable and Base64 bodies, part headers and boundaries, and whole message
 * headers. The Header and Body helpers read a part through its buffer-and-length calls and release
 * the buffer with the matching free call. TestPart exposes protected encoding flags and optional
 * fields so cases can set them directly. ScopedZone and ScopedMailSeams pin the time zone, clock
 * and boundary so that header texts can be compared exactly. Attachment tests write real files
 * into a TempFolder, because a part reads its file when it is attached.
 */
#include "mail/base64_coder.h"
#include "mail/mail_address.h"
#include "mail/mail_body_part.h"
#include "mail/mail_message.h"
#include "mail/mail_seams.h"
#include "mail_test_support.h"

#include <qlwin/error.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A part whose encoding flags and optional header fields the tests can set.
class TestPart : public CMailBodyPart {
 public:
  using CMailBodyPart::m_bBase64;
  using CMailBodyPart::m_bQuotedPrintable;
  using CMailBodyPart::m_strContentBase;
  using CMailBodyPart::m_strContentID;
  using CMailBodyPart::m_strContentLocation;
};

// Copies the header text out, then checks that a NUL sits just past the reported length and that
// FreeHeader sets the pointer back to null.
std::string Header(const CMailBodyPart& part) {
  char* buffer = nullptr;
  int length = -1;
  EXPECT_TRUE(part.GetPartHeader(&buffer, &length));
  std::string text(buffer, static_cast<size_t>(length));
  EXPECT_EQ(buffer[length], '\0');
  CMailBodyPart::FreeHeader(&buffer);
  EXPECT_EQ(buffer, nullptr);
  return text;
}

// Unlike Header, this accepts a null buffer and reads it as an empty body, which is what an
// attached empty file gives.
std::string Body(CMailBodyPart& part) {
  char* buffer = nullptr;
  int length = -1;
  EXPECT_TRUE(part.GetPartBody(&buffer, &length));
  std::string text = buffer ? std::string(buffer, static_cast<size_t>(length)) : std::string();
  CMailBodyPart::FreeBody(&buffer);
  return text;
}

// Sets the zone for the whole process for the life of the object.
class ScopedZone {
 public:
  // Saves any TZ value before overwriting it, then calls tzset so that local-time conversions see
  // the new zone at once. The setting is process-wide, so it affects every thread while the object
  // lives.
  explicit ScopedZone(const char* zone) {
    const char* old = getenv("TZ");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Restores the saved TZ, or removes it if there was none, and calls tzset again so that later
  // tests see the original zone.
  ~ScopedZone() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Tells an unset TZ apart from one that was set, because the two are restored differently.
  bool m_had = false;
  std::string m_old;
};

// ---- Addresses and header text ----

TEST(MailAddress, ParsesNameAndAddressTexts) {
  // The cases pin these rules: only the first angle-bracket pair counts, and text after it is
  // dropped. The address inside the brackets keeps its inner spaces. An empty pair, or brackets in
  // the wrong order, leave the whole trimmed text as the address with no name.
  const struct {
    const char* text;
    const char* name;
    const char* address;
  } cases[] = {
      {"  joe@example.com  ", "", "joe@example.com"},
      {"Joe Bloggs <joe@example.com>", "Joe Bloggs", "joe@example.com"},
      {"  Joe  < joe @x.com > ignored", "Joe", " joe @x.com "},
      {"<a>", "", "a"},
      {"Nobody <>", "", "Nobody <>"},
      {" x >y< z ", "", "x >y< z"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const CMailAddress address{CString(c.text)};
    EXPECT_EQ(address.m_strFriendlyName, c.name) << c.text;
    EXPECT_EQ(address.m_strEmailAddress, c.address) << c.text;
  }
}

// An empty name gives the bare address. A name with a byte above 0x7F becomes a Q-encoded word in
// the given charset, but only when encode is TRUE. A comma in the name forces quotes.
TEST(MailAddress, DisplayFormEncodesOnlyNamesThatNeedIt) {
  const struct {
    const char* name;
    BOOL encode;
    const char* display;
  } cases[] = {
      {"", TRUE, "joe@x.com"},
      {"Joe Bloggs", TRUE, "Joe Bloggs <joe@x.com>"},
      {"Jos\xE9 Smith", TRUE, "=?iso-8859-1?q?Jos=E9_Smith?= <joe@x.com>"},
      {"Jos\xE9 Smith", FALSE, "Jos\xE9 Smith <joe@x.com>"},
      {"Smith, Joe", TRUE, "\"Smith, Joe\" <joe@x.com>"},
  };
  for (const auto& c : cases) {
    const CMailAddress address(c.name, "joe@x.com");
    EXPECT_EQ(address.GetDisplayForm(c.encode, "iso-8859-1"), c.display) << c.name;
  }
}

// The expectations show that the text is handled in 70-byte chunks, and only a chunk that holds a
// byte above 0x7F is encoded. For example, 70 a's and then one high byte give 70 plain a's
// followed by a separate encoded word for the 71st byte. Inside an encoded word '=', '?' and '_'
// become escapes and a space becomes '_'. Control bytes and tabs stay raw there, and plain chunks
// keep '=' and '?' as they are.
TEST(HeaderText, EncodesSeventyByteChunksThatHoldHighBytes) {
  const std::string a70(70, 'a');
  const struct {
    std::string text;
    std::string charset;
    std::string encoded;
  } cases[] = {
      {"plain subject", "iso-8859-1", "plain subject"},
      {"", "iso-8859-1", ""},
      {a70 + "\xE9", "iso-8859-1", a70 + "=?iso-8859-1?q?=E9?="},
      {a70 + a70, "iso-8859-1", a70 + a70},
      {"\xE9" + std::string(69, 'b') + a70, "iso-8859-1", "=?iso-8859-1?q?=E9" + std::string(69, 'b') + "?=" + a70},
      {"a=b?c_d", "iso-8859-1", "a=b?c_d"},
      {"a=b?c_d \xE9", "iso-8859-1", "=?iso-8859-1?q?a=3Db=3Fc=5Fd_=E9?="},
      {"\x01tab\there\xFF", "x", "=?x?q?\x01tab\there=FF?="},
      {"Caf\xC3\xA9 alarm", "UTF-8", "=?UTF-8?q?Caf=C3=A9_alarm?="},
      {"Caf\xC3\xA9", "utf-8", "=?utf-8?q?Caf=C3=A9?="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeHeaderText(CString(c.text), CString(c.charset)), c.encoded) << c.text;
  }
}

// Already-valid UTF-8 is expected to pass unchanged. A lone byte that starts no valid sequence
// becomes the three bytes of U+FFFD. out is overwritten on each call, as the empty input shows.
TEST(HeaderText, UtfEightFromTheProcessCodePageKeepsValidTextAndReplacesBrokenBytes) {
  std::string out;
  AnsiToUtf8(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80",
      out);
  EXPECT_EQ(out,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC \xF0\x9F\x98\x80");
  AnsiToUtf8("bad \xE9 byte", out);
  EXPECT_EQ(out, "bad \xEF\xBF\xBD byte");
  AnsiToUtf8("", out);
  EXPECT_EQ(out, "");
}

// measured is the size reported when no buffer is given. A valid surrogate pair is written as one
// four-byte sequence, yet the measured size is six, three per unit. An unpaired or reversed
// surrogate is written as its own three-byte sequence.
TEST(HeaderText, WideToUtf8WritesOneSequenceForEachUnitOrPair) {
  const struct {
    std::u16string wide;
    std::string utf8;
    int measured;
  } cases[] = {
      {u"A", "A", 1},
      {u"\u00E9", "\xC3\xA9", 2},
      {u"\u20AC", "\xE2\x82\xAC", 3},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80", 6},
      {u"\xD800", "\xED\xA0\x80", 3},
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", 6},
  };
  for (const auto& c : cases) {
    const int length = static_cast<int>(c.wide.size());
    EXPECT_EQ(WideToUtf8(c.wide.data(), length, nullptr, 0), c.measured);
    char buffer[16] = {};
    const int written = WideToUtf8(c.wide.data(), length, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(written)), c.utf8);
  }
  // Three bytes cannot hold either result: four for the pair, or five for "ab" plus the euro sign.
  // The call then returns 0 rather than a partial length.
  char small[3];
  EXPECT_EQ(WideToUtf8(u"\xD83D\xDE00", 2, small, sizeof small), 0);
  EXPECT_EQ(WideToUtf8(u"ab\u20AC", 3, small, sizeof small), 0);
}

// Escapes such as =E9 in the expected outputs rely on these upper-case digits.
TEST(HeaderText, HexDigitsAreUpperCase) {
  std::string digits;
  for (int i = 0; i < 16; ++i) digits += HexDigit(i);
  EXPECT_EQ(digits, "0123456789ABCDEF");
}

// ---- Body parts ----

TEST(QuotedPrintable, EscapesAndBreaksLines) {
  // a75 feeds the case where 75 a's and a 'b' make a 76-character line that ends at a bare LF,
  // which is left unbroken.
  const std::string a75(75, 'a');
  // A soft-broken line holds 75 characters plus '=': 200 x's give 75, 75 and then 50. A line of
  // exactly 76 that ends at a real line end stays whole. At a cut, an escape is never split. 74 or
  // 73 a's plus "=E9" would pass 75, so the break comes before the escape; 72 a's plus the escape
  // make exactly 75, so the break comes after it.
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"caf\xE9 = 100%\t ok", "caf=E9 =3D 100%\t ok"},
      {"\x7F\x80\xFF\x01", "=7F=80=FF=01"},
      {std::string(200, 'x'), std::string(75, 'x') + "=\r\n" + std::string(75, 'x') + "=\r\n" + std::string(50, 'x')},
      {std::string(76, 'x') + "\r\n" + std::string(76, 'y'), std::string(76, 'x') + "\r\n" + std::string(76, 'y')},
      // After the last white space that fits.
      {std::string(60, 'a') + " " + std::string(30, 'b'), std::string(60, 'a') + " =\r\n" + std::string(30, 'b')},
      // After the last whole escape that fits, later than the white space.
      {"a " + std::string(30, '\xE9'), "a " +
                                           [] {
                                             // Builds 24 escapes, 72 characters, which after "a "
                                             // make 74. A 25th escape would pass 75, so the soft
                                             // break goes after these, later than the space, and
                                             // the remaining 6 escapes follow.
                                             std::string s;
                                             for (int i = 0; i < 24; ++i) s += "=E9";
                                             return s;
                                           }() +
                                           "=\r\n" + "=E9=E9=E9=E9=E9=E9"},
      // Cut after 75 characters, but before an escape that the cut would split.
      {std::string(74, 'a') + "\xE9" + std::string(10, 'b'), std::string(74, 'a') + "=\r\n=E9" + std::string(10, 'b')},
      {std::string(73, 'a') + "\xE9" + std::string(10, 'b'), std::string(73, 'a') + "=\r\n=E9" + std::string(10, 'b')},
      {std::string(72, 'a') + "\xE9" + std::string(10, 'b'), std::string(72, 'a') + "=E9=\r\n" + std::string(10, 'b')},
      {a75 + "b\nc", a75 + "b\nc"},
      {"\r\r\n\n", "\r\r\n\n"},
      // White space that ends a line or the text is escaped; elsewhere it stays.
      {"a \t\r\nb\t \nc ", "a =09\r\nb\t=20\nc=20"},
  };
  // Each output is compared whole, so any extra soft break or escape fails the case.
  for (const auto& c : cases) EXPECT_EQ(EncodeQuotedPrintable(c.text), c.encoded) << c.text;
}

// Seeded bytes mix high bytes, controls and stray CR and LF. The count restarts at either of
// those, and it may reach 76: the 75 characters of a soft-broken line plus its '='.
TEST(QuotedPrintable, NoLineIsLongerThanSeventySixCharacters) {
  const std::string text = PseudoRandomBytes(5000, 7);
  const std::string encoded = EncodeQuotedPrintable(text);
  size_t lineLength = 0;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '\r' || encoded[i] == '\n') {
      lineLength = 0;
      continue;
    }
    ASSERT_LE(++lineLength, 76u) << "at " << i;
  }
}

// CR, LF and CRLF each count as one line end. So "\n\r" between d and e gives two CRLFs, while the
// CRLF after c stays one.
TEST(MailBodyPart, TextLineEndsBecomeCrLf) {
  CMailBodyPart part;
  part.SetText("a\rb\nc\r\nd\n\re");
  EXPECT_EQ(part.GetText(), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  EXPECT_EQ(part.GetContentType(), "text/plain");
}

// Matches are sought only in the original text, left to right and without overlap. In "aaa" the
// first "aa" becomes "a" and the last 'a' stays, giving "aa". A replacement that contains the
// pattern is not replaced again.
TEST(MailBodyPart, ReplaceAllDoesNotRescanReplacements) {
  EXPECT_EQ(CMailBodyPart::ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(CMailBodyPart::ReplaceAll("abab", "ab", "abab"), "abababab");
  EXPECT_EQ(CMailBodyPart::ReplaceAll("none", "x", "y"), "none");
}

// A dot that opens the text or follows a CRLF is doubled, so no body line can be read as the lone
// dot that ends SMTP DATA; a dot inside a line stays. The CString overload does the same, turning
// ".." into "...".
TEST(MailBodyPart, StuffsLeadingDotsOnEveryLineIncludingTheFirst) {
  std::string text = ".a\r\n.b\r\nc.d\r\n.";
  CMailBodyPart::StuffLeadingDots(text);
  EXPECT_EQ(text, "..a\r\n..b\r\nc.d\r\n..");
  CString wide = "..\r\nx";
  CMailBodyPart::StuffLeadingDots(wide);
  EXPECT_EQ(wide, "...\r\nx");
}

// Line ends become CRLF, the high byte becomes =E9, and both the first line and the last get their
// leading dot doubled.
TEST(MailBodyPart, TextBodiesAreQuotedPrintableAndDotStuffed) {
  CMailBodyPart part;
  part.SetText(".\nAlarm at the door: caf\xE9\n.end");
  EXPECT_EQ(Body(part), "..\r\nAlarm at the door: caf=E9\r\n..end");
}

// 57 bytes are as many as one 76-character Base64 line holds: 19 groups of four characters, then
// CRLF. With both flags off the text goes out raw, high byte unescaped, but it is still
// dot-stuffed.
TEST(MailBodyPart, TextBodyFormsFollowTheFlags) {
  TestPart base64;
  base64.SetText(std::string(57, 'z').c_str());
  base64.m_bBase64 = TRUE;
  std::string lines;
  for (int i = 0; i < 19; ++i) lines += "enp6";
  EXPECT_EQ(Body(base64), lines + "\r\n");

  TestPart plain;
  plain.SetText(".caf\xE9");
  plain.m_bQuotedPrintable = FALSE;
  EXPECT_EQ(Body(plain), "..caf\xE9");
}

// Each case gives file size, expected body length and CRLF count. 57 bytes give 76 characters plus
// CRLF, 78. 58 bytes need a second line with one group of four plus CRLF, 78+6. One byte gives one
// padded group plus CRLF, 6. Every line, the last included, ends in CRLF.
TEST(MailBodyPart, AttachmentsAreBase64InLinesOfSeventySix) {
  TempFolder folder;
  const struct {
    size_t size;
    int length;
    int lines;
  } cases[] = {{57, 78, 1}, {114, 156, 2}, {58, 78 + 6, 2}, {1, 6, 1}};
  for (const auto& c : cases) {
    // Seeding with the size makes each case's contents differ, yet repeat on every run.
    const std::string contents = PseudoRandomBytes(c.size, static_cast<unsigned>(c.size));
    CMailBodyPart part;
    ASSERT_TRUE(part.SetFileName(folder.Write("snap.jpg", contents).c_str()));
    const std::string body = Body(part);
    EXPECT_EQ(static_cast<int>(body.size()), c.length) << c.size;
    size_t lines = 0;
    for (size_t pos = 0; (pos = body.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
    EXPECT_EQ(static_cast<int>(lines), c.lines);
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
    // The body, line breaks and all, must decode back to the file's exact bytes.
    CBase64Coder coder;
    coder.Decode(body.c_str());
    EXPECT_EQ(std::string(coder.GetDecoded(), coder.GetDecodedLength()), contents);
  }
}

TEST(MailBodyPart, AFileThatCannotBeReadWholeIsNotAttached) {
  TempFolder folder;
  const std::string tooLarge = folder.Path() + "/huge.jpg";
  {
    // Its Base64 text would not fit the length it is handed out with; sparse, so nothing
    // of it is written.
    std::ofstream(tooLarge, std::ios::binary).close();
    // 1700 MiB is about 1.78e9 bytes, and its Base64 text at four characters per three bytes plus
    // line breaks exceeds 2.3e9. That is more than an int length, as GetPartBody reports it, can
    // hold.
    std::filesystem::resize_file(tooLarge, 1700ULL * 1024 * 1024);
  }
  // Opening a FIFO would wait for a writer: it is never opened. Should it be after all, a
  // writer comes after a while, so that the test ends.
  const std::string fifo = folder.Path() + "/fifo.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    DWORD error;
  } cases[] = {
      {"missing", folder.Path() + "/none.jpg", ERROR_FILE_NOT_FOUND},
      {"a folder", folder.Path(), ERROR_ACCESS_DENIED},
      {"a FIFO", fifo, ERROR_ACCESS_DENIED},
      {"a device", "/dev/null", ERROR_ACCESS_DENIED},
      {"too large to be attached", tooLarge, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& c : cases) {
    std::atomic<bool> done{false};
    // Waits up to about three seconds in 10 ms steps, then opens the FIFO for writing without
    // blocking, which releases a reader stuck opening it. done ends the wait early once
    // SetFileName has returned.
    std::thread writer([&] {
      for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done) return;
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    });
    CMailBodyPart part;
    // Clearing the error first means the error checked below can only have been set by
    // SetFileName.
    SetLastError(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(part.SetFileName(c.path.c_str())) << c.name;
    // One second bounds the call, so a wait on the FIFO, or a read of the huge file, fails here
    // well before the writer's three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
    // Set before join, so the writer stops within one 10 ms step instead of running its full wait.
    done = true;
    writer.join();
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // A refused file leaves the part a plain text part.
    EXPECT_EQ(part.GetContentType(), "text/plain") << c.name;
  }

  CMailBodyPart empty;
  ASSERT_TRUE(empty.SetFileName(folder.Write("empty.jpg", "").c_str()));
  // buffer starts as a non-null address, so that the null checked below must have been written by
  // GetPartBody itself. FreeBody is then called on a null pointer.
  char* buffer = reinterpret_cast<char*>(&empty);
  int length = -1;
  EXPECT_TRUE(empty.GetPartBody(&buffer, &length));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);
  CMailBodyPart::FreeBody(&buffer);
}

// The file is read when it is attached: what becomes of it afterwards, before the mail is
// sent, changes nothing of the mail, also in the copies a message keeps of its parts.
TEST(MailBodyPart, AnAttachmentCarriesTheFileAsItWasWhenAttached) {
  TempFolder folder;
  const std::string contents = PseudoRandomBytes(5000, 21);
  const struct {
    const char* name;
    void (*change)(const std::string& path);
  } cases[] = {
      {"deleted", [](const std::string& path) { unlink(path.c_str()); }},
      {"rewritten shorter", [](const std::string& path) { std::ofstream(path, std::ios::binary) << "other"; }},
      {"rewritten longer",
       [](const std::string& path) { std::ofstream(path, std::ios::binary) << PseudoRandomBytes(9000, 22); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Write replaces snap.jpg in every case, so each case starts from the same 5000 bytes even
    // after an earlier one deleted or rewrote the file.
    const std::string path = folder.Write("snap.jpg", contents);
    CMailBodyPart part;
    ASSERT_TRUE(part.SetFileName(path.c_str()));
    CMailBodyPart parent;
    parent.AddChildBodyPart(part);
    c.change(path);
    // GetChild(0) is the copy held by the parent, checked alongside the part it was made from.
    for (CMailBodyPart* attached : {&part, parent.GetChild(0)}) {
      CBase64Coder coder;
      coder.Decode(Body(*attached).c_str());
      // Comparing with == inside EXPECT_TRUE keeps a failure from printing the binary contents.
      EXPECT_TRUE(std::string(coder.GetDecoded(), coder.GetDecodedLength()) == contents);
    }
  }
}

TEST(MailBodyPart, SetFileNameMakesAnAttachmentNamedAfterTheFile) {
  TempFolder folder;
  CMailBodyPart parent;
  CMailBodyPart attachment;
  // A part only has a header once it has a parent, so it is added to one and read back through the
  // parent's copy. The opening delimiter uses the parent's boundary. name= carries the bare file
  // name while filename= is quoted.
  ASSERT_TRUE(attachment.SetFileName(folder.Write("20240101120000.jpg", "x").c_str()));
  EXPECT_EQ(attachment.GetContentType(), "application/octet-stream");
  parent.AddChildBodyPart(attachment);
  const std::string p = parent.GetBoundary().str();
  EXPECT_EQ(
      Header(*parent.GetChild(0)),
      "\r\n\r\n--" + p +
          "\r\nContent-Type: application/octet-stream; name=20240101120000.jpg\r\n"
          "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"20240101120000.jpg\"\r\n"
          "\r\n");
}

TEST(MailBodyPart, HeadersFollowKindChildrenAndFlags) {
  TempFolder folder;
  const std::string file = folder.Write("a.bin", "x");
  struct Case {
    bool attachment;
    bool children;
    int flags;           // 0 neither, 1 quoted-printable, 2 Base64
    std::string format;  // P parent boundary, B own boundary
  };
  // The expected headers show that an attachment says base64 whatever the flags, and begins with
  // one more CRLF than a text part. A Boundary parameter appears only when the part has children.
  // A text part names quoted-printable or Base64 only when that flag is set, and no encoding when
  // both are off.
  const Case cases[] = {
      {true, true, 1,
       "\r\n\r\n--P\r\nContent-Type: application/octet-stream; name=a.bin; Boundary=\"B\"\r\n"
       "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"},
      {true, false, 0,
       "\r\n\r\n--P\r\nContent-Type: application/octet-stream; name=a.bin\r\n"
       "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"},
      {false, true, 2,
       "\r\n--P\r\nContent-Type: text/plain; charset=iso-8859-1; Boundary=\"B\"\r\nContent-Transfer-Encoding: "
       "base64\r\n\r\n"},
      {false, true, 1,
       "\r\n--P\r\nContent-Type: text/plain; charset=iso-8859-1; Boundary=\"B\"\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n\r\n"},
      {false, true, 0, "\r\n--P\r\nContent-Type: text/plain; charset=iso-8859-1; Boundary=\"B\"\r\n\r\n"},
      {false, false, 2,
       "\r\n--P\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n"},
      {false, false, 1,
       "\r\n--P\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: "
       "quoted-printable\r\n\r\n"},
      {false, false, 0, "\r\n--P\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    TestPart part;
    if (c.attachment) {
      ASSERT_TRUE(part.SetFileName(file.c_str()));
    }
    part.m_bBase64 = c.flags == 2;
    part.m_bQuotedPrintable = c.flags == 1;
    // One empty child is enough for the part to carry its own Boundary parameter.
    if (c.children) part.AddChildBodyPart(CMailBodyPart());
    CMailBodyPart parent;
    parent.AddChildBodyPart(part);
    // Both boundaries are fresh for each part, so they are filled into the template here rather
    // than written into it.
    std::string expected =
        CMailBodyPart::ReplaceAll(c.format.c_str(), "--P", ("--" + parent.GetBoundary()).str().c_str()).str();
    expected =
        CMailBodyPart::ReplaceAll(expected.c_str(), "\"B\"", ("\"" + part.GetBoundary() + "\"").str().c_str()).str();
    EXPECT_EQ(Header(*parent.GetChild(0)), expected) << c.format;
  }
}

// A default part is quoted-printable text, so the optional lines follow its
// Content-Transfer-Encoding line in the order Base, ID, Location, and the header still ends with
// the empty line.
TEST(MailBodyPart, OptionalContentLinesComeInOrderBeforeTheEmptyLine) {
  TestPart part;
  part.m_strContentBase = "http://example.com/";
  part.m_strContentID = "<id@x>";
  part.m_strContentLocation = "a.txt";
  CMailBodyPart parent;
  parent.AddChildBodyPart(part);
  const std::string header = Header(*parent.GetChild(0));
  EXPECT_NE(header.find("quoted-printable\r\nContent-Base: http://example.com/\r\nContent-ID: <id@x>\r\n"
                        "Content-Location: a.txt\r\n\r\n"),
            std::string::npos)
      << header;
  EXPECT_EQ(header.substr(header.size() - 4), "\r\n\r\n");
}

// Without a parent, GetPartHeader fails and leaves buffer null. The footer still closes the part's
// own boundary, with a trailing "--", and is released here with FreeHeader.
TEST(MailBodyPart, PartsWithoutAParentHaveNoHeaderAndFootersNameTheOwnBoundary) {
  CMailBodyPart part;
  char* buffer = nullptr;
  int length = 0;
  EXPECT_FALSE(part.GetPartHeader(&buffer, &length));
  EXPECT_EQ(buffer, nullptr);
  ASSERT_TRUE(part.GetPartFooter(&buffer, &length));
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), ("\r\n--" + part.GetBoundary() + "--").str());
  CMailBodyPart::FreeHeader(&buffer);
}

// 36 characters with dashes at 8, 13, 18 and 23 and '4' at 14 is the layout of a random, version
// 4, UUID.
TEST(MailBodyPart, BoundariesAreFreshUuids) {
  CMailBodyPart first;
  CMailBodyPart second;
  for (const CString& boundary : {first.GetBoundary(), second.GetBoundary()}) {
    ASSERT_EQ(boundary.GetLength(), 36);
    for (int i = 0; i < 36; ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        EXPECT_EQ(boundary[i], '-');
      } else {
        EXPECT_TRUE(isxdigit(static_cast<unsigned char>(boundary[i]))) << boundary.str();
      }
    }
    EXPECT_EQ(boundary[14], '4');
  }
  EXPECT_NE(first.GetBoundary(), second.GetBoundary());
  // A copied part keeps its boundary; only a newly built part gets a fresh one.
  EXPECT_EQ(CMailBodyPart(first).GetBoundary(), first.GetBoundary());
}

TEST(MailBodyPart, ChildrenAreOwnedCopiesFoundByExactType) {
  TempFolder folder;
  auto copy = std::make_unique<CMailBodyPart>();
  {
    CMailBodyPart original;
    CMailBodyPart text;
    text.SetText("hello");
    CMailBodyPart file;
    ASSERT_TRUE(file.SetFileName(folder.Write("f.bin", "x").c_str()));
    // AddChildBodyPart returns the new child's index, counting from 0.
    EXPECT_EQ(original.AddChildBodyPart(text), 0);
    EXPECT_EQ(original.AddChildBodyPart(file), 1);
    *copy = original;
    // Type matching is exact and case-sensitive, so "TEXT/PLAIN" finds nothing.
    EXPECT_EQ(original.FindChildByType("TEXT/PLAIN"), nullptr);
    EXPECT_EQ(original.FindChildByType("text/plain"), original.GetChild(0));
  }
  // The copy's children name the copy as their parent: the original is gone.
  ASSERT_EQ(copy->GetChildCount(), 2);
  // The attachment's header names the copy's boundary, so after the original is destroyed the
  // copied children hang from the copy and not from the original.
  EXPECT_NE(Header(*copy->GetChild(1)).find("--" + copy->GetBoundary().str() + "\r\n"), std::string::npos);
  EXPECT_EQ(copy->GetChild(0)->GetText(), "hello");
  // Removing child 0 moves the attachment down to index 0.
  copy->RemoveChildBodyPart(0);
  ASSERT_EQ(copy->GetChildCount(), 1);
  EXPECT_EQ(copy->GetChild(0)->GetContentType(), "application/octet-stream");
}

// ---- Messages ----

TEST(MailMessage, RecipientListsKeepOrderAndRejectUnknownTypes) {
  // Commas and semicolons both separate addresses, and empty entries and spaces are skipped. A
  // list that yields no address returns FALSE and adds nothing.
  CMailMessage message;
  EXPECT_TRUE(message.AddRecipientList(" a@x.com, B <b@y.com>;;c@z.com; ", RECIPIENT_TO));
  EXPECT_FALSE(message.AddRecipientList(" , ; ", RECIPIENT_CC));
  EXPECT_EQ(message.GetNumberOfRecipients(RECIPIENT_TO), 3);
  EXPECT_EQ(message.GetNumberOfRecipients(RECIPIENT_CC), 0);
  EXPECT_EQ(message.GetRecipient(1, RECIPIENT_TO)->m_strFriendlyName, "B");
  // Type 3 matches none of the recipient types: adding returns -1, its count stays 0 and lookup
  // gives null.
  EXPECT_EQ(message.AddRecipient(CMailAddress("d@w.com"), 3), -1);
  EXPECT_EQ(message.GetNumberOfRecipients(3), 0);
  EXPECT_EQ(message.GetRecipient(0, 3), nullptr);
  EXPECT_EQ(message.AddRecipient(CMailAddress("d@w.com"), RECIPIENT_BCC), 0);

  std::vector<CMailAddress> parsed;
  // A comma always splits, even inside what reads as a display name, so this text yields two
  // addresses: "Smith" as an address, and "Joe" as the second one's name.
  EXPECT_EQ(ParseAddressList("Smith, Joe <joe@x.com>", parsed), 2);
  EXPECT_EQ(parsed[0].m_strEmailAddress, "Smith");
  EXPECT_EQ(parsed[1].m_strFriendlyName, "Joe");
}

TEST(MailMessage, AttachingSwitchesToMultipartWithTheTextFirst) {
  TempFolder folder;
  CMailMessage message;
  message.SetMultipart(FALSE);
  message.SetBodyText("Motion detected");
  const CString list = CString(folder.Write("1.jpg", "one").c_str()) + ", ;" +
                       (folder.Path() + "/missing.jpg").c_str() + " ; " + folder.Write("2.jpg", "two").c_str() + ",";
  // The list mixes commas, semicolons, blanks and a missing file. Only the two readable files
  // count, so 2 is returned, and the existing text becomes child 0, ahead of them.
  EXPECT_EQ(message.AddAttachmentList(list), 2);
  EXPECT_TRUE(message.IsMultipart());
  CMailBodyPart& root = message.GetRootPart();
  EXPECT_EQ(root.GetContentType(), "multipart/mixed");
  // A multipart root keeps this fixed preamble as its own text.
  EXPECT_EQ(root.GetText(), "This is a multi-part message in MIME format");
  ASSERT_EQ(root.GetChildCount(), 3);
  EXPECT_EQ(root.GetChild(0)->GetText(), "Motion detected");
  EXPECT_EQ(root.GetChild(1)->GetContentType(), "application/octet-stream");
  EXPECT_NE(Header(*root.GetChild(2)).find("name=2.jpg"), std::string::npos);

  // On a multipart message, SetBodyText updates the existing text child rather than adding
  // another.
  message.SetBodyText("Changed");
  EXPECT_EQ(root.GetChild(0)->GetText(), "Changed");
  // Turning multipart off drops every child, attachments included.
  message.SetMultipart(FALSE);
  EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(MailMessage, BodyTextSetAfterTheAttachmentsBecomesTheLastChild) {
  TempFolder folder;
  CMailMessage message;
  message.SetCharset("UTF-8");
  // With no text yet, attaching makes the message multipart with the attachment first. Text set
  // afterwards is appended as the last child and takes the charset set beforehand.
  EXPECT_EQ(message.AddAttachmentList(folder.Write("1.jpg", "one").c_str()), 1);
  message.SetBodyText("late text");
  ASSERT_EQ(message.GetRootPart().GetChildCount(), 2);
  EXPECT_EQ(message.GetRootPart().GetChild(1)->GetText(), "late text");
  EXPECT_EQ(message.GetRootPart().GetChild(1)->GetCharset(), "UTF-8");
}

TEST(MailMessage, HeaderOfASinglePartMail) {
  ScopedZone zone("UTC0");
  // The seams return a fixed boundary and a fixed time, and UTC0 makes the Date line carry +0000.
  ScopedMailSeams seams([] { return CString("b"); }, [] { return time_t{1700000000}; });
  CMailMessage message;
  message.SetCharset("iso-8859-1");
  message.AddRecipientList(
      "a@x.com, Bea Kr\xFC"
      "ger <b@y.com>;c@z.com",
      RECIPIENT_TO);
  message.AddRecipient(CMailAddress("Carl <carl@x.com>"), RECIPIENT_CC);
  message.AddRecipient(CMailAddress("hidden@x.com"), RECIPIENT_BCC);
  message.m_strSubject = "Alarm \xE9t\xE9";
  message.m_From = CMailAddress("cam@x.com", "cam@x.com");
  message.SetBodyText("hello");
  // The expected header shows several rules. The Bcc recipient is left out. A name with a high
  // byte is Q-encoded while a plain name stays bare. A From name that contains '@' is quoted. A
  // single-part mail has no MIME-Version, and its charset sits on a folded line that starts with a
  // tab.
  EXPECT_EQ(message.BuildHeader(),
            "From: \"cam@x.com\" <cam@x.com>\r\n"
            "To: a@x.com,=?iso-8859-1?q?Bea_Kr=FCger?= <b@y.com>,c@z.com\r\n"
            "Cc: Carl <carl@x.com>\r\n"
            "Subject: =?iso-8859-1?q?Alarm_=E9t=E9?=\r\n"
            "X-Mailer: CSMTPConnection v2.37\r\n"
            "Content-Type: text/plain;\r\n\tcharset=iso-8859-1\r\n"
            "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n");
}

TEST(MailMessage, HeaderOfAMultipartMailWithoutMailerOrRecipients) {
  TempFolder folder;
  ScopedZone zone("UTC0");
  ScopedMailSeams seams([] { return CString("0f0e0d0c-0b0a-4908-8706-050403020100"); }, [] { return time_t{0}; });
  CMailMessage message;
  message.m_strMailer = "";
  message.m_ReplyTo = CMailAddress("Desk <desk@x.com>");
  message.AddAttachmentList(folder.Write("1.jpg", "one").c_str());
  // The expected header shows several rules. An emptied mailer drops the X-Mailer line. From, To
  // and Subject are written even when empty. A multipart mail adds MIME-Version and the boundary
  // from the seam. Reply-To appears once it is set. Time 0 is the Unix epoch.
  EXPECT_EQ(message.BuildHeader(),
            "From: \r\n"
            "To: \r\n"
            "Subject: \r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"0f0e0d0c-0b0a-4908-8706-050403020100\"\r\n"
            "Reply-To: Desk <desk@x.com>\r\n"
            "Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n");
}

// POSIX TZ strings count offsets west of UTC, so "<+0530>-5:30" is five and a half hours ahead,
// which turns the same instant into the next day with +0530. The last zone keeps daylight time in
// force all year, so the offset is -0400 and not -0500.
TEST(MailMessage, DateCarriesTheLocalTimeAndItsOffset) {
  const struct {
    const char* zone;
    const char* date;
  } cases[] = {
      {"UTC0", "Date: Sat, 29 Feb 2020 23:30:00 +0000\r\n"},
      {"<+0530>-5:30", "Date: Sun, 01 Mar 2020 05:00:00 +0530\r\n"},
      {"<-0330>3:30", "Date: Sat, 29 Feb 2020 20:00:00 -0330\r\n"},
      // Daylight saving time the whole year: standard -5 hours, in force -4.
      {"EST5EDT,0/0,J365/25", "Date: Sat, 29 Feb 2020 19:30:00 -0400\r\n"},
  };
  for (const auto& c : cases) {
    ScopedZone zone(c.zone);
    ScopedMailSeams seams(nullptr, [] { return time_t{1583019000}; });
    CMailMessage message;
    const std::string header = message.BuildHeader();
    // Taking everything from "Date: " to the end also requires Date to be the last header line.
    EXPECT_EQ(header.substr(header.find("Date: ")), c.date) << c.zone;
  }
}

}  // namespace
