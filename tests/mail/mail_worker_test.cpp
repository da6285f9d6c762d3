// Mails on their own thread: a connection abandoned from another thread stops waiting at
// once, whatever it waits for (a hung host-name lookup included); the mail thread sends
// one mail at a time, lets the mails asked for behind a held one go out as one, tells its
// window when a mail has ended, and gives up a held mail at once when it is destroyed.
#include "hanging_resolver.h"
#include "mail/mail_worker.h"
#include "mail_test_support.h"
#include "scripted_server.h"
#include "unanswering_server.h"

#include <qlafx/crect.h>
#include <qlafx/cwnd.h>
#include <qlafx/message_loop.h>
#include <qlwin/error.h>
#include <qlwin/winsock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using S = ScriptedServer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

bool WaitUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(5000)) {
  const auto end = Clock::now() + limit;
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(milliseconds(2));
  return done();
}

// The servers that hold a client, each a while longer than any test waits.
struct HeldCase {
  const char* name;
  S::Script script;
};

std::vector<HeldCase> HoldingServers() {
  return {{"silent", S::Silent(20000)},
          {"a byte a second", S::TrickledGreeting(1000)},
          {"continuation lines without end", S::EndlessEhloReply(200, 100)}};
}

// A login with AUTH LOGIN and one mail taken.
S::Script TakesOneMail() {
  return {S::Send("220 ready\r\n"),
          S::ExpectPrefix("EHLO "),
          S::Send("250-hi\r\n250 AUTH LOGIN\r\n"),
          S::Expect("AUTH LOGIN"),
          S::Send("334 VXNlcm5hbWU6\r\n"),
          S::Expect("YWxhcm0="),
          S::Send("334 UGFzc3dvcmQ6\r\n"),
          S::Expect("czNjcmV0"),
          S::Send("235 ok\r\n"),
          S::Expect("MAIL FROM:<cam@x.com>"),
          S::Send("250 ok\r\n"),
          S::Expect("RCPT TO:<a@x.com>"),
          S::Send("250 ok\r\n"),
          S::Expect("DATA"),
          S::Send("354 go\r\n"),
          S::ReadData(),
          S::Send("250 queued\r\n"),
          S::Expect("QUIT"),
          S::Send("221 bye\r\n")};
}

// A server that knows no EHLO: the mail goes on with HELO, without a login.
S::Script RefusesEhlo() {
  return {S::Send("220 ready\r\n"), S::ExpectPrefix("EHLO "), S::Send("502 5.5.2 EHLO not implemented\r\n"),
          S::Expect("QUIT"), S::Send("221 bye\r\n")};
}

MAIL_JOB Job(int port, const std::string& subject) {
  auto message = std::make_unique<CMailMessage>();
  message->AddRecipientList("a@x.com", RECIPIENT_TO);
  message->m_From = CMailAddress("cam@x.com", "cam@x.com");
  message->m_strSubject = subject.c_str();
  message->SetBodyText("Motion");
  return MAIL_JOB(std::move(message), "127.0.0.1", "alarm", "s3cret", port);
}

// Another thread abandons the connection while it waits: for the host name's lookup,
// for the TCP handshake, for a reply, or for the server to take what it sends.
TEST(SmtpAbort, AbandoningEndsEveryWaitAtOnceAndEveryLaterStep) {
  const std::string big(32 * 1024 * 1024, 'x');
  enum Wait { LOOKUP, HANDSHAKE, REPLY, SEND };
  for (const Wait wait : {LOOKUP, HANDSHAKE, REPLY, SEND}) {
    SCOPED_TRACE(wait);
    std::unique_ptr<HangingResolver> resolver;
    std::unique_ptr<UnansweringServer> unanswering;
    std::unique_ptr<S> server;
    int port = 0;
    if (wait == LOOKUP) {
      resolver = std::make_unique<HangingResolver>();
      server = std::make_unique<S>(std::vector<S::Script>{S::Silent(100)});
      port = server->Port();
    } else if (wait == HANDSHAKE) {
      unanswering = std::make_unique<UnansweringServer>();
      port = unanswering->Port();
    } else {
      // Greets, then reads nothing more.
      server = std::make_unique<S>(std::vector<S::Script>{
          wait == REPLY
              ? S::Silent(20000)
              : S::Script{S::Send("220 ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"), S::Pause(20000)}});
      port = server->Port();
    }
    ASSERT_GT(port, 0);
    RecordingConnection connection(20000);
    const char* host = wait == LOOKUP ? "mail.example" : "127.0.0.1";
    BOOL connected = FALSE;
    std::thread worker([&] {
      connected = connection.Connect(host, SMTP_AUTH_NONE, "", "", port, "");
      if (connected && wait == SEND) connection.m_Socket.Send(big.data(), static_cast<int>(big.size()));
    });
    if (resolver) {
      EXPECT_TRUE(resolver->WaitForLookups(1));
    }
    std::this_thread::sleep_for(milliseconds(300));
    const auto abandoned = Clock::now();
    connection.Abort();
    worker.join();
    EXPECT_LT(MillisecondsSince(abandoned), 1000);
    EXPECT_EQ(connected, wait == SEND);
    if (resolver) {
      // The lookup ends by itself later; its answer is dropped, and no connection is made.
      resolver->Release();
      EXPECT_TRUE(resolver->WaitForAnswers());
      std::this_thread::sleep_for(milliseconds(100));
      EXPECT_EQ(server->Taken(), 0);
    }
    // Nothing later waits either: not even a new connection is made.
    EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", port, ""));
    EXPECT_EQ(GetLastError(), DWORD(WSAEINTR));
  }
}

