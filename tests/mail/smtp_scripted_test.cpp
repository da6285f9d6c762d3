// The SMTP client against scripted peers: the login and reply forms that real
// servers do not speak, and socket failures without any server.
#include "loopback_listener.h"
#include "mail/mail_message.h"
#include "mail/mail_sender.h"
#include "mail_test_support.h"
#include "scripted_server.h"

#include <qlwin/error.h>
#include <qlwin/winsock.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using S = ScriptedServer;

// A reply time-out that the tests below must never wait out.
constexpr DWORD kLongTimeoutMs = 5000;

S::Script Quit() { return {S::Expect("QUIT"), S::Send("221 bye\r\n")}; }

S::Script Join(std::initializer_list<S::Script> parts) {
  S::Script joined;
  for (const S::Script& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

S::Script GreetEhlo(const std::string& ehloReply) {
  return {S::Send("220 fake ready\r\n"), S::ExpectPrefix("EHLO "), S::Send(ehloReply)};
}

void ExpectClean(S& server) {
  server.Finish();
  for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
}

TEST(SmtpLogin, AuthLoginPlainAnswersClearTextPromptsInClearText) {
  S server({Join({GreetEhlo("250-fake\r\n250 AUTH LOGIN PLAIN\r\n"),
                  {S::Expect("AUTH LOGIN PLAIN"), S::Send("334 Username:\r\n"), S::Expect("alarm"),
                   S::Send("334 password:\r\n"), S::Expect("s3cret"), S::Send("235 welcome\r\n")},
                  Quit()})});
  {
    RecordingConnection connection;
    EXPECT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN_PLAIN, "alarm", "s3cret", server.Port(), ""));
    EXPECT_TRUE(connection.Disconnect(TRUE));
    EXPECT_TRUE(connection.errors.empty());
  }
  ExpectClean(server);
}

TEST(SmtpLogin, AuthLoginPlainFailsUnlessThePasswordIsAskedFor) {
  S server({Join(
      {GreetEhlo("250 AUTH LOGIN PLAIN\r\n"),
       {S::Expect("AUTH LOGIN PLAIN"), S::Send("334 Username:\r\n"), S::Expect("alarm"), S::Send("334 Account:\r\n")},
       Quit()})});
  {
    RecordingConnection connection;
    EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN_PLAIN, "alarm", "s3cret", server.Port(), ""));
    EXPECT_TRUE(
        connection.HasError("CSMTPConnection::AuthLoginPlain, AUTH LOGIN PLAIN authentication was unsuccessful"));
    EXPECT_TRUE(connection.HasError("CSMTPConnection::Connect, An unexpected HELO/EHLO response was received"));
  }
  ExpectClean(server);
}

TEST(SmtpLogin, AuthLoginPlainSendsNoUserNameToEncodedPrompts) {
  S server({Join({GreetEhlo("250 AUTH LOGIN PLAIN\r\n"),
                  {S::Expect("AUTH LOGIN PLAIN"), S::Send("334 VXNlcm5hbWU6\r\n")},
                  {S::ReadRest()}})});
  {
    RecordingConnection connection(300);
    EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN_PLAIN, "alarm", "s3cret", server.Port(), ""));
    EXPECT_TRUE(connection.HasError("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server"));
    EXPECT_TRUE(connection.HasError(
        "CSMTPConnection::AuthLoginPlain, Server did not response correctly to AUTH LOGIN PLAIN username field"));
  }
  ExpectClean(server);
  // Nothing after AUTH: no user name, and no QUIT into a dialogue whose reply never came.
  EXPECT_EQ(server.Data(), std::vector<std::string>{""});
}

// The prompts of AUTH LOGIN are not fixed by any standard: the first is answered with the
// user name, the second with the password, whatever they say; a refused password is said
// as the server's answer.
TEST(SmtpLogin, AuthLoginAnswersWhateverItsPromptsSay) {
  const struct {
    const char* name;
    const char* first;
    const char* second;
  } cases[] = {
      {"the usual", "VXNlcm5hbWU6", "UGFzc3dvcmQ6"},
      {"User Name, with a trailing zero byte", "VXNlciBOYW1lAA==", "UGFzc3dvcmQA"},
      {"lower case without colons", "dXNlcm5hbWU=", "cGFzc3dvcmQ="},
      {"empty", "", ""},
      {"not Base64 at all", "Your login?", "And your secret?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto login = [&](const char* answer) {
      return Join({GreetEhlo("250-fake\r\n250 AUTH LOGIN\r\n"),
                   {S::Expect("AUTH LOGIN"), S::Send(std::string("334 ") + c.first + "\r\n"), S::Expect("YWxhcm0="),
                    S::Send(std::string("334 ") + c.second + "\r\n"), S::Expect("czNjcmV0"), S::Send(answer)},
                   Quit()});
    };
    S server({login("235 ok\r\n"), login("535 5.7.8 bad credentials\r\n")});
    {
      RecordingConnection connection;
      EXPECT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN, "alarm", "s3cret", server.Port(), ""));
      EXPECT_TRUE(connection.Disconnect(TRUE));
      EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN, "alarm", "s3cret", server.Port(), ""));
      EXPECT_TRUE(connection.HasError("CSMTPConnection::AuthLogin, AUTH LOGIN authentication was unsuccessful"));
      EXPECT_EQ(connection.GetFailureReason().str(), "the server answered \"535 5.7.8 bad credentials\"");
    }
    ExpectClean(server);
  }
}

