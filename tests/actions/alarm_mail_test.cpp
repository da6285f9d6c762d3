// The alarm mail: the newest snapshots, the message built from the settings, and its way
// to a real SMTP server on port 25 of the suite's private network; the window going on
// while a hostile server holds a mail; beneath it, encoded header words that decode one by
// one, and SMTP connections that give up and leak nothing.
#include "actions_support.h"
#include "private_network.h"

#include <companion_codes.h>
#include <hanging_resolver.h>
#include <loopback_listener.h>
#include <mail/mail_message.h>
#include <mail/mail_seams.h>
#include <mail/mail_sender.h>
#include <mail/smtp_connection.h>
#include <qlafx/cfilefind.h>
#include <qlwin/error.h>
#include <scripted_server.h>
#include <smtp_peer.h>
#include <unanswering_server.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A working folder with its snapshot folder, given to a main window that is not shown.
class SnapshotFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(SnapshotDir());
    m_dlg.m_strWorkDir = m_workDir.Path().c_str();
  }
  fs::path SnapshotDir() const { return m_workDir.Path() / "SnapShot"; }
  std::string Put(const std::string& name, const std::string& bytes = "jpeg") {
    std::ofstream(SnapshotDir() / name, std::ios::binary) << bytes;
    return (SnapshotDir() / name).string();
  }
  // Snapshots 20090305142510.jpg, 20090305142511.jpg ..., each with bytes of its own;
  // their bytes, oldest first.
  std::vector<std::string> PutSnapshots(int count) {
    std::vector<std::string> snapshots;
    for (int i = 0; i < count; ++i) {
      std::string bytes;
      for (int k = 0; k < 3000 + i; ++k) bytes += char((k * 31 + i) & 0xFF);
      snapshots.push_back(bytes);
      Put("2009030514251" + std::to_string(i) + ".jpg", bytes);
    }
    return snapshots;
  }
  std::vector<std::string> Attachments() const {
    std::vector<std::string> paths;
    for (int i = 0; i < m_dlg.m_arrAttachments.GetSize(); ++i) paths.push_back(m_dlg.m_arrAttachments[i].str());
    return paths;
  }

  TempFolder m_workDir{"ql-workdir"};
  CMonitorDlg m_dlg;
};

class NewestSnapshotsTest : public SnapshotFolderTest {};

TEST_F(NewestSnapshotsTest, TheNewestComeFirstAsManyAsTheAttachmentSetting) {
  const std::vector<std::string> stamps = {"20090305142509", "20090305142511", "20090305142510", "20081231235959",
                                           "20090305142512"};
  std::vector<std::string> paths;
  for (const std::string& stamp : stamps) paths.push_back(Put(stamp + ".jpg"));
  Put("20990101000000.bmp");
  Put("notes.txt");
  fs::create_directory(SnapshotDir() / "20990101000000.jpg");

  struct Case {
    int attach;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {3, {paths[4], paths[1], paths[2]}},
      {1, {paths[4]}},
      {5, {paths[4], paths[1], paths[2], paths[0], paths[3]}},
      {9, {paths[4], paths[1], paths[2], paths[0], paths[3]}},
      {0, {}},
      {-2, {}},
  };
  for (const Case& c : cases) {
    m_dlg.m_nAlarmAttach = c.attach;
    m_dlg.m_arrAttachments.Add("left over");
    EXPECT_TRUE(m_dlg.ListNewestSnapshots()) << "attach " << c.attach;
    EXPECT_EQ(Attachments(), c.expected) << "attach " << c.attach;
  }
}

TEST_F(NewestSnapshotsTest, NoSnapshotGivesFalseAndNoAttachment) {
  Put("20090305142509.bmp");
  m_dlg.m_nAlarmAttach = 3;
  m_dlg.m_arrAttachments.Add("left over");
  EXPECT_FALSE(m_dlg.ListNewestSnapshots());
  EXPECT_TRUE(Attachments().empty());
  fs::remove_all(SnapshotDir());
  EXPECT_FALSE(m_dlg.ListNewestSnapshots());
}

// The bubble sort of the algorithm as written: passes over neighbouring pairs, swapping a
// pair whose first compares greater without regard to case, until a pass swaps nothing.
std::vector<CString> BubbleSorted(std::vector<CString> paths) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < paths.size(); ++i) {
      if (paths[i].CompareNoCase(paths[i + 1]) > 0) {
        std::swap(paths[i], paths[i + 1]);
        swapped = true;
      }
    }
  }
  return paths;
}