// A name is looked up before the connection is made, and its answer is the server's
// address.
TEST(SmtpLookup, TheServersNameIsLookedUpAndItsAddressConnectedTo) {
  HangingResolver resolver;
  resolver.Release();
  S server({{S::Send("220 ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"), S::Expect("QUIT"),
             S::Send("221 bye\r\n")}});
  RecordingConnection connection;
  EXPECT_TRUE(connection.Connect("mail.example", SMTP_AUTH_NONE, "", "", server.Port(), ""));
  EXPECT_TRUE(connection.Disconnect(TRUE));
  EXPECT_EQ(resolver.Started(), 1);
  server.Finish();
  for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
}

// A window that notes the worker's messages.
constexpr UINT WM_MAIL_DONE = WM_APP + 7;

class NoticeWnd : public CWnd {
 public:
  BOOL CreateTop() { return CreateEx(0, WC_GENERIC, "mail notices", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
  int notices = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MAIL_DONE) ++notices;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

bool PumpUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
  const auto end = Clock::now() + limit;
  while (!done() && Clock::now() < end) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(milliseconds(1));
  }
  return done();
}

// While a server holds a mail, the mails asked for meanwhile wait, and go out as one, the
// newest, to the good server once the bad one has gone; the window hears of each mail's
// end, and the outcome of the one that ended last is there to take.
TEST(MailWorker, MailsAskedForBehindAHeldOneGoOutOnceAfterIt) {
  NoticeWnd window;
  ASSERT_TRUE(window.CreateTop());
  for (HeldCase& held : HoldingServers()) {
    SCOPED_TRACE(held.name);
    S good({TakesOneMail()});
    auto bad = std::make_unique<S>(std::vector<S::Script>{held.script});
    window.notices = 0;
    {
      CMailWorker worker;
      auto ask = [&](int port, const std::string& subject) {
        MAIL_JOB job = Job(port, subject);
        job.hNotifyWnd = window;
        job.nNotifyMessage = WM_MAIL_DONE;
        worker.Send(std::move(job));
      };
      ask(bad->Port(), "held");
      ASSERT_TRUE(WaitUntil([&] { return bad->Taken() == 1; }));
      for (const char* subject : {"second", "third", "fourth"}) ask(good.Port(), subject);
      PumpUntil([] { return false; }, milliseconds(300));
      EXPECT_TRUE(worker.IsBusy());
      EXPECT_EQ(window.notices, 0);
      EXPECT_EQ(bad->Taken(), 1);

      bad.reset();
      ASSERT_TRUE(PumpUntil([&] { return window.notices == 2; }));
      EXPECT_FALSE(worker.IsBusy());
      const std::optional<MAIL_OUTCOME> outcome = worker.TakeOutcome();
      ASSERT_TRUE(outcome.has_value());
      EXPECT_EQ(outcome->result, MAIL_SENT);
      EXPECT_FALSE(worker.TakeOutcome().has_value());
    }
    good.Finish();
    for (const std::string& problem : good.Problems()) ADD_FAILURE() << problem;
    ASSERT_EQ(good.Data().size(), 1u);
    EXPECT_NE(good.Data()[0].find("Subject: fourth\r\n"), std::string::npos) << good.Data()[0];
  }
}

