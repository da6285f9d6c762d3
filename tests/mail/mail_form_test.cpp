// What a mail keeps of what the user wrote: address texts as mail programs read them,
// the envelope and header lines of each form, mails that Python's email package reads
// without defects, and a line longer than SMTP allows through a server that holds to
// the limit.
#include "mail/mail_message.h"
#include "mail/mail_sender.h"
#include "mail_test_support.h"
#include "scripted_server.h"
#include "smtp_peer.h"

#include <qlwin/error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using S = ScriptedServer;

// Milliseconds to wait for the peer to report a taken mail.
constexpr int kEventMs = 10000;

// A message as the alarm mail and the test mail build it.
void Fill(CMailMessage& message, const CString& to, const CString& from, const CString& text) {
  message.SetMultipart(FALSE);
  message.SetCharset("UTF-8");
  // The whole To text goes through AddRecipientList, so the cases' separators, quotes and names
  // reach the message there.
  message.AddRecipientList(to, RECIPIENT_TO);
  message.m_strSubject = "Alarm";
  message.SetBodyText(text);
  message.m_From = CMailAddress(from);
  message.m_strMailer = "";
}

// The header line that starts with the name given, without its line end.
std::string HeaderLine(const std::string& mail, const std::string& name) {
  // When the name is absent, find returns npos and npos + 2 wraps to 1, the not-found case. In
  // "x\r\nTo: a\r\n" the match is at 1, start is 3, and "To: a" is returned.
  const size_t start = mail.find("\r\n" + name) + 2;
  return start == 1 ? std::string() : mail.substr(start, mail.find("\r\n", start) - start);
}

// Drops every CR, so text sent with CRLF compares with the LF text the test wrote.
std::string WithoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

TEST(MailAddressText, NamesAndAddressesAreReadAsMailProgramsReadThem) {
  const struct {
    const char* text;
    const char* name;
    const char* address;
  } cases[] = {
      {"\"Front Desk, Lobby\" <desk@example.net>", "Front Desk, Lobby", "desk@example.net"},
      {"\"Ann \\\"Boss\\\" Lee\" <ann@x.com>", "Ann \"Boss\" Lee", "ann@x.com"},
      {"\"a <b>\" <c@x.com>", "a <b>", "c@x.com"},
      {"Night Desk <desk@example.org>", "Night Desk", "desk@example.org"},
      {"desk@example.net (Front Desk, Lobby)", "Front Desk, Lobby", "desk@example.net"},
      // A lone quote is a character of the name.
      {"\"Front Desk <desk@x.com>", "\"Front Desk", "desk@x.com"},
  };
  // The constructor must take the quoted name with commas, escaped quotes or angle brackets, or
  // the name in parentheses after the address, and split off the bare address.
  for (const auto& c : cases) {
    const CMailAddress address{CString(c.text)};
    EXPECT_EQ(address.m_strFriendlyName, c.name) << c.text;
    EXPECT_EQ(address.m_strEmailAddress, c.address) << c.text;
  }
}

// Commas and semicolons separate addresses only outside quotes and parentheses. So "Smith, Joe"
// gives two entries, the first with "Smith" as its address, and a list of only separators gives
// none.
TEST(MailAddressText, ListsAreCutOnlyBetweenAddresses) {
  const struct {
    const char* list;
    std::vector<std::string> addresses;  // name|address
  } cases[] = {
      {"\"Front Desk, Lobby\" <desk@example.net>; b@x.com", {"Front Desk, Lobby|desk@example.net", "|b@x.com"}},
      {"a@x.com (Desk; Lobby), Ann <ann@x.com>", {"Desk; Lobby|a@x.com", "Ann|ann@x.com"}},
      {"Smith, Joe <joe@x.com>", {"|Smith", "Joe|joe@x.com"}},
      {" , ;; ", {}},
  };
  for (const auto& c : cases) {
    std::vector<CMailAddress> parsed;
    ParseAddressList(c.list, parsed);
    std::vector<std::string> got;
    // Each entry becomes name|address, so an empty name shows as a leading bar.
    for (const CMailAddress& a : parsed) got.push_back((a.m_strFriendlyName + "|" + a.m_strEmailAddress).str());
    EXPECT_EQ(got, c.addresses) << c.list;
  }
}

