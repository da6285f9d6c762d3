// The SMTP client against a real SMTP server (smtp-server, with mailparser reading
// back what it received), on a free loopback port.
#include "mail/mail_message.h"
#include "mail/mail_seams.h"
#include "mail/mail_sender.h"
#include "mail_test_support.h"
#include "smtp_peer.h"

#include <qlwin/error.h>
#include <qlwin/winsock.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Upper bound on each wait for a peer event; a wait returns as soon as its event arrives.
constexpr int kEventMs = 10000;
// Offers three login methods and one user whose credentials match those the tests pass to Connect.
const char kFullServer[] = R"({"authMethods":["LOGIN","PLAIN","CRAM-MD5"],"users":{"alarm":"s3cret pass"}})";

// Read in binary so the fixture's CR LF line ends are kept for a byte-for-byte comparison.
std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(QL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Drops every CR so the text compares with LF-only expectations, whatever line ends the peer
// reports.
std::string WithoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The mail both senders build, with the attachments given.
std::unique_ptr<CMailMessage> BuildNotification(const CString& attachments) {
  auto message = std::make_unique<CMailMessage>();
  message->SetMultipart(FALSE);
  message->SetCharset("iso-8859-1");
  message->AddRecipientList("Ann Example <ann@example.com>; bob@example.com", RECIPIENT_TO);
  message->m_strSubject = "Alarm: motion in zone 1";
  // The lone "." line checks dot-stuffing, and \xE9 is a Latin-1 byte under the charset set above,
  // expected back in its UTF-8 form.
  message->SetBodyText("Motion was detected at the front door.\n.\nA line with caf\xE9.");
  if (!attachments.IsEmpty()) message->AddAttachmentList(attachments);
  message->m_From = CMailAddress("cam@example.com");
  message->m_strMailer = "";
  return message;
}

class SmtpPeerTest : public ::testing::Test {
 protected:
  // Starts the peer; a missing installation fails the test with the reason.
  SmtpPeer& Start(const std::string& config) {
    // Assigning replaces any earlier peer, which is stopped only after the new one has started.
    m_peer = std::make_unique<SmtpPeer>(config);
    // EXPECT rather than ASSERT because a reference is returned; callers stop on their own
    // ASSERT_TRUE(Running()).
    EXPECT_TRUE(m_peer->Running()) << m_peer->Error();
    return *m_peer;
  }

  // Held so the peer lives until the fixture ends or Start replaces it.
  std::unique_ptr<SmtpPeer> m_peer;
  // Holds the attachment files the tests write.
  TempFolder m_folder;
};

// Each parameter pairs a login constant with the method name the peer reports in its auth event.
class SmtpPeerLogin : public SmtpPeerTest, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(SmtpPeerLogin, DeliversAMailWithAttachmentsByteForByte) {
  const auto [method, methodName] = GetParam();
  // With no login, the peer is started offering no auth methods.
  SmtpPeer& peer = Start(method == SMTP_AUTH_NONE ? R"({"authMethods":[]})" : kFullServer);
  ASSERT_TRUE(peer.Running());
  // Binary attachment contents that must arrive unchanged.
  const std::string picture = PseudoRandomBytes(5000, 1);
  const std::string thumbnail = PseudoRandomBytes(100, 2);
  auto message = BuildNotification(CString(m_folder.Write("snap1.jpg", picture).c_str()) + ", " +
                                   m_folder.Write("snap2.jpg", thumbnail).c_str());
  message->AddRecipient(CMailAddress("carl@example.com"), RECIPIENT_CC);
  message->AddRecipient(CMailAddress("dan@example.com"), RECIPIENT_BCC);
  {
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", method, "alarm", "s3cret pass", peer.Port(), ""));
    EXPECT_TRUE(connection.SendMessage(*message)) << connection.GetLastResponse().str();
    EXPECT_TRUE(connection.Disconnect(TRUE));
    // front() is evaluated only when the check fails, so an empty error list never reaches it.
    EXPECT_TRUE(connection.errors.empty()) << connection.errors.front();
  }
  // The auth event comes before the mail event, and WaitFor drops what it skips, so auth is read
  // first.
  if (method != SMTP_AUTH_NONE) {
    const auto auth = peer.WaitFor("auth", kEventMs);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->Get("method"), methodName);
    EXPECT_EQ(auth->Get("ok"), "1");
  }
  const auto mail = peer.WaitFor("mail", kEventMs);
  ASSERT_TRUE(mail);
  // Get gives an empty string both for a missing field and for an empty one.
  EXPECT_EQ(mail->Get("user"), method == SMTP_AUTH_NONE ? "" : "alarm");
  EXPECT_EQ(mail->Get("from"), "cam@example.com");
  // Envelope recipients in the order sent, the Bcc one included.
  EXPECT_EQ(mail->All("rcpt"),
            (std::vector<std::string>{"ann@example.com", "bob@example.com", "carl@example.com", "dan@example.com"}));
  EXPECT_EQ(mail->Get("subject"), "Alarm: motion in zone 1");
  EXPECT_EQ(WithoutCr(mail->Get("text")), "Motion was detected at the front door.\n.\nA line with caf\xC3\xA9.\n");
  EXPECT_EQ(mail->Get("totext"), "\"Ann Example\" <ann@example.com>, bob@example.com");
  // Attachment names in the order they were attached, matched by the data below.
  EXPECT_EQ(mail->All("attname"), (std::vector<std::string>{"snap1.jpg", "snap2.jpg"}));
  const auto data = mail->All("attdata");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_TRUE(data[0] == picture);
  EXPECT_TRUE(data[1] == thumbnail);
  EXPECT_EQ(mail->Get("raw").find("\r\nDcc:"), std::string::npos);
  // The Bcc recipient is in the envelope but must appear nowhere in the stored message.
  EXPECT_EQ(mail->Get("raw").find("dan@example.com"), std::string::npos) << "Bcc must not reach the header";
}