// Destroying the worker while a server holds its mail gives the mail up at once, drops
// the one waiting, and closes the connection.
TEST(MailWorker, DestroyingItGivesUpAHeldMailAtOnce) {
  for (HeldCase& held : HoldingServers()) {
    SCOPED_TRACE(held.name);
    S bad({held.script, held.script, held.script, held.script});
    auto worker = std::make_unique<CMailWorker>();
    worker->Send(Job(bad.Port(), "held"));
    ASSERT_TRUE(WaitUntil([&] { return bad.Taken() == 1; }));
    std::this_thread::sleep_for(milliseconds(200));
    worker->Send(Job(bad.Port(), "waiting"));
    const auto destroyed = Clock::now();
    worker.reset();
    const long long took = MillisecondsSince(destroyed);
    std::cout << "[ given up ] " << held.name << ": " << took << " ms\n";
    EXPECT_LT(took, 1000);
    // No later login was tried, nor the mail that waited.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(bad.Taken(), 1);
  }
}

// Destroying the worker, as closing the panel or the program does, while the server's
// name is being looked up and the resolver hangs: it returns at once, and the lookup's
// late answer leads nowhere.
TEST(MailWorker, DestroyingItDuringAHungLookupReturnsAtOnce) {
  HangingResolver resolver;
  S server({TakesOneMail()});
  auto worker = std::make_unique<CMailWorker>();
  MAIL_JOB job = Job(server.Port(), "held");
  job.strServer = "mail.example";
  worker->Send(std::move(job));
  ASSERT_TRUE(resolver.WaitForLookups(1));
  std::this_thread::sleep_for(milliseconds(200));
  const auto destroyed = Clock::now();
  worker.reset();
  const long long took = MillisecondsSince(destroyed);
  std::cout << "[ given up ] during a hung lookup: " << took << " ms\n";
  EXPECT_LT(took, 1000);
  resolver.Release();
  EXPECT_TRUE(resolver.WaitForAnswers());
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(server.Taken(), 0);
  EXPECT_EQ(resolver.Started(), 1);
}

// A connection of the tests' own making: a bad server's greeting is given up after the
// short time-out, and not asked for again by the other login methods; the next mail goes
// to the good server.
TEST(MailWorker, AHeldMailEndsAfterTheReplyTimeOutAndTheNextGoesOut) {
  S bad({S::TrickledGreeting(100), S::TrickledGreeting(100), S::TrickledGreeting(100), S::TrickledGreeting(100)});
  S good({TakesOneMail()});
  CMailWorker worker;
  worker.m_fnNewConnection = [] { return std::make_unique<RecordingConnection>(200); };
  const auto start = Clock::now();
  worker.Send(Job(bad.Port(), "held"));
  ASSERT_TRUE(WaitUntil([&] { return bad.Taken() == 1; }));
  worker.Send(Job(good.Port(), "next"));
  ASSERT_TRUE(WaitUntil([&] { return !worker.IsBusy(); }, milliseconds(10000)));
  std::cout << "[ both mails ] " << MillisecondsSince(start) << " ms\n";
  EXPECT_EQ(bad.Taken(), 1);
  good.Finish();
  for (const std::string& problem : good.Problems()) ADD_FAILURE() << problem;
  ASSERT_EQ(good.Data().size(), 1u);
  EXPECT_NE(good.Data()[0].find("Subject: next\r\n"), std::string::npos);
}

// Giving a mail up while the system still holds the rest of it for a server that stopped
// reading: the connection is reset, so that the server, reading on, never receives the
// end of data and never delivers the mail said not sent. The same for the closing of the
// panel and of the program, which destroy the worker.
TEST(MailWorker, AMailGivenUpNeverReachesTheServerWhole) {
  constexpr int kReceiveBuffer = 2048;
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "abandoned");
    S server(
        {RefusesEhlo(),
         {S::Send("220 ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"), S::Expect("MAIL FROM:<cam@x.com>"),
          S::Send("250 ok\r\n"), S::Expect("RCPT TO:<a@x.com>"), S::Send("250 ok\r\n"), S::Expect("DATA"),
          S::Send("354 go\r\n"), S::ReadDataPaced(100000, 2000), S::Pause(3000), S::ReadRest()}},
        kReceiveBuffer);
    auto worker = std::make_unique<CMailWorker>();
    worker->m_fnNewConnection = [] { return std::make_unique<RecordingConnection>(20000); };
    MAIL_JOB job = Job(server.Port(), "given up");
    job.pMessage->SetBodyText(std::string(6000, 'm').c_str());
    worker->Send(std::move(job));
    // The server has read its part and stopped; the rest waits in the client's system.
    std::this_thread::sleep_for(milliseconds(800));
    ASSERT_TRUE(worker->IsBusy());
    if (destroy) {
      worker.reset();
    } else {
      worker->Abandon();
      ASSERT_TRUE(WaitUntil([&] { return !worker->IsBusy(); }));
    }
    server.Finish();
    ASSERT_EQ(server.Data().size(), 2u);
    const std::string received = server.Data()[0] + server.Data()[1];
    EXPECT_GE(received.size(), 2000u);
    EXPECT_EQ(received.find("\r\n.\r\n"), std::string::npos) << received.size() << " bytes received";
  }
}