// RFC 2195, section 2: the CRAM-MD5 example exchange.
TEST(SmtpLogin, CramMd5AnswersTheRfc2195Example) {
  S server(
      {Join({GreetEhlo("250 AUTH CRAM-MD5\r\n"),
             {S::Expect("AUTH CRAM-MD5"), S::Send("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"),
              S::Expect("dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw"), S::Send("235 ok\r\n")},
             Quit()})});
  {
    RecordingConnection connection;
    EXPECT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_CRAM_MD5, "tim", "tanstaaftanstaaf", server.Port(), ""));
  }
  ExpectClean(server);
}

TEST(SmtpReplies, MultiLineReplySplitAcrossReadsIsReadWhole) {
  S server({Join({{S::Send("220 fake ready\r\n"), S::ExpectPrefix("EHLO "), S::Send("250-fake.example\r\n250-SIZE"),
                   S::Pause(200), S::Send(" 1000\r\n250 AUTH LOGIN\r\n")},
                  {S::Expect("AUTH LOGIN"), S::Send("334 VXNlcm5hbWU6\r\n"), S::Expect("YWxhcm0="),
                   S::Send("334 UGFzc3dvcmQ6\r\n"), S::Expect("czNjcmV0"), S::Send("235 ok\r\n")},
                  Quit()})});
  {
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_LOGIN, "alarm", "s3cret", server.Port(), ""));
    ASSERT_GE(connection.replies.size(), 2u);
    EXPECT_EQ(connection.replies[1].text, "250-fake.example\r\n250-SIZE 1000\r\n250 AUTH LOGIN");
  }
  ExpectClean(server);
}