INSTANTIATE_TEST_SUITE_P(Methods, SmtpPeerLogin,
                         ::testing::Values(std::make_pair(int{SMTP_AUTH_LOGIN}, "LOGIN"),
                                           std::make_pair(int{SMTP_AUTH_CRAM_MD5}, "CRAM-MD5"),
                                           std::make_pair(int{SMTP_AUTH_NONE}, "")),
                         [](const auto& info) {
                           // The first branch is a std::string so the conditional's operands share
                           // a type; names come out as NoLogin, Login and CramMd5.
                           return info.param.first == SMTP_AUTH_NONE    ? std::string("NoLogin")
                                  : info.param.first == SMTP_AUTH_LOGIN ? "Login"
                                                                        : "CramMd5";
                         });

// Whole mails as the server stored them, against hand-written fixtures; boundaries
// and date are fixed.
TEST_F(SmtpPeerTest, MailsMatchTheirFixturesByteForByte) {
  SmtpPeer& peer = Start(kFullServer);
  ASSERT_TRUE(peer.Running());
  // A fixed zone, together with the seams below, makes the Date header and boundaries identical on
  // every run.
  const char* zone = "<+0200>-2";
  setenv("TZ", zone, 1);
  tzset();
  int boundaries = 0;
  ScopedMailSeams seams(
      [&boundaries] {
        CString boundary;
        // Numbered boundaries: the first is 00000000-0000-4000-8000-000000000001, the next ends in
        // 2.
        boundary.Format("00000000-0000-4000-8000-%012d", ++boundaries);
        return boundary;
      },
      [] { return time_t{1700000000}; });

  const std::string first = m_folder.Write("snap1.jpg", "012345678901234567890123456789012345678901234567890123456789");
  // The length is given so the string keeps its embedded zero byte and all 11 bytes are written.
  const std::string second = m_folder.Write("snap2.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11));
  const struct {
    CString attachments;
    const char* fixture;
  } cases[] = {{"", "text_only.eml"}, {CString(first.c_str()) + "," + second.c_str(), "two_attachments.eml"}};
  for (const auto& c : cases) {
    // Reset for each case so each mail's boundaries start again at 1, as its fixture expects.
    boundaries = 0;
    auto message = BuildNotification(c.attachments);
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN, "alarm", "s3cret pass", peer.Port(), ""));
    ASSERT_TRUE(connection.SendMessage(*message));
    // Each WaitFor consumes one mail event, so the second case reads the second mail.
    const auto mail = peer.WaitFor("mail", kEventMs);
    ASSERT_TRUE(mail);
    // The server keeps the line end before the end-of-data line as the message's last.
    EXPECT_EQ(mail->Get("raw"), ReadFixture(c.fixture) + "\r\n") << c.fixture;
  }
  // TZ is cleared and tzset() rerun so later tests see the default zone again.
  unsetenv("TZ");
  tzset();
}