TEST(MailAddressText, DisplayFormsQuoteOrEncodeNamesThatNeedIt) {
  const std::string long80(80, 'a');
  const struct {
    std::string name;
    std::string display;
  } cases[] = {
      {"Ann Example", "Ann Example <a@x.com>"},
      {"Front Desk, Lobby", "\"Front Desk, Lobby\" <a@x.com>"},
      {"cam@example.org", "\"cam@example.org\" <a@x.com>"},
      {"J. Smith", "\"J. Smith\" <a@x.com>"},
      {"Ann \"Boss\" Lee", "\"Ann \\\"Boss\\\" Lee\" <a@x.com>"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e, T\xC3\xABst",
       "=?UTF-8?q?Gr=C3=B6=C3=9Fe=2C_T=C3=ABst?= <a@x.com>"},
      {long80 + "\xC3\xA9", "=?UTF-8?q?" + long80.substr(0, 70) + "?= =?UTF-8?q?aaaaaaaaaa=C3=A9?= <a@x.com>"},
  };
  // Plain words stay bare. A comma, '@', dot or quote makes the name quoted, with inner quotes
  // escaped. Non-ASCII bytes give Q-encoded words where a comma is =2C and a space _. The
  // 80-letter name plus two bytes splits into two encoded words, with 70 letters in the first.
  for (const auto& c : cases) {
    EXPECT_EQ(CMailAddress(c.name.c_str(), "a@x.com").GetDisplayForm(TRUE, "UTF-8"), c.display) << c.name;
  }
}