// A reply whose lines arrive in separate reads is complete only with its last line, one
// that is not a continuation line (a code followed by '-'): a greeting of two lines a
// moment apart, and a HELO or EHLO reply cut after a continuation line whose text already
// holds "250 ", are each read whole, and the dialogue stays in step with every login.
TEST(SmtpReplies, LinesOfAReplyInSeparateReadsAreReadWhole) {
  const S::Script greeting = {S::Send("220-fake.example ESMTP\r\n"), S::Pause(500),
                              S::Send("220 fake.example ready\r\n")};
  // Cut after a continuation line that names an address ending in 250.
  const auto splitReply = [](const std::string& last) {
    return S::Script{S::Send("250-fake.example greets 10.0.0.250 \r\n"), S::Pause(300), S::Send(last)};
  };
  const S::Script mail = {S::Expect("MAIL FROM:<cam@example.org>"),
                          S::Send("250 ok\r\n"),
                          S::Expect("RCPT TO:<guard@example.org>"),
                          S::Send("250 ok\r\n"),
                          S::Expect("DATA"),
                          S::Send("354 go\r\n"),
                          S::ReadData(),
                          S::Send("250 queued\r\n")};
  const struct {
    const char* name;
    int method;
    S::Script login;
  } cases[] = {
      {"no login", SMTP_AUTH_NONE, Join({{S::ExpectPrefix("HELO ")}, splitReply("250 HELP\r\n")})},
      {"AUTH LOGIN", SMTP_AUTH_LOGIN,
       Join({{S::ExpectPrefix("EHLO ")},
             splitReply("250 AUTH LOGIN\r\n"),
             {S::Expect("AUTH LOGIN"), S::Send("334 VXNlcm5hbWU6\r\n"), S::Expect("YWxhcm0="),
              S::Send("334 UGFzc3dvcmQ6\r\n"), S::Expect("czNjcmV0"), S::Send("235 ok\r\n")}})},
      {"AUTH LOGIN PLAIN", SMTP_AUTH_LOGIN_PLAIN,
       Join({{S::ExpectPrefix("EHLO ")},
             splitReply("250 AUTH LOGIN PLAIN\r\n"),
             {S::Expect("AUTH LOGIN PLAIN"), S::Send("334 Username:\r\n"), S::Expect("alarm"),
              S::Send("334 password:\r\n"), S::Expect("s3cret"), S::Send("235 ok\r\n")}})},
      {"AUTH CRAM-MD5", SMTP_AUTH_CRAM_MD5,
       Join({{S::ExpectPrefix("EHLO ")},
             splitReply("250 AUTH CRAM-MD5\r\n"),
             {S::Expect("AUTH CRAM-MD5"), S::Send("334 PDEyMzQ1QGZha2UuZXhhbXBsZT4=\r\n"), S::ExpectPrefix("YWxhcm0g"),
              S::Send("235 ok\r\n")}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S server({Join({greeting, c.login, mail, Quit()})});
    {
      RecordingConnection connection;
      ASSERT_TRUE(connection.Connect("127.0.0.1", c.method, "alarm", "s3cret", server.Port(), ""));
      ASSERT_FALSE(connection.replies.empty());
      EXPECT_EQ(connection.replies[0].text, "220-fake.example ESMTP\r\n220 fake.example ready");
      CMailMessage message;
      message.AddRecipientList("guard@example.org", RECIPIENT_TO);
      message.m_From = CMailAddress("cam@example.org", "cam@example.org");
      message.SetBodyText("Motion at the door.");
      EXPECT_TRUE(connection.SendMessage(message)) << connection.GetLastResponse().str();
      for (const std::string& error : connection.errors) ADD_FAILURE() << error;
    }
    ExpectClean(server);
    ASSERT_EQ(server.Data().size(), 1u);
    EXPECT_NE(server.Data()[0].find("Motion at the door."), std::string::npos);
  }
}

TEST(SmtpReplies, LongAndMultiLineRepliesAndADotStuffedMail) {
  std::string longReply;
  for (int i = 0; i < 12; ++i) longReply += "250-" + std::string(40, static_cast<char>('a' + i)) + "\r\n";
  longReply += "250 done\r\n";
  S server(
      {Join({{S::Send("220-first line\r\n220 second line\r\n"), S::ExpectPrefix("HELO "), S::Send(longReply),
              S::Expect("MAIL FROM:<>"), S::Send("250 ok\r\n"), S::Expect("RCPT TO:<a@x.com>"), S::Send("250 ok\r\n"),
              S::Expect("DATA"), S::Send("354 go\r\n"), S::ReadData(), S::Send("250 queued\r\n")},
             Quit()})});
  {
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
    ASSERT_EQ(connection.replies.size(), 2u);
    EXPECT_EQ(connection.replies[0].text, "220-first line\r\n220 second line");
    EXPECT_EQ(connection.replies[1].text, longReply.substr(0, longReply.size() - 2));
    CMailMessage message;
    message.AddRecipientList("a@x.com", RECIPIENT_TO);
    message.SetBodyText(".hidden\n..two\nend");
    EXPECT_TRUE(connection.SendMessage(message));
  }
  ExpectClean(server);
  ASSERT_EQ(server.Data().size(), 1u);
  const std::string& data = server.Data()[0];
  EXPECT_EQ(data.substr(data.find("\r\n\r\n") + 4), "..hidden\r\n...two\r\nend\r\n");
}

TEST(SmtpReplies, ReplyWithoutTheExpectedCodeFailsWithProtocolError) {
  S server({Join({{S::Send("554 no service\r\n")}, Quit()})});
  {
    RecordingConnection connection;
    EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
    ASSERT_FALSE(connection.replies.empty());
    EXPECT_EQ(connection.replies[0].text, "554 no service");
    EXPECT_EQ(connection.GetLastReplyCode(), 221);
    EXPECT_TRUE(connection.HasError("CSMTPConnection::Connect, An unexpected SMTP login response was received"));
  }
  ExpectClean(server);
}

// The reply time-out bounds the whole reply, from the start of its wait to its last byte:
// a server that keeps sending a little, or never ends its reply, is given up as soon as
// a silent one. Each server below would hold the client for seconds with a time-out for
// each read alone.
TEST(SmtpReplies, TheTimeOutBoundsTheWholeReplyNotEachRead) {
  constexpr DWORD kTimeoutMs = 500;
  struct Case {
    const char* name;
    S::Script script;
    int nMethod;
    size_t nReply;  // the reply that times out
  };
  const Case cases[] = {
      {"silent", S::Silent(4000), SMTP_AUTH_NONE, 0},
      {"a byte every 100 ms", S::TrickledGreeting(100), SMTP_AUTH_NONE, 0},
      {"continuation lines without end", S::EndlessEhloReply(50, 80), SMTP_AUTH_LOGIN, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S server({c.script});
    RecordingConnection connection(kTimeoutMs);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection.Connect("127.0.0.1", c.nMethod, "alarm", "s3cret", server.Port(), ""));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_GT(connection.replies.size(), c.nReply);
    EXPECT_FALSE(connection.replies[c.nReply].ok);
    EXPECT_TRUE(connection.HasError("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server"));
    // Nothing more is waited for on a connection whose reply never came: no QUIT reply.
    EXPECT_EQ(connection.replies.size(), c.nReply + 1);
    EXPECT_LT(took, std::chrono::milliseconds(3 * kTimeoutMs + 700));
    std::cout << "[ held ] " << c.name << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms\n";
  }
}

// A loopback peer that takes what it is sent at its own pace: so many bytes, then a
// pause, for at most 15 s. Its receive buffer has the size given, so that the sender
// sees its reads soon.
class PacedReader {
 public:
  PacedReader(int receiveBuffer, size_t bytesPerRead, int millisecondsBetween) {
    m_listener = ListenOnLoopback(1, m_port);
    if (m_listener < 0) return;
    setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    m_thread = std::thread([this, bytesPerRead, millisecondsBetween] {
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::vector<char> buffer(bytesPerRead);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (!m_stop && std::chrono::steady_clock::now() < end) {
        if (recv(client, buffer.data(), buffer.size(), MSG_DONTWAIT) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(millisecondsBetween));
      }
      close(client);
    });
  }
  ~PacedReader() {
    m_stop = true;
    shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_listener);
  }
  PacedReader(const PacedReader&) = delete;
  PacedReader& operator=(const PacedReader&) = delete;
  int Port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A mail socket whose send buffer has the size given rather than one the system adapts.
class FixedBufferSocket : public CMailSocket {
 public:
  bool SetSendBuffer(int bytes) { return setsockopt(m_hSocket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0; }
};

// The send time-out counts from the last byte the peer took, and the whole send may take
// the time-out plus its bytes at the minimum rate: a peer that reads steadily never fails
// it, however long the whole takes; one that takes a byte now and then fails it after the
// time-out; one that keeps taking a little, but too little in all, fails it at the bound.
TEST(SmtpSocket, TheSendTimeOutCountsFromTheLastByteThePeerTook) {
  struct Case {
    const char* name;
    int sendBuffer;
    int receiveBuffer;
    size_t bytesPerRead;
    int millisecondsBetween;
    DWORD timeoutMs;
    DWORD minBytesPerSecond;
    size_t length;
    bool sent;
    long long atLeastMs;
    long long belowMs;
  };
  const Case cases[] = {
      {"steady, slower than the time-out for the whole", 16 * 1024, 16 * 1024, 32 * 1024, 20, 1000, 500,
       2 * 1024 * 1024, true, 1000, 15000},
      // The system tells of room only when a good part of the large buffer is free again,
      // which this peer takes longer than the time-out to free.
      {"steady, behind a large send buffer", 1024 * 1024, 64 * 1024, 20 * 1024, 50, 1000, 500, 3 * 1024 * 1024, true,
       1000, 15000},
      // With its window closed the peer is waited for until it would have read all it took
      // at the minimum rate: 32 KiB or so, at 64 KiB/s.
      {"a byte every 100 ms", 16 * 1024, 16 * 1024, 1, 100, 1000, 64 * 1024, 2 * 1024 * 1024, false, 900, 3000},
      // The bound: 2 s, plus 400 KiB at 200 KiB/s.
      {"a little all the time, too little in all", 4 * 1024, 4 * 1024, 1024, 50, 2000, 200 * 1024, 400 * 1024, false,
       3800, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacedReader reader(c.receiveBuffer, c.bytesPerRead, c.millisecondsBetween);
    ASSERT_GT(reader.Port(), 0);
    FixedBufferSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.SetSendBuffer(c.sendBuffer));
    ASSERT_TRUE(socket.Connect("127.0.0.1", reader.Port(), nullptr));
    socket.SetSendTimeout(c.timeoutMs, c.minBytesPerSecond);
    const std::string bytes(c.length, 'x');
    const auto start = std::chrono::steady_clock::now();
    const BOOL sent = socket.Send(bytes.data(), static_cast<int>(bytes.size()));
    const DWORD error = GetLastError();
    const long long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ send ] " << c.name << ": " << (sent ? "sent" : "failed") << " after " << took << " ms\n";
    EXPECT_EQ(sent, c.sent);
    if (!c.sent) {
      EXPECT_EQ(error, DWORD(WSAETIMEDOUT));
    }
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_LT(took, c.belowMs);
  }
}

// A mail of about the size given to a@x.com: its text in lines of 70 letters.
void FillMail(CMailMessage& message, size_t size) {
  message.AddRecipientList("a@x.com", RECIPIENT_TO);
  std::string text;
  while (text.size() < size) text += std::string(70, static_cast<char>('a' + text.size() / 72 % 26)) + "\n";
  message.SetBodyText(text.c_str());
}

S::Script UpToData() {
  return {S::Send("220 fake ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"),
          S::Expect("MAIL FROM:<>"),     S::Send("250 ok\r\n"),    S::Expect("RCPT TO:<a@x.com>"),
          S::Send("250 ok\r\n"),         S::Expect("DATA"),        S::Send("354 go\r\n")};
}

// A server that reads the mail slowly but steadily gets it whole, however long the whole
// takes beside the reply time-out, and is asked nothing more (no QUIT) before it has
// answered the end of data: the reply is waited for from the last byte the server took,
// and, once its system has taken all, for as long as reading the whole at the minimum
// rate (500 B/s) takes.
TEST(SmtpSlowServer, AServerThatReadsSteadilyGetsTheMailAndAnswersIt) {
  const struct {
    const char* name;
    // With a small receive buffer the system tells the client of the bytes taken as the
    // buffer opens again, a few seconds apart at this rate, and the server still reads
    // what the buffer holds once the client has seen all taken: the time-out is scaled
    // down only so far. With the system's own, it takes the whole mail at once.
    int receiveBuffer;
    DWORD timeoutMs;
    int bytesPerSecond;
    size_t size;
    DWORD minRate;
  } cases[] = {
      {"600 B/s through a small receive buffer", 2048, 6000, 600, 6000, 500},
      {"600 B/s, its system taking the whole mail at once", 0, 2000, 600, 3000, 500},
      // On loopback a segment is 64 KiB, and its system opens the window again only once
      // one fits: at 30 kB/s that takes twice the time-out, as 520 B/s takes twice 60 s.
      // Scaled down with the minimum rate: 20 kB/s, and a mail larger than the buffers.
      {"30 kB/s, the window opening a segment at a time", 0, 1000, 30000, 220 * 1000, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S server({Join({UpToData(), {S::ReadDataPaced(c.bytesPerSecond), S::Send("250 queued\r\n")}, Quit()})},
             c.receiveBuffer);
    const auto start = std::chrono::steady_clock::now();
    BOOL sent = FALSE;
    {
      RecordingConnection connection(c.timeoutMs, c.minRate);
      ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
      CMailMessage message;
      FillMail(message, c.size);
      sent = connection.SendMessage(message);
      for (const std::string& error : connection.errors)
        ADD_FAILURE() << error << ": " << connection.GetFailureReason().str();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::cout << "[ slow ] " << c.name << ", " << c.size << " bytes: " << (sent ? "sent" : "failed") << " after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_TRUE(sent);
    ExpectClean(server);
    ASSERT_EQ(server.Data().size(), 1u);
    EXPECT_GE(server.Data()[0].size(), c.size);
    // The reading took longer than the reply time-out: a wait counted from the end of the
    // send would have given up.
    EXPECT_GT(took, std::chrono::milliseconds(c.timeoutMs));
  }
}

// A server that reads at the minimum rate and then stops in the middle of a mail is given
// up once, a reply time-out after it stopped (and no later than its system's buffer read
// at that rate), whether the send still waited for it to take more or the reply was
// already waited for; nothing more is sent to it (no closing boundary, no QUIT), and what
// the system still held for it is dropped: reading on once the client has given up, it
// never receives the end of data, so the mail said not sent is not delivered.
TEST(SmtpSlowServer, AServerThatStopsReadingIsGivenUpOnceATimeOutAfterItStopped) {
  constexpr DWORD kTimeoutMs = 1500;
  constexpr int kReceiveBuffer = 2048;
  TempFolder folder;
  const struct {
    const char* name;
    size_t attachment;   // bytes of an attached file, besides a text of 12000
    int bytesPerSecond;  // the server's, and the minimum rate
    size_t stopAfter;
  } cases[] = {
      {"in a large attachment, the send waiting", 4 * 1024 * 1024, 20000, 30000},
      {"near the end, the reply waiting", 0, 4000, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S server({Join({UpToData(),
                    {S::ReadDataPaced(c.bytesPerSecond, c.stopAfter), S::Pause(2 * kTimeoutMs), S::ReadRest()}})},
             kReceiveBuffer);
    CMailMessage message;
    FillMail(message, 12000);
    if (c.attachment > 0) {
      ASSERT_EQ(message.AddAttachmentList(folder.Write("big.bin", PseudoRandomBytes(c.attachment, 7)).c_str()), 1);
    }
    std::vector<std::string> errors;
    BOOL sent = TRUE;
    {
      RecordingConnection connection(kTimeoutMs, static_cast<DWORD>(c.bytesPerSecond));
      ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
      sent = connection.SendMessage(message);
      EXPECT_FALSE(connection.IsConnected());
      errors = connection.errors;
    }
    const auto gaveUp = std::chrono::steady_clock::now();
    server.Finish();
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
    EXPECT_FALSE(sent);
    const long long afterStop =
        std::chrono::duration_cast<std::chrono::milliseconds>(gaveUp - server.StoppedAt()).count();
    std::cout << "[ stop ] " << c.name << ": given up " << afterStop << " ms after the server stopped reading\n";
    EXPECT_GT(afterStop, kTimeoutMs / 2);
    EXPECT_LT(afterStop, kTimeoutMs * 3 / 2 + 8 * kReceiveBuffer * 1000 / c.bytesPerSecond);
    // One wait given up, and no more: no QUIT, and no closing boundary after a failed part.
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server") +
                  std::count_if(errors.begin(), errors.end(),
                                [](const std::string& e) { return e.find("returns: 10060") != std::string::npos; }),
              1);
    for (const std::string& error : errors) {
      EXPECT_EQ(error.find("QUIT"), std::string::npos) << error;
      EXPECT_EQ(error.find("footer"), std::string::npos) << error;
    }
    ASSERT_EQ(server.Data().size(), 2u);
    EXPECT_EQ(server.Data()[1].find("\r\nQUIT\r\n"), std::string::npos);
    const std::string received = server.Data()[0] + server.Data()[1];
    EXPECT_EQ(received.find("\r\n.\r\n"), std::string::npos) << received.size() << " bytes received";
  }
}

// A server whose system took much of the mail into its buffers, then stopped reading: a
// server reading at the minimum rate would have been heard of again after a few segments,
// so it is given up then, not once all its system took would have been read at that rate.
TEST(SmtpSlowServer, AServerWhoseSystemTookMuchIsGivenUpAfterAFewSegments) {
  constexpr DWORD kTimeoutMs = 500;
  constexpr DWORD kMinRate = 128 * 1024;
  TempFolder folder;
  S server({Join({UpToData(), {S::Pause(20000), S::Close()}})}, 2 * 1024 * 1024);
  CMailMessage message;
  message.AddRecipientList("a@x.com", RECIPIENT_TO);
  ASSERT_EQ(message.AddAttachmentList(folder.Write("big.bin", PseudoRandomBytes(8 * 1024 * 1024, 13)).c_str()), 1);
  RecordingConnection connection(kTimeoutMs, kMinRate);
  ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(connection.SendMessage(message));
  const long long took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[ stop ] its system holding megabytes: given up after " << took << " ms\n";
  EXPECT_EQ(connection.GetFailureReason().str(), "sending failed (timed out)");
  // The time-out and four loopback segments at the minimum rate, about 2.5 s; all the
  // system took, at that rate, would be 16 s and more.
  EXPECT_LT(took, 8000);
}

TEST(SmtpReplies, AReplyLongerThanTheCapIsAnError) {
  constexpr size_t kCap = 64 * 1024;
  struct Case {
    const char* name;
    size_t length;  // of the whole reply with its terminator
    bool bAccepted;
  };
  const Case cases[] = {{"at the cap", kCap, true}, {"one byte over", kCap + 1, false}, {"far over", 4 * kCap, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string greeting = "220 " + std::string(c.length - 6, 'x') + "\r\n";
    S::Script script = {S::Send(greeting)};
    if (c.bAccepted) script = Join({script, {S::ExpectPrefix("HELO "), S::Send("250 hi\r\n")}, Quit()});
    S server({script});
    {
      RecordingConnection connection;
      EXPECT_EQ(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""), c.bAccepted);
      ASSERT_FALSE(connection.replies.empty());
      EXPECT_EQ(connection.replies[0].ok, c.bAccepted);
      EXPECT_EQ(connection.HasError("CSMTPConnection::ReadResponse, Response from SMTP server is too long"),
                !c.bAccepted);
      if (c.bAccepted) {
        EXPECT_TRUE(connection.Disconnect(TRUE));
      }
    }
    if (c.bAccepted) ExpectClean(server);
  }
}

// A server that refuses EHLO with a one-line reply: that reply is read as the answer it
// is, at once, and the next method (HELO, no login) delivers the mail.
TEST(SmtpFallback, ServerWithoutEhloGetsTheMailThroughHelo) {
  S server({Join({GreetEhlo("502 5.5.2 EHLO not implemented\r\n"), Quit()}),
            Join({{S::Send("220 fake ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"),
                   S::Expect("MAIL FROM:<cam@x.com>"), S::Send("250 ok\r\n"), S::Expect("RCPT TO:<a@x.com>"),
                   S::Send("250 ok\r\n"), S::Expect("DATA"), S::Send("354 go\r\n"), S::ReadData(),
                   S::Send("250 queued\r\n")},
                  Quit()})});
  {
    RecordingConnection connection(kLongTimeoutMs);
    CMailMessage message;
    message.AddRecipientList("a@x.com", RECIPIENT_TO);
    message.m_From = CMailAddress("cam@x.com", "cam@x.com");
    message.SetBodyText("Motion");
    DWORD error = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMailWithLogin(connection, "127.0.0.1", "alarm", "s3cret", message, error, server.Port()), MAIL_SENT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongTimeoutMs / 2));
    EXPECT_FALSE(connection.HasError("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server"));
    EXPECT_TRUE(connection.HasError(
        "CSMTPConnection::ConnectESMTP, An unexpected response was received occurred while sending the EHLO command"));
  }
  ExpectClean(server);
  ASSERT_EQ(server.Data().size(), 1u);
  EXPECT_NE(server.Data()[0].find("\r\n\r\nMotion\r\n"), std::string::npos) << server.Data()[0];
}

// A server that refuses EHLO and HELO alike: each method ends on the refusal at once,
// and the failure names what the server answered.
TEST(SmtpFallback, ARefusalOfEhloAndHeloIsTakenAsTheServersAnswerAtOnce) {
  const S::Script refusal = {S::Send("554 5.7.1 no service for you\r\n")};
  const S::Script greeting = {S::Send("220 fake ready\r\n")};
  const S::Script ehlo = Join({greeting, {S::ExpectPrefix("EHLO ")}, refusal, Quit()});
  const S::Script helo = Join({greeting, {S::ExpectPrefix("HELO ")}, refusal, Quit()});
  S server({ehlo, helo, ehlo, ehlo});
  RecordingConnection connection(kLongTimeoutMs);
  CMailMessage message;
  message.AddRecipientList("a@x.com", RECIPIENT_TO);
  DWORD error = 0;
  CString failure;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMailWithLogin(connection, "127.0.0.1", "alarm", "s3cret", message, error, server.Port(), &failure),
            MAIL_LOGIN_FAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongTimeoutMs / 2));
  EXPECT_EQ(failure.str(), "the server answered \"554 5.7.1 no service for you\"");
  EXPECT_FALSE(connection.HasError("CSMTPConnection::ReadResponse, Timed Out waiting for response from SMTP server"));
  ExpectClean(server);
}

// The login methods differ only after the greeting: a server that never greets, or
// refuses the connection in its greeting, is tried once, and a connection whose greeting
// never came is given up without a QUIT.
TEST(SmtpFallback, AGreetingThatNeverCameIsNotAskedForAgain) {
  constexpr DWORD kTimeoutMs = 300;
  const struct {
    const char* name;
    S::Script script;
    const char* failure;
    DWORD error;
    size_t replies;  // waited for: the greeting, and the reply to QUIT only after a refusal
  } cases[] = {
      {"silent", S::Silent(3000), "no reply within 0.3 s", WSAETIMEDOUT, 1},
      {"a greeting slower than the time-out", S::TrickledGreeting(100), "no reply within 0.3 s", WSAETIMEDOUT, 1},
      {"closed at once", {S::Close()}, "the server closed the connection", WSAECONNRESET, 1},
      {"refused in the greeting", Join({{S::Send("554 5.3.2 busy\r\n")}, Quit()}),
       "the server answered \"554 5.3.2 busy\"", WSAEPROTONOSUPPORT, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S server({c.script, c.script, c.script, c.script});
    CMailMessage message;
    message.AddRecipientList("a@x.com", RECIPIENT_TO);
    DWORD error = 0;
    CString failure;
    {
      RecordingConnection connection(kTimeoutMs);
      EXPECT_EQ(SendMailWithLogin(connection, "127.0.0.1", "alarm", "s3cret", message, error, server.Port(), &failure),
                MAIL_CONNECT_FAILED);
      EXPECT_FALSE(connection.IsConnected());
      EXPECT_FALSE(connection.WasGreeted());
      EXPECT_EQ(connection.replies.size(), c.replies);
    }
    EXPECT_EQ(failure.str(), c.failure);
    EXPECT_EQ(error, c.error);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.Taken(), 1);
  }
}

// A server that has taken the whole mail and never answers its end may still be reading
// it: nothing more goes to it, no QUIT above all, neither from the send nor from the
// connection's end.
TEST(SmtpSend, AnUnansweredEndOfDataGetsNoQuit) {
  S server({Join({UpToData(), {S::ReadData(), S::ReadRest()}})});
  {
    RecordingConnection connection(300);
    ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
    CMailMessage message;
    FillMail(message, 2000);
    EXPECT_FALSE(connection.SendMessage(message));
    EXPECT_EQ(connection.GetFailureReason().Left(16).str(), "no reply within ");
    if (connection.IsConnected()) connection.Disconnect(TRUE);
  }
  ExpectClean(server);
  ASSERT_EQ(server.Data().size(), 2u);
  EXPECT_EQ(server.Data()[1], "");
}

// A line break in a text that goes on a command or header line would let that text
// speak to the server itself: such a message is refused before anything of it is sent.
TEST(SmtpSend, AMessageWithALineBreakInAHeaderTextIsNeverSent) {
  struct Case {
    const char* what;
    void (*fill)(CMailMessage&);
  };
  const Case cases[] = {
      {"a recipient with CR LF",
       [](CMailMessage& m) { m.AddRecipientList("a@x.com\r\nRCPT TO:<b@x.com>", RECIPIENT_TO); }},
      {"a recipient with a bare LF", [](CMailMessage& m) { m.AddRecipientList("a@x.com\nDATA", RECIPIENT_TO); }},
      {"a recipient with a bare CR", [](CMailMessage& m) { m.AddRecipientList("a@x.com\rDATA", RECIPIENT_TO); }},
      {"the sender", [](CMailMessage& m) { m.m_From = CMailAddress("cam@x.com\r\nRSET", "cam@x.com\r\nRSET"); }},
      {"a copy recipient's name",
       [](CMailMessage& m) { m.AddRecipient(CMailAddress("Eve\r\nBcc: e@x.com", "e@x.com"), RECIPIENT_CC); }},
      {"the subject", [](CMailMessage& m) { m.m_strSubject = "Motion\r\n.\r\nQUIT"; }},
  };
  for (const Case& c : cases) {
    S server({Join({{S::Send("220 fake ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n")}, Quit()})});
    {
      RecordingConnection connection;
      ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), "")) << c.what;
      CMailMessage message;
      message.AddRecipientList("a@x.com", RECIPIENT_TO);
      message.m_From = CMailAddress("cam@x.com", "cam@x.com");
      c.fill(message);
      SetLastError(0);
      EXPECT_FALSE(connection.SendMessage(message)) << c.what;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
      EXPECT_TRUE(
          connection.HasError("CSMTPConnection::SendMessage, An address, a name or the subject holds a line break"))
          << c.what;
    }
    // The next line after HELO was QUIT: no MAIL, RCPT or DATA went out.
    ExpectClean(server);
  }
}