// Abandoning the worker, or its end, names each mail that will not go out to its failure
// hook: the one under way, then the one that waited behind it.
TEST(MailWorker, EachMailThatWillNotGoOutIsHandedToItsFailureHook) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "abandoned");
    S held({S::Silent(20000)});
    std::mutex lock;
    std::vector<std::pair<std::string, MAIL_OUTCOME>> failed;
    auto worker = std::make_unique<CMailWorker>();
    for (const char* subject : {"under way", "waiting"}) {
      MAIL_JOB job = Job(held.Port(), subject);
      job.fnFailed = [&lock, &failed, subject](const MAIL_OUTCOME& outcome) {
        const std::lock_guard<std::mutex> guard(lock);
        failed.emplace_back(subject, outcome);
      };
      worker->Send(std::move(job));
      if (std::string(subject) == "under way") {
        ASSERT_TRUE(WaitUntil([&] { return held.Taken() == 1; }));
      }
    }
    if (destroy) {
      worker.reset();
    } else {
      worker->Abandon();
      ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard<std::mutex> guard(lock);
        return failed.size() == 2;
      }));
    }
    const std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].first, "under way");
    EXPECT_TRUE(failed[0].second.bAbandoned);
    EXPECT_FALSE(failed[0].second.bDropped);
    EXPECT_EQ(failed[1].first, "waiting");
    EXPECT_TRUE(failed[1].second.bAbandoned);
    EXPECT_TRUE(failed[1].second.bDropped);
    EXPECT_EQ(held.Taken(), 1);
  }
}

// The outcome tells whether the server's reply failed the mail, and else why the mail was
// given up: the test mail's box shows the one or the other.
TEST(MailWorker, TheOutcomeSaysWhyWhenNoReplyFailedTheMail) {
  const S::Script upToData = {S::Send("220 ready\r\n"), S::ExpectPrefix("HELO "),
                              S::Send("250 hi\r\n"),    S::Expect("MAIL FROM:<cam@x.com>"),
                              S::Send("250 ok\r\n"),    S::Expect("RCPT TO:<a@x.com>")};
  const struct {
    const char* name;
    S::Script script;
    BOOL bFailedOnReply;
    const char* failure;
  } cases[] = {
      {"refused recipient",
       {S::Send("550 5.1.1 no such user\r\n"), S::Expect("QUIT"), S::Send("221 bye\r\n")},
       TRUE,
       "the server answered \"550 5.1.1 no such user\""},
      {"no reply to the end of data",
       {S::Send("250 ok\r\n"), S::Expect("DATA"), S::Send("354 End data with <CR><LF>.<CR><LF>\r\n"), S::ReadData(),
        S::ReadRest()},
       FALSE,
       "no reply within "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S::Script script = upToData;
    script.insert(script.end(), c.script.begin(), c.script.end());
    S server({RefusesEhlo(), script});
    CMailWorker worker;
    worker.m_fnNewConnection = [] { return std::make_unique<RecordingConnection>(300); };
    MAIL_JOB job = Job(server.Port(), "why");
    worker.Send(std::move(job));
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsBusy(); }, milliseconds(10000)));
    const std::optional<MAIL_OUTCOME> outcome = worker.TakeOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->result, MAIL_SEND_FAILED);
    EXPECT_EQ(outcome->bFailedOnReply, c.bFailedOnReply);
    EXPECT_EQ(outcome->strFailure.Left(static_cast<int>(std::strlen(c.failure))).str(), c.failure);
    server.Finish();
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
  }
}

}  // namespace