// The envelope carries each bare address once; the header each name as written, quoted
// or encoded where it must be. A mail with no recipient is refused before MAIL FROM.
TEST(MailEnvelope, EachFormGivesBareAddressesOnceAndTheNamesAsWritten) {
  const struct {
    const char* what;
    const char* to;
    const char* from;
    std::vector<std::string> envelope;
    const char* toLine;
    const char* fromLine;
  } cases[] = {
      {"plain",
       "guard@example.org",
       "cam@example.org",
       {"MAIL FROM:<cam@example.org>", "RCPT TO:<guard@example.org>"},
       "To: guard@example.org",
       "From: cam@example.org"},
      {"a quoted name with a comma",
       "\"Front Desk, Lobby\" <desk@example.net>",
       "cam@example.org",
       {"MAIL FROM:<cam@example.org>", "RCPT TO:<desk@example.net>"},
       "To: \"Front Desk, Lobby\" <desk@example.net>",
       "From: cam@example.org"},
      {"two addresses, one named twice",
       "a@example.net; Ann Example <ann@example.net>, a@example.net",
       "cam@example.org",
       {"MAIL FROM:<cam@example.org>", "RCPT TO:<a@example.net>", "RCPT TO:<ann@example.net>"},
       "To: a@example.net,Ann Example <ann@example.net>,a@example.net",
       "From: cam@example.org"},
      {"a From with a name",
       "guard@example.org",
       "Gr\xC3\xB6\xC3\x9F"
       "e T\xC3\xABst <from@example.org>",
       {"MAIL FROM:<from@example.org>", "RCPT TO:<guard@example.org>"},
       "To: guard@example.org",
       "From: =?UTF-8?q?Gr=C3=B6=C3=9Fe_T=C3=ABst?= <from@example.org>"},
      {"no recipient", " ,; ;", "cam@example.org", {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Greeting and HELO reply, then one MAIL FROM or RCPT TO exchange per expected envelope line.
    // Each is matched only by prefix, so the exact lines are compared afterwards from what the
    // server received.
    S::Script script = {S::Send("220 fake ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n")};
    for (size_t i = 0; i < c.envelope.size(); ++i) {
      script.push_back(S::ExpectPrefix(i == 0 ? "MAIL FROM:" : "RCPT TO:"));
      script.push_back(S::Send("250 ok\r\n"));
    }
    // Only a mail with recipients gets the DATA exchange; a refused one goes straight to QUIT.
    if (!c.envelope.empty()) {
      for (const S::Step& step : {S::Expect("DATA"), S::Send("354 go\r\n"), S::ReadData(), S::Send("250 queued\r\n")}) {
        script.push_back(step);
      }
    }
    script.push_back(S::Expect("QUIT"));
    script.push_back(S::Send("221 bye\r\n"));
    S server({script});
    {
      RecordingConnection connection;
      ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
      CMailMessage message;
      Fill(message, c.to, c.from, "Motion at the door.");
      EXPECT_EQ(connection.SendMessage(message), !c.envelope.empty());
      if (c.envelope.empty()) {
        // A refused mail names its reason and leaves ERROR_INVALID_DATA as the last error.
        EXPECT_EQ(connection.GetFailureReason(), "the mail has no recipient");
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
      }
    }
    server.Finish();
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
    std::vector<std::string> envelope;
    for (const std::string& line : server.Received()) {
      // rfind at position 0 tests for a prefix. Envelope commands are kept in order, so an address
      // sent twice would fail the comparison.
      if (line.rfind("MAIL ", 0) == 0 || line.rfind("RCPT ", 0) == 0) envelope.push_back(line);
    }
    EXPECT_EQ(envelope, c.envelope);
    if (c.envelope.empty()) continue;
    EXPECT_EQ(server.Data().size(), 1u);
    if (server.Data().empty()) continue;
    // The leading CRLF lets HeaderLine match a header on the mail's first line.
    const std::string mail = "\r\n" + server.Data()[0];
    EXPECT_EQ(HeaderLine(mail, "To: "), c.toLine);
    EXPECT_EQ(HeaderLine(mail, "From: "), c.fromLine);
  }
}

// A mail that has no recipient at all is refused before any server is asked, and says why.
TEST(MailEnvelope, AMailWithoutARecipientAsksNoServer) {
  // An empty To and one of only separators and spaces both count as no recipient.
  for (const char* to : {"", " ,; ;"}) {
    SCOPED_TRACE(std::string("To \"") + to + "\"");
    // Greets and closes; Taken staying 0 shows that no connection was made.
    S server({{S::Send("220 fake ready\r\n"), S::Close()}});
    CMailMessage message;
    Fill(message, to, "cam@example.org", "Motion at the door.");
    DWORD error = 0;
    CString failure;
    RecordingConnection connection;
    EXPECT_EQ(SendMailWithLogin(connection, "127.0.0.1", "", "", message, error, server.Port(), &failure),
              MAIL_SEND_FAILED);
    EXPECT_EQ(failure.str(), "the mail has no recipient");
    EXPECT_EQ(error, DWORD(ERROR_INVALID_DATA));
    EXPECT_EQ(server.Taken(), 0);
  }
}

// Python's email package (policy default) reads every part and header of the mails
// the server took without a defect, and finds each name, and each file's, as written.
TEST(MailForms, EveryMailParsesWithoutDefects) {
  SmtpPeer peer(R"({"authMethods":[]})");
  ASSERT_TRUE(peer.Running()) << peer.Error();
  TempFolder folder;
  // One line per defect in any part or header and one per attachment name, then the From and To
  // addresses as name=address joined by '|'. A mail without defects prints only file and address
  // lines.
  const std::string check = folder.Write("check.py", R"(import sys, email, email.policy
message = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
for part in message.walk():
    for defect in part.defects:
        print('defect', part.get_content_type(), repr(defect))
    for name, value in part.items():
        for defect in getattr(value, 'defects', ()):
            print('defect', name, repr(defect))
    if part.get_filename():
        print('file', part.get_filename())
for name in ('From', 'To'):
    print(name, '|'.join(a.display_name + '=' + a.addr_spec for a in message[name].addresses))
)");
  const std::string to =
      "\"Front Desk, Lobby\" <desk@example.net>; Gr\xC3\xB6\xC3\x9F"
      "e T\xC3\xABst <g@example.net>";
  // The From name keeps its comma, and both To names come back as written.
  const std::string names =
      "From Camera, Front=cam@example.org\n"
      "To Front Desk, Lobby=desk@example.net|Gr\xC3\xB6\xC3\x9F"
      "e T\xC3\xABst=g@example.net\n";
  const struct {
    const char* what;
    std::vector<std::string> attachments;
    size_t lineLength;
  } cases[] = {
      {"one part", {}, 40},
      {"one part with a long line", {}, 2000},
      {"attachments",
       {"20090305142509.jpg", "snap 1.jpg",
        "Gr\xC3\xB6\xC3\x9F"
        "e.jpg"},
       40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMailMessage message;
    // The body is one line of x's of the case's length; 2000 goes past SMTP's limit.
    Fill(message, to.c_str(), "Camera, Front <cam@example.org>", std::string(c.lineLength, 'x').c_str());
    for (const std::string& name : c.attachments) {
      CMailBodyPart attachment;
      ASSERT_TRUE(attachment.SetFileName(folder.Write(name, "picture").c_str()));
      message.AddBodyPart(attachment);
    }
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", peer.Port(), ""));
    ASSERT_TRUE(connection.SendMessage(message)) << connection.GetLastResponse().str();
    const auto mail = peer.WaitFor("mail", kEventMs);
    ASSERT_TRUE(mail);
    // The peer's raw copy of the mail goes to a file for the script.
    const std::string eml = folder.Write("mail.eml", mail->Get("raw"));
    // Stderr is joined to stdout so that a Python traceback shows in the compared output and the
    // failure message.
    FILE* python = popen(("python3 " + check + " " + eml + " 2>&1").c_str(), "r");
    ASSERT_NE(python, nullptr);
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0, at end of the output.
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, python)) > 0;) output.append(buffer, got);
    EXPECT_EQ(pclose(python), 0) << output;
    std::string files;
    for (const std::string& name : c.attachments) files += "file " + name + "\n";
    // File lines come first, in the order the attachments were added, then From and To.
    EXPECT_EQ(output, files + names);
  }
}