TEST(SmtpSocket, UnresolvableHostsFailWithInvalidArgument) {
  // A label longer than 63 bytes cannot be put into a DNS query, so the resolver
  // gives up without sending one.
  const std::string host = std::string(70, 'x') + ".invalid";
  RecordingConnection connection;
  EXPECT_FALSE(connection.Connect(host.c_str(), SMTP_AUTH_NONE, "", "", 25, ""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEINVAL));
  EXPECT_TRUE(connection.HasError("CSMTPConnection::Connect, Could not connect to the SMTP server " + host +
                                  " on port 25, GetLastError returns: 10022"));
  EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", 25, host.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEINVAL));
  EXPECT_TRUE(
      connection.HasError("CSMTPConnection::Connect, Could not connect to the SMTP server 127.0.0.1 on port 25 "
                          "from LocalAddress:" +
                          host + ", GetLastError returns: 10022"));
}

TEST(SmtpSocket, RefusedConnectionReportsTheWinsockCode) {
  int port = 0;
  {
    S unused({});  // takes a free port, then gives it back
    port = unused.Port();
  }
  RecordingConnection connection;
  EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", port, "127.0.0.1"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNREFUSED));
}

// A wait on a socket that was never made or has been closed fails at once: it would
// otherwise find nothing to wait on and take its whole time-out.
TEST(SmtpSocket, WaitingOnASocketNeverMadeOrClosedFailsAtOnce) {
  S server({S::Silent(3000)});
  const struct {
    const char* name;
    bool bCreate;
    bool bConnect;
  } cases[] = {
      {"never made", false, false}, {"made, then closed", true, false}, {"connected, then closed", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMailSocket socket;
    if (c.bCreate) {
      ASSERT_TRUE(socket.Create());
    }
    if (c.bConnect) {
      ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), nullptr));
    }
    if (c.bCreate) {
      EXPECT_EQ(socket.Close(), 0);
    }
    BOOL readable = TRUE;
    SetLastError(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket.WaitReadable(readable, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(readable);
    EXPECT_EQ(GetLastError(), DWORD(WSAENOTSOCK));
  }
}