// The snapshots' paths in the order the folder lists them, bubble sorted and reversed.
std::vector<CString> NewestFirstByBubbleSort(const fs::path& folder) {
  std::vector<CString> found;
  CFileFind finder;
  for (BOOL bMore = finder.FindFile((folder.string() + "/*.jpg").c_str()); bMore;) {
    bMore = finder.FindNextFile();
    found.push_back(finder.GetFilePath());
  }
  std::vector<CString> sorted = BubbleSorted(found);
  std::reverse(sorted.begin(), sorted.end());
  return sorted;
}

TEST_F(NewestSnapshotsTest, TheOrderIsTheBubbleSortsOrder) {
  // Names that differ only in letter case keep the order they were found in.
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::string name = std::to_string(20090000000000ull + random() % 1000000000ull);
    if (random() % 3 == 0) name += random() % 2 ? "a" : "A";
    if (random() % 4 == 0) name = "x" + name;
    Put(name + (random() % 5 == 0 ? ".JPG" : ".jpg"), std::to_string(i));
  }
  const std::vector<CString> expected = NewestFirstByBubbleSort(SnapshotDir());

  m_dlg.m_nAlarmAttach = 1000;
  ASSERT_TRUE(m_dlg.ListNewestSnapshots());
  ASSERT_EQ(m_dlg.m_arrAttachments.GetSize(), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_STREQ(m_dlg.m_arrAttachments[static_cast<int>(i)], expected[i]) << "place " << i;
}

TEST_F(NewestSnapshotsTest, TheNewestFewAreTheBubbleSortsLastAlsoAmongNamesEqualButForCase) {
  // Few stamps written in many letter cases, so that the cut between the snapshots taken
  // and those left falls inside groups of names that compare equal.
  const char* const endings[] = {".jpg", ".JPG", ".Jpg", "a.jpg", "A.jpg", "a.JPG", "A.jPg"};
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) {
    Put(std::to_string(20090101000000ull + random() % 6) + endings[random() % std::size(endings)], std::to_string(i));
  }
  const std::vector<CString> newestFirst = NewestFirstByBubbleSort(SnapshotDir());
  const int n = static_cast<int>(newestFirst.size());
  for (const int attach : {1, 2, 3, 4, 5, 7, 9, 12, n - 1, n, n + 1}) {
    m_dlg.m_nAlarmAttach = attach;
    ASSERT_TRUE(m_dlg.ListNewestSnapshots());
    const int taken = std::min(attach, n);
    ASSERT_EQ(m_dlg.m_arrAttachments.GetSize(), taken) << "attach " << attach;
    for (int i = 0; i < taken; ++i) {
      EXPECT_STREQ(m_dlg.m_arrAttachments[i], newestFirst[static_cast<size_t>(i)])
          << "attach " << attach << ", place " << i;
    }
  }
}

class AlarmMailBuildTest : public SnapshotFolderTest {
 protected:
  void SetUp() override {
    SnapshotFolderTest::SetUp();
    m_dlg.m_strMailTo = "guard@example.org; Night Desk <desk@example.org>";
    m_dlg.m_strMailFrom = "Camera <cam@example.org>";
    m_dlg.m_strMailSubject = "Alarm";
    m_dlg.m_strMailContent = "Motion seen.";
    m_dlg.m_nAlarmAttach = 3;
  }
  // The whole mail as it goes on the wire, with fixed boundaries and date.
  static std::string Wire(CMailMessage& message) {
    std::string text = message.BuildHeader() + "\r\n";
    CMailBodyPart& root = message.GetRootPart();
    std::vector<CMailBodyPart*> parts{&root};
    for (int i = 0; i < root.GetChildCount(); ++i) parts.push_back(root.GetChild(i));
    for (CMailBodyPart* part : parts) {
      char* buffer = nullptr;
      int length = 0;
      if (part != &root && part->GetPartHeader(&buffer, &length)) {
        text.append(buffer, size_t(length));
        CMailBodyPart::FreeHeader(&buffer);
      }
      if (part->GetPartBody(&buffer, &length) && buffer) {
        text.append(buffer, size_t(length));
        CMailBodyPart::FreeBody(&buffer);
      }
      if (part->GetPartFooter(&buffer, &length)) {
        text.append(buffer, size_t(length));
        CMailBodyPart::FreeHeader(&buffer);
      }
    }
    return text;
  }
  ScopedMailSeams m_seams{[] { return CString("fixed-boundary"); }, [] { return time_t(1236263109); }};
};