// The senders' login order ends at the first method that gets the mail in: a server
// that greets without a login but then asks for one (530) is not the end of it.
TEST_F(SmtpPeerTest, LoginOrderReachesTheMethodTheServerWants) {
  // errors is the exact sequence the sender records from the methods that fail before one
  // delivers.
  const struct {
    const char* config;
    const char* user;
    std::vector<std::string> errors;
  } cases[] = {
      {R"({"authMethods":["CRAM-MD5"],"users":{"alarm":"s3cret pass"}})",
       "alarm",
       {"CSMTPConnection::AuthLogin, Server does not support AUTH LOGIN",
        "CSMTPConnection::Connect, An unexpected HELO/EHLO response was received",
        "CSMTPConnection::SendMessage, An unexpected MAIL response was received",
        "CSMTPConnection::AuthLoginPlain, Server does not support AUTH LOGIN PLAIN",
        "CSMTPConnection::Connect, An unexpected HELO/EHLO response was received"}},
      {R"({"authMethods":[]})",
       "",
       {"CSMTPConnection::AuthLogin, Server does not support AUTH LOGIN",
        "CSMTPConnection::Connect, An unexpected HELO/EHLO response was received"}},
  };
  for (const auto& c : cases) {
    // Start replaces the previous case's peer on each pass.
    SmtpPeer& peer = Start(c.config);
    ASSERT_TRUE(peer.Running());
    auto message = BuildNotification("");
    RecordingConnection connection;
    DWORD error = 0;
    EXPECT_EQ(SendMailWithLogin(connection, "127.0.0.1", "alarm", "s3cret pass", *message, error, peer.Port()),
              MAIL_SENT);
    EXPECT_EQ(connection.errors, c.errors) << c.config;
    const auto mail = peer.WaitFor("mail", kEventMs);
    ASSERT_TRUE(mail) << c.config;
    // "alarm" shows that a login carried the mail, and "" that none did.
    EXPECT_EQ(mail->Get("user"), c.user);
  }
}

TEST_F(SmtpPeerTest, WrongPasswordFailsEveryMethod) {
  SmtpPeer& peer = Start(kFullServer);
  ASSERT_TRUE(peer.Running());
  auto message = BuildNotification("");
  RecordingConnection connection(1000);
  DWORD error = 0;
  CString failure;
  EXPECT_EQ(SendMailWithLogin(connection, "127.0.0.1", "alarm", "wrong", *message, error, peer.Port(), &failure),
            MAIL_LOGIN_FAILED);
  EXPECT_NE(error, 0u);
  // The server's refusals are what is said, each with its method.
  EXPECT_NE(failure.str().find("AUTH LOGIN: the server answered \"535 "), std::string::npos) << failure.str();
  EXPECT_TRUE(connection.HasError("CSMTPConnection::AuthLogin, AUTH LOGIN authentication was unsuccessful"));
  EXPECT_TRUE(connection.HasError("CSMTPConnection::CramLogin, AUTH CRAM-MD5 authentication was unsuccessful"));
  EXPECT_TRUE(connection.HasError("CSMTPConnection::SendMessage, An unexpected MAIL response was received"));
  // The password itself appears in no recorded error.
  for (const std::string& text : connection.errors) EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
  // The peer reports one refused auth per method, LOGIN before CRAM-MD5.
  for (const char* method : {"LOGIN", "CRAM-MD5"}) {
    const auto auth = peer.WaitFor("auth", kEventMs);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->Get("method"), method);
    EXPECT_EQ(auth->Get("ok"), "0");
  }
  // No mail event within 200 ms: WaitFor yields nullopt at its deadline.
  EXPECT_FALSE(peer.WaitFor("mail", 200));
}

TEST_F(SmtpPeerTest, ServerThatClosesMidDialogueFailsTheSendWithoutKillingTheProgram) {
  // Configured with closeOnMail; the send then fails at the MAIL step.
  SmtpPeer& peer = Start(R"({"authMethods":["LOGIN"],"users":{"alarm":"s3cret pass"},"closeOnMail":true})");
  ASSERT_TRUE(peer.Running());
  auto message = BuildNotification("");
  RecordingConnection connection;
  ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN, "alarm", "s3cret pass", peer.Port(), ""));
  EXPECT_FALSE(connection.SendMessage(*message));
  EXPECT_EQ(GetLastError(), 22u);
  EXPECT_TRUE(connection.HasError("CSMTPConnection::SendMessage, An unexpected MAIL response was received"));
  // Writing on, into the closed connection, is an error and never a signal.
  BOOL sent = TRUE;
  // Up to 50 tries 20 ms apart, about a second: early sends may still succeed before the reset
  // arrives, and the loop ends at the first failure.
  for (int i = 0; i < 50 && sent; ++i) {
    sent = connection.m_Socket.Send("NOOP\r\n", 6);
    if (sent) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(sent);
  // The failure surfaces as WSAECONNRESET, with the test process still running.
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  // Disconnect reports failure on the dropped connection.
  EXPECT_FALSE(connection.Disconnect(TRUE));
}

// A server that never greets is given up once: no QUIT is said into the silent
// connection, nor its reply waited for.
TEST_F(SmtpPeerTest, SilentServerTimesOutOnce) {
  // In silent mode the peer accepts connections but never greets.
  SmtpPeer& peer = Start(R"({"mode":"silent"})");
  ASSERT_TRUE(peer.Running());
  RecordingConnection connection(300);
  EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN, "alarm", "s3cret pass", peer.Port(), ""));
  EXPECT_EQ(connection.errors,
            (std::vector<std::string>{"CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server",
                                      "CSMTPConnection::Connect, An unexpected SMTP login response was received"}));
  EXPECT_EQ(GetLastError(), DWORD(WSAETIMEDOUT));
  EXPECT_EQ(connection.replies.size(), 1u);
}

}  // namespace