TEST(SmtpSocket, ClosingTwiceAndDisconnectingUnconnected) {
  CMailSocket socket;
  EXPECT_EQ(socket.Close(), -1);
  ASSERT_TRUE(socket.Create());
  ASSERT_TRUE(socket.Create());  // the first handle is closed, not leaked
  EXPECT_EQ(socket.Close(), 0);
  EXPECT_EQ(socket.Close(), -1);

  RecordingConnection connection;
  EXPECT_FALSE(connection.Disconnect(TRUE));
  EXPECT_EQ(
      connection.errors,
      std::vector<std::string>{"CSMTPConnection::Disconnect, Already disconnected from SMTP server, doing nothing"});
}

TEST(SmtpSocket, LargeSendsAreCompletedWhileThePeerReadsSlowly) {
  TempFolder folder;
  const std::string contents = PseudoRandomBytes(3 * 1024 * 1024, 11);
  S server(
      {Join({{S::Send("220 fake ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"), S::Expect("MAIL FROM:<>"),
              S::Send("250 ok\r\n"), S::Expect("RCPT TO:<a@x.com>"), S::Send("250 ok\r\n"), S::Expect("DATA"),
              S::Send("354 go\r\n"), S::Pause(300), S::ReadData(), S::Send("250 queued\r\n")},
             Quit()})});
  {
    RecordingConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
    CMailMessage message;
    message.AddRecipientList("a@x.com", RECIPIENT_TO);
    ASSERT_EQ(message.AddAttachmentList(folder.Write("big.bin", contents).c_str()), 1);
    EXPECT_TRUE(connection.SendMessage(message));
  }
  ExpectClean(server);
  ASSERT_EQ(server.Data().size(), 1u);
  const std::string& data = server.Data()[0];
  const size_t start = data.find("filename=\"big.bin\"\r\n\r\n");
  ASSERT_NE(start, std::string::npos);
  CBase64Coder coder;
  const std::string base64 = data.substr(start + 22, data.rfind("\r\n--") - start - 22);
  coder.Decode(base64.c_str());
  EXPECT_EQ(coder.GetDecodedLength(), contents.size());
  EXPECT_TRUE(std::string(coder.GetDecoded(), coder.GetDecodedLength()) == contents);
}