TEST_F(AlarmMailBuildTest, TheMailFollowsTheSettings) {
  Put("20090305142509.jpg");
  const std::unique_ptr<CMailMessage> message = m_dlg.BuildAlarmMail();
  ASSERT_EQ(message->GetNumberOfRecipients(RECIPIENT_TO), 2);
  EXPECT_STREQ(message->GetRecipient(1, RECIPIENT_TO)->m_strEmailAddress, "desk@example.org");
  EXPECT_STREQ(message->m_strSubject, "Alarm");
  EXPECT_STREQ(message->m_From.m_strFriendlyName, "Camera");
  EXPECT_STREQ(message->m_From.m_strEmailAddress, "cam@example.org");
  EXPECT_TRUE(message->m_strMailer.IsEmpty());
  EXPECT_TRUE(message->IsMultipart());
  const std::string header = message->BuildHeader();
  EXPECT_EQ(header.find("X-Mailer"), std::string::npos);
  EXPECT_STREQ(message->GetRootPart().GetCharset(), "UTF-8");

  m_dlg.m_strMailFrom.Empty();
  m_dlg.m_strMailSubject.Empty();
  const std::unique_ptr<CMailMessage> plain = m_dlg.BuildAlarmMail();
  EXPECT_TRUE(plain->m_From.m_strEmailAddress.IsEmpty());
  EXPECT_TRUE(plain->m_From.m_strFriendlyName.IsEmpty());
  EXPECT_TRUE(plain->m_strSubject.IsEmpty());
}

TEST_F(AlarmMailBuildTest, WithoutSnapshotsTheMailIsOnePart) {
  const std::unique_ptr<CMailMessage> message = m_dlg.BuildAlarmMail();
  EXPECT_FALSE(message->IsMultipart());
  EXPECT_EQ(message->GetRootPart().GetChildCount(), 0);
  EXPECT_NE(message->BuildHeader().find("Content-Type: text/plain;\r\n\tcharset=UTF-8"), std::string::npos);
}

// Each snapshot is its own attachment: the same mail as the list of paths gives, also
// where the folder's name holds the list's separators.
TEST_F(AlarmMailBuildTest, EachSnapshotIsAttachedWholeWhateverTheFolderIsCalled) {
  for (const char* folder : {"plain", "odd, name; here"}) {
    m_dlg.m_strWorkDir = (m_workDir.Path() / folder).c_str();
    fs::create_directories(m_workDir.Path() / folder / "SnapShot");
    std::vector<std::string> paths;
    for (const char* stamp : {"20090305142509", "20090305142510", "20090305142511", "20090305142512"}) {
      paths.push_back((m_workDir.Path() / folder / "SnapShot" / (std::string(stamp) + ".jpg")).string());
      std::ofstream(paths.back(), std::ios::binary) << "picture " << stamp;
    }
    const std::unique_ptr<CMailMessage> message = m_dlg.BuildAlarmMail();
    CMailBodyPart& root = message->GetRootPart();
    ASSERT_EQ(root.GetChildCount(), 4) << folder << ": the text and three snapshots";

    CMailMessage listed;
    listed.SetMultipart(FALSE);
    listed.SetCharset("UTF-8");
    listed.AddRecipientList(m_dlg.m_strMailTo, RECIPIENT_TO);
    listed.m_strSubject = m_dlg.m_strMailSubject;
    listed.SetBodyText(m_dlg.m_strMailContent);
    listed.m_From = CMailAddress(m_dlg.m_strMailFrom);
    listed.m_strMailer.Empty();
    if (std::string(folder) == "plain") {
      EXPECT_EQ(listed.AddAttachmentList((paths[3] + ", " + paths[2] + ", " + paths[1]).c_str()), 3);
      EXPECT_EQ(Wire(*message), Wire(listed));
    } else {
      EXPECT_EQ(listed.AddAttachmentList((paths[3] + ", " + paths[2] + ", " + paths[1]).c_str()), 0)
          << "the list form loses every snapshot of this folder";
      const std::string wire = Wire(*message);
      for (int i = 1; i <= 3; ++i)
        EXPECT_NE(wire.find("name=" + fs::path(paths[size_t(i)]).filename().string()), std::string::npos) << i;
    }
  }
}