// A strict server refuses a mail with a line over SMTP's 998 characters: such a text is
// folded so that it arrives whole, as written; a text within the limit goes unchanged.
TEST(MailForms, ALineLongerThanSmtpAllowsArrivesAsWritten) {
  // This peer refuses any line over 998 characters.
  SmtpPeer peer(R"({"authMethods":[],"maxLineLength":998})");
  ASSERT_TRUE(peer.Running()) << peer.Error();
  TempFolder folder;
  std::string line2000;
  // Each unit is 10 bytes: a tab unit nine times out of ten, and each tenth a unit with non-ASCII
  // bytes, '=', '?' and '_'. 200 units make a 2000-byte line.
  for (int i = 0; i < 200; ++i) line2000 += i % 10 == 9 ? "caf\xC3\xA9 =?_ " : "abcdefgh\t ";
  // The 990-character line stays within the limit and is expected as written. The dot line is
  // exactly 998 characters and still is expected not to appear as written.
  const struct {
    const char* what;
    std::string line;  // the longest line of the text
    bool attached;
    bool unchanged;  // it goes as it is, without a transfer encoding
  } cases[] = {
      {"one part, 2000 characters", line2000, false, false},
      {"one part, 990 characters", std::string(990, 'y'), false, true},
      {"one part, 998 characters after a dot", "." + std::string(997, 'z'), false, false},
      {"with an attachment, 2000 characters", line2000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The long line stands between two short ones. The peer's decoded text, without CRs, must
    // equal it plus a final LF.
    const std::string text = "Start\n" + c.line + "\nEnd";
    CMailMessage message;
    Fill(message, "guard@example.org", "cam@example.org", text.c_str());
    if (c.attached) {
      ASSERT_EQ(message.AddAttachmentList(folder.Write("snap.jpg", "picture").c_str()), 1);
    }
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", peer.Port(), ""));
    EXPECT_TRUE(connection.SendMessage(message)) << connection.GetLastResponse().str();
    const auto mail = peer.WaitFor("mail", kEventMs);
    ASSERT_TRUE(mail);
    EXPECT_EQ(WithoutCr(mail->Get("text")), text + "\n");
    // Only a line sent unencoded appears whole between CRLFs in the raw mail.
    EXPECT_EQ(mail->Get("raw").find("\r\n" + c.line + "\r\n") != std::string::npos, c.unchanged);
  }
}

}  // namespace