TEST(SmtpSocket, ASendThePeerDoesNotTakeTimesOutLikeAReply) {
  TempFolder folder;
  const std::string contents = PseudoRandomBytes(8 * 1024 * 1024, 12);
  // The server takes the DATA command, then reads nothing until the test ends.
  S server({{S::Send("220 fake ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"), S::Expect("MAIL FROM:<>"),
             S::Send("250 ok\r\n"), S::Expect("RCPT TO:<a@x.com>"), S::Send("250 ok\r\n"), S::Expect("DATA"),
             S::Send("354 go\r\n"), S::Pause(20000), S::Close()}});
  // The server's system holds what it took unread: at this rate its reading would have
  // ended within a few seconds.
  RecordingConnection connection(300, 256 * 1024);
  ASSERT_TRUE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
  CMailMessage message;
  message.AddRecipientList("a@x.com", RECIPIENT_TO);
  ASSERT_EQ(message.AddAttachmentList(folder.Write("big.bin", contents).c_str()), 1);
  // Without a time-out the send would wait until the server gives up, and fail as reset.
  EXPECT_FALSE(connection.SendMessage(message));
  EXPECT_EQ(GetLastError(), DWORD(WSAETIMEDOUT));
  // The server still reads mail text: a QUIT would be taken as more of it and its reply
  // waited for in vain. The connection is closed without one.
  EXPECT_FALSE(connection.IsConnected());
  connection.errors.clear();
  EXPECT_FALSE(connection.Disconnect(TRUE));
  EXPECT_EQ(
      connection.errors,
      std::vector<std::string>{"CSMTPConnection::Disconnect, Already disconnected from SMTP server, doing nothing"});
}

}  // namespace