// The pieces of a header text: each encoded word decoded by itself, each plain run as it
// stands; nothing when a word is not closed.
std::optional<std::vector<std::string>> HeaderPieces(const std::string& text) {
  const std::string open = "=?UTF-8?q?";
  std::vector<std::string> pieces;
  for (size_t start = 0; start < text.size();) {
    if (text.compare(start, open.size(), open) != 0) {
      const size_t next = std::min(text.find(open, start), text.size());
      pieces.push_back(text.substr(start, next - start));
      start = next;
      continue;
    }
    const size_t close = text.find("?=", start + open.size());
    if (close == std::string::npos) return std::nullopt;
    std::string bytes;
    for (size_t i = start + open.size(); i < close; ++i) {
      if (text[i] == '_') {
        bytes += ' ';
      } else if (text[i] == '=' && i + 2 < close) {
        bytes += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        bytes += text[i];
      }
    }
    pieces.push_back(bytes);
    start = close + 2;
  }
  return pieces;
}

bool ValidUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST(HeaderWordTest, LongUtf8TextIsCutOnlyBetweenCharacters) {
  const std::string texts[] = {
      "Bewegung erkannt: Tür, Fenster und Garage — Größe über Maß, schöne Grüße aus Köln und Zürich",
      std::string(69, 'a') + "é" + std::string(70, 'b'),
      std::string(68, 'a') + "€" + "zz",
      "日本語のテキストが七十バイトを超えると、単語が分割されます。文字の途中では切らないこと。",
      std::string(69, 'x') + "😀😀",
  };
  for (const std::string& text : texts) {
    const std::string encoded = EncodeHeaderText(text.c_str(), "UTF-8");
    const std::optional<std::vector<std::string>> pieces = HeaderPieces(encoded);
    ASSERT_TRUE(pieces) << encoded;
    std::string joined;
    for (const std::string& piece : *pieces) {
      EXPECT_TRUE(ValidUtf8(piece)) << "a piece of " << encoded;
      EXPECT_LE(piece.size(), 70u);
      joined += piece;
    }
    EXPECT_EQ(joined, text);
    EXPECT_GE(pieces->size(), (text.size() + 69) / 70);
  }
}

// The client with a short reply time-out, so that the test does not wait a minute.
class CQuickSMTPConnection : public CSMTPConnection {
 public:
  explicit CQuickSMTPConnection(DWORD timeoutMs) { m_dwReplyTimeout = timeoutMs; }
};

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(SmtpConnectTest, AServerThatNeverAnswersIsGivenUpAfterTheReplyTimeOut) {
  UnansweringServer server;
  ASSERT_GT(server.Port(), 0);
  CQuickSMTPConnection connection(400);
  const auto start = Clock::now();
  EXPECT_FALSE(connection.Connect("127.0.0.1", SMTP_AUTH_NONE, "", "", server.Port(), ""));
  const auto waited = Clock::now() - start;
  EXPECT_EQ(GetLastError(), DWORD(WSAETIMEDOUT));
  EXPECT_GE(waited, std::chrono::milliseconds(350));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(SmtpConnectTest, FourFailedLoginsLeaveNoSocketBehind) {
  UnansweringServer server;
  ASSERT_GT(server.Port(), 0);
  const int before = OpenDescriptors();
  {
    CQuickSMTPConnection connection(100);
    CMailMessage message;
    message.AddRecipientList("a@x.com", RECIPIENT_TO);
    DWORD lastError = 0;
    EXPECT_EQ(SendMailWithLogin(connection, "127.0.0.1", "u", "p", message, lastError, server.Port()),
              MAIL_CONNECT_FAILED);
    EXPECT_EQ(lastError, DWORD(WSAETIMEDOUT));
    // At most the last attempt's socket is still held by the connection.
    EXPECT_LE(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// The alarm mail through SendAlarmMail to the real server on port 25.
class AlarmMailSendTest : public SnapshotFolderTest {
 protected:
  void SetUp() override {
    SnapshotFolderTest::SetUp();
    m_dlg.m_strMailServer = "127.0.0.1";
    m_dlg.m_strMailUserName = "camera";
    m_dlg.m_strMailPassword = "s3cret";
    m_dlg.m_strMailTo = "guard@example.org";
    m_dlg.m_strMailFrom = "cam@example.org";
    m_dlg.m_strMailSubject = "Bewegung an der Tür — Größe: 5 × 3 ½, Café Zürich, alarme déclenchée à l'entrée";
    m_dlg.m_strMailContent = "Bewegung erkannt.\nÜberprüfen Sie die Kamera: naïve façade, Øresund, ç, ß.";
    m_dlg.m_nAlarmAttach = 3;
    m_dlg.m_bAlarmMail = TRUE;
  }
  std::unique_ptr<SmtpPeer> StartPeer() {
    auto peer = std::make_unique<SmtpPeer>(R"({"port":25,"authMethods":["LOGIN","PLAIN","CRAM-MD5"],)"
                                           R"("users":{"camera":"s3cret"}})");
    return peer;
  }
};

TEST_F(AlarmMailSendTest, BothMailCommandsSendTheNewestSnapshotsWithTheTextIntact) {
  REQUIRE_PRIVATE_NETWORK();
  const std::unique_ptr<SmtpPeer> peer = StartPeer();
  ASSERT_TRUE(peer->Running()) << peer->Error();
  ASSERT_EQ(peer->Port(), 25);
  const std::vector<std::string> snapshots = PutSnapshots(5);
  for (const WPARAM command : {ALARM_MAIL, ALARM_MAIL_ATTACH}) {
    m_dlg.OnPanelCommand(command, 0);
    const std::optional<SmtpPeer::Event> mail = peer->WaitFor("mail", 20000);
    ASSERT_TRUE(mail) << "no mail for command " << command;
    EXPECT_EQ(mail->Get("user"), "camera");
    EXPECT_EQ(mail->All("rcpt"), std::vector<std::string>{"guard@example.org"});
    EXPECT_EQ(mail->Get("subject"), m_dlg.m_strMailSubject.str());
    EXPECT_EQ(mail->Get("text"), m_dlg.m_strMailContent.str() + "\n");
    EXPECT_EQ(mail->All("attname"),
              (std::vector<std::string>{"20090305142514.jpg", "20090305142513.jpg", "20090305142512.jpg"}));
    EXPECT_EQ(mail->All("attdata"), (std::vector<std::string>{snapshots[4], snapshots[3], snapshots[2]}));
    EXPECT_NE(mail->Get("raw").find("charset=UTF-8"), std::string::npos);
  }
}

TEST_F(AlarmMailSendTest, WithoutSnapshotsTheMailGoesAsOnePart) {
  REQUIRE_PRIVATE_NETWORK();
  const std::unique_ptr<SmtpPeer> peer = StartPeer();
  ASSERT_TRUE(peer->Running()) << peer->Error();
  m_dlg.SendAlarmMail();
  const std::optional<SmtpPeer::Event> mail = peer->WaitFor("mail", 20000);
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->All("attname").empty());
  EXPECT_EQ(mail->Get("raw").find("multipart"), std::string::npos);
  EXPECT_EQ(mail->Get("text"), m_dlg.m_strMailContent.str() + "\n");
}

TEST_F(AlarmMailSendTest, WithoutAServerTheMailIsDroppedWithoutABox) {
  REQUIRE_PRIVATE_NETWORK();
  Put("20090305142510.jpg");
  const auto start = Clock::now();
  m_dlg.SendAlarmMail();
  // Nothing listens on port 25: each of the four logins is refused at once.
  while (m_dlg.m_MailWorker.IsBusy() && Clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(m_dlg.m_MailWorker.IsBusy());
}

// An alarm mail that cannot be sent is said in one line on standard error, naming the
// server and why (the server's words where it answered otherwise than expected), never
// the password; the reply time-out is scaled down through the mail thread's connections.
TEST_F(SnapshotFolderTest, AnAlarmMailThatFailsIsSaidInOneLine) {
  using S = ScriptedServer;
  const S::Script quit = {S::Expect("QUIT"), S::Send("221 bye\r\n")};
  const auto join = [](std::initializer_list<S::Script> parts) {
    S::Script joined;
    for (const S::Script& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
  };
  // The four logins in the senders' order, each refused with the reply given.
  const auto refusing = [&](const std::string& login, const std::string& mail, const std::string& plain,
                            const std::string& cram) {
    const S::Script ehlo = {S::Send("220 fake ready\r\n"), S::ExpectPrefix("EHLO "),
                            S::Send("250-fake\r\n250 AUTH LOGIN PLAIN CRAM-MD5\r\n")};
    return std::vector<S::Script>{
        join({ehlo, {S::Expect("AUTH LOGIN"), S::Send(login)}, quit}),
        join({{S::Send("220 fake ready\r\n"), S::ExpectPrefix("HELO "), S::Send("250 hi\r\n"),
               S::Expect("MAIL FROM:<cam@example.org>"), S::Send(mail)},
              quit}),
        join({ehlo, {S::Expect("AUTH LOGIN PLAIN"), S::Send(plain)}, quit}),
        join({ehlo, {S::Expect("AUTH CRAM-MD5"), S::Send(cram)}, quit}),
    };
  };
  const std::string starttls = "530 5.7.0 Must issue a STARTTLS command first\r\n";
  const std::string refused = "535 5.7.8 Authentication credentials invalid\r\n";
  const struct {
    const char* name;
    std::vector<S::Script> connections;  // none: nothing listens
    std::string reason;
  } cases[] = {
      {"nothing listens", {}, "cannot connect (connection refused)"},
      {"STARTTLS demanded", refusing(starttls, starttls, starttls, starttls),
       "the server answered \"530 5.7.0 Must issue a STARTTLS command first\""},
      {"login refused",
       refusing(refused, "530 5.7.0 Authentication required\r\n", "504 5.5.4 Unrecognized authentication type\r\n",
                refused),
       "AUTH LOGIN: the server answered \"535 5.7.8 Authentication credentials invalid\"; no login: the server "
       "answered \"530 5.7.0 Authentication required\"; AUTH LOGIN PLAIN: the server answered \"504 5.5.4 "
       "Unrecognized authentication type\"; AUTH CRAM-MD5: the server answered \"535 5.7.8 Authentication "
       "credentials invalid\""},
      // A greeting that never came is not asked for by the other login methods.
      {"no reply", {S::Silent(5000)}, "no reply within 0.3 s"},
  };
  m_dlg.m_strMailServer = "127.0.0.1";
  m_dlg.m_strMailUserName = "camera";
  m_dlg.m_strMailPassword = "s3cret-never-told";
  m_dlg.m_strMailTo = "guard@example.org";
  m_dlg.m_strMailFrom = "cam@example.org";
  m_dlg.m_MailWorker.m_fnNewConnection = [] { return std::make_unique<CQuickSMTPConnection>(300); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<S> server;
    int port = 0;
    if (c.connections.empty()) {
      close(ListenOnLoopback(1, port));
    } else {
      server = std::make_unique<S>(c.connections);
      port = server->Port();
    }
    ScopedEnv smtpPort("QUORBEL_SMTP_PORT", std::to_string(port).c_str());
    testing::internal::CaptureStderr();
    m_dlg.SendAlarmMail();
    const auto start = Clock::now();
    while (m_dlg.m_MailWorker.IsBusy() && Clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(m_dlg.m_MailWorker.IsBusy());
    EXPECT_EQ(said, "quorbel-live: alarm mail not sent through mail server \"127.0.0.1\" port " + std::to_string(port) +
                        ": " + c.reason + "\n");
    EXPECT_EQ(said.find("s3cret"), std::string::npos);
    if (server) {
      server->Finish();
      for (const std::string& problem : server->Problems()) ADD_FAILURE() << problem;
    }
  }
}

// The alarm mail is built, its snapshots read in, when it is asked for: a snapshot
// deleted and one rewritten before the mail goes out (here while a server holds the
// mail before it) change nothing of it.
TEST_F(SnapshotFolderTest, TheMailCarriesThePicturesOfTheMomentItWasAskedFor) {
  SmtpPeer good(R"({"authMethods":["LOGIN","PLAIN","CRAM-MD5"],"users":{"camera":"s3cret"}})");
  ASSERT_TRUE(good.Running()) << good.Error();
  const ScriptedServer::Script silent = ScriptedServer::Silent(20000);
  auto bad = std::make_unique<ScriptedServer>(std::vector<ScriptedServer::Script>{silent, silent, silent, silent});
  m_dlg.m_strMailServer = "127.0.0.1";
  m_dlg.m_strMailUserName = "camera";
  m_dlg.m_strMailPassword = "s3cret";
  m_dlg.m_strMailTo = "guard@example.org";
  m_dlg.m_strMailFrom = "cam@example.org";
  m_dlg.m_nAlarmAttach = 3;
  {
    ScopedEnv port("QUORBEL_SMTP_PORT", std::to_string(bad->Port()).c_str());
    m_dlg.m_strMailSubject = "held";
    m_dlg.SendAlarmMail();
  }
  const auto start = Clock::now();
  while (bad->Taken() == 0 && Clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(bad->Taken(), 1);

  const std::vector<std::string> pictures = PutSnapshots(3);
  {
    ScopedEnv port("QUORBEL_SMTP_PORT", std::to_string(good.Port()).c_str());
    m_dlg.m_strMailSubject = "asked";
    m_dlg.SendAlarmMail();
  }
  fs::remove(SnapshotDir() / "20090305142512.jpg");
  Put("20090305142511.jpg", "rewritten since");
  bad.reset();

  const std::optional<SmtpPeer::Event> mail = good.WaitFor("mail", 20000);
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->Get("subject"), "asked");
  EXPECT_EQ(mail->All("attname"),
            (std::vector<std::string>{"20090305142512.jpg", "20090305142511.jpg", "20090305142510.jpg"}));
  EXPECT_EQ(mail->All("attdata"), (std::vector<std::string>{pictures[2], pictures[1], pictures[0]}));
}

// Closing the program while the alarm mail's server name is looked up and the resolver
// hangs: the window's end, which ends its mail thread, returns at once.
TEST(AlarmMailCloseTest, ClosingTheProgramDuringAHungLookupReturnsAtOnce) {
  HangingResolver resolver;
  auto dlg = std::make_unique<CMonitorDlg>();
  TempFolder workDir{"ql-workdir"};
  dlg->m_strWorkDir = workDir.Path().c_str();
  dlg->m_strMailServer = "mail.example";
  dlg->m_strMailTo = "guard@example.org";
  dlg->SendAlarmMail();
  ASSERT_TRUE(resolver.WaitForLookups(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto closing = Clock::now();
  dlg.reset();
  const auto took = Clock::now() - closing;
  std::cout << "[ closed ] during a hung lookup: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  EXPECT_LT(took, std::chrono::seconds(1));
}

// Closing the program while a server holds one alarm mail and another waits behind it:
// each is named in a line of its own.
TEST(AlarmMailCloseTest, EachAlarmMailThatWillNotGoOutIsNamedAtTheClose) {
  ScriptedServer held({ScriptedServer::Silent(20000)});
  ScopedEnv smtpPort("QUORBEL_SMTP_PORT", std::to_string(held.Port()).c_str());
  auto dlg = std::make_unique<CMonitorDlg>();
  TempFolder workDir{"ql-workdir"};
  dlg->m_strWorkDir = workDir.Path().c_str();
  dlg->m_strMailServer = "127.0.0.1";
  dlg->m_strMailTo = "guard@example.org";
  testing::internal::CaptureStderr();
  dlg->SendAlarmMail();
  const auto start = Clock::now();
  while (held.Taken() == 0 && Clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  dlg->SendAlarmMail();
  dlg.reset();
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line =
      "quorbel-live: alarm mail not sent through mail server \"127.0.0.1\" port " + std::to_string(held.Port()) + ": ";
  EXPECT_EQ(said,
            line + "given up as the program closed\n" + line + "dropped as the program closed, before its turn came\n");
}

struct HostileServer {
  const char* name;
  ScriptedServer::Script script;
};

// Each holds a login a good while; four of each, one for every login method.
const HostileServer kHostileServers[] = {
    {"Silent", ScriptedServer::Silent(3000)},
    {"OneByteASecond", ScriptedServer::TrickledGreeting(1000)},
    {"EndlessMultiLineReply", ScriptedServer::EndlessEhloReply(100, 30)},
};

// The window over a still camera, its alarm mail going to the servers of the test.
class HeldAlarmMailTest : public ActionsWindowFixture, public ::testing::WithParamInterface<HostileServer> {
 protected:
  void SetUp() override {
    ActionsWindowFixture::SetUp();
    StartWindow(kStillCamera);
    m_dlg.m_bAlarmMail = TRUE;
    m_dlg.m_strMailServer = "127.0.0.1";
    m_dlg.m_strMailUserName = "camera";
    m_dlg.m_strMailPassword = "s3cret";
    m_dlg.m_strMailTo = "guard@example.org";
    m_dlg.m_strMailFrom = "cam@example.org";
  }

  // Handles events until done() holds or the limit passes, noting the longest round.
  bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) {
      const auto start = Clock::now();
      PumpWaitingMessages();
      m_longestPump = std::max(m_longestPump, Clock::now() - start);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Posts a probe and handles events until the window has handled it.
  bool Probe() {
    const size_t before = m_dlg.probesHandled.size();
    const auto posted = Clock::now();
    m_dlg.PostMessage(WM_PROBE);
    if (!Pump([&] { return m_dlg.probesHandled.size() > before; }, std::chrono::seconds(60))) return false;
    m_worstProbe = std::max(m_worstProbe, m_dlg.probesHandled.back() - posted);
    return true;
  }
  // Asks for an alarm mail with this subject, as the companion does.
  bool AskForMail(const char* subject, WPARAM command = ALARM_MAIL) {
    m_dlg.m_strMailSubject = subject;
    m_dlg.PostMessage(WM_PANELCMD, command);
    return Probe();
  }
  static long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

  Clock::duration m_longestPump{};
  Clock::duration m_worstProbe{};
};

// While a server holds an alarm mail, the window goes on: its timers tick, what is posted
// to it is handled within a second, and no round of its loop takes a second. The mails
// asked for meanwhile wait, and go out as one, the newest, once the bad server has gone,
// to the good server the settings name by then.
TEST_P(HeldAlarmMailTest, TheWindowGoesOnAndTheMailsAskedMeanwhileGoOutOnceAfter) {
  SmtpPeer good(R"({"authMethods":["LOGIN","PLAIN","CRAM-MD5"],"users":{"camera":"s3cret"}})");
  ASSERT_TRUE(good.Running()) << good.Error();
  const ScriptedServer::Script& script = GetParam().script;
  auto bad = std::make_unique<ScriptedServer>(std::vector<ScriptedServer::Script>{script, script, script, script});
  auto port = std::make_unique<ScopedEnv>("QUORBEL_SMTP_PORT", std::to_string(bad->Port()).c_str());

  m_dlg.SetTimer(IDT_PROBE, 100, nullptr);
  ASSERT_TRUE(AskForMail("held"));
  ASSERT_TRUE(Pump([&] { return bad->Taken() == 1; }, std::chrono::seconds(5)));
  port.reset();
  port = std::make_unique<ScopedEnv>("QUORBEL_SMTP_PORT", std::to_string(good.Port()).c_str());
  ASSERT_TRUE(AskForMail("second"));
  ASSERT_TRUE(AskForMail("third", ALARM_MAIL_ATTACH));
  const auto held = Clock::now();
  while (Clock::now() - held < std::chrono::milliseconds(1500)) {
    ASSERT_TRUE(Probe());
    Pump([] { return false; }, std::chrono::milliseconds(100));
  }
  EXPECT_EQ(bad->Taken(), 1);
  EXPECT_TRUE(m_dlg.m_MailWorker.IsBusy());

  Clock::duration longestGap{};
  const std::vector<Clock::time_point>& ticks = m_dlg.probeTicks;
  for (size_t i = 1; i < ticks.size(); ++i)
    if (ticks[i] > held) longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
  std::cout << "[ held mail ] " << GetParam().name << ": longest pump " << Ms(m_longestPump)
            << " ms, longest timer gap " << Ms(longestGap) << " ms, slowest posted message " << Ms(m_worstProbe)
            << " ms\n";
  RecordProperty("longest_pump_ms", static_cast<int>(Ms(m_longestPump)));
  EXPECT_LT(m_longestPump, std::chrono::seconds(1));
  EXPECT_LT(m_worstProbe, std::chrono::seconds(1));
  EXPECT_GT(longestGap, Clock::duration::zero());
  EXPECT_LT(longestGap, std::chrono::seconds(1));

  bad.reset();
  const std::optional<SmtpPeer::Event> mail = good.WaitFor("mail", 20000);
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->Get("subject"), "third");
  ASSERT_TRUE(Pump([&] { return !m_dlg.m_MailWorker.IsBusy(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(good.WaitFor("mail", 500)) << "a mail went out twice";
}

INSTANTIATE_TEST_SUITE_P(Servers, HeldAlarmMailTest, ::testing::ValuesIn(kHostileServers),
                         [](const ::testing::TestParamInfo<HostileServer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
