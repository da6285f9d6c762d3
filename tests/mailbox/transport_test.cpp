// The mailbox transport: the private folder, record size and sender checks, a full
// queue, stale and live socket files.
#include <qlwin/mailbox.h>

#include "window_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>
#include <vector>

namespace {

// The address is zeroed and strncpy stops one byte short of sun_path, so the path always ends in a
// terminator; an overlong path is cut, not overrun.
sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Sends raw bytes to a socket file, as any process of the user could.
bool SendRaw(const std::string& path, const void* data, size_t size) {
  // A fresh datagram socket for each send; if socket fails, fd is -1, sendto fails and the result
  // is false.
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf(path);
  const ssize_t sent = sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(fd);
  // True only when the whole datagram left, so a test tells a send that failed from one the
  // receiver dropped.
  return sent == static_cast<ssize_t>(size);
}

// Collects records in arrival order and stops at the first failed Receive, so it depends on
// Receive returning false on an empty queue instead of waiting.
std::vector<MailboxRecord> Drain(CMailbox& mailbox) {
  std::vector<MailboxRecord> records;
  MailboxRecord record;
  while (mailbox.Receive(&record)) records.push_back(record);
  return records;
}

class TransportTest : public ::testing::Test {
 protected:
  // Where the mailbox of a title lives in this test's folder; an empty string when the title
  // cannot be made into a path.
  std::string PathOf(const std::string& title) { return GetMailboxPath(m_folder.path(), title); }
  TemporaryWindowFolder m_folder;
};

TEST_F(TransportTest, FolderIsUsedOnlyWhenPrivateToTheUser) {
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
    bool usable;
  } const cases[] = {
      {"private", 0700, false, true},          {"group may enter", 0710, false, false},
      {"others may read", 0704, false, false}, {"open to all", 0777, false, false},
      {"another user's", 0700, true, false},
  };
  // Each mode is tried on a fresh "case" folder: any bit for the group or others, or another
  // owner, makes the folder unusable, and then the folder lookup gives an empty string and Bind
  // gives null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = m_folder.path() + "/case";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.otherOwner) {
      // Giving the folder to another user id works only as root; elsewhere that case is left out,
      // and the folder removed so the next case can make it again.
      if (geteuid() != 0 || chown(folder.c_str(), 65534, 65534) != 0) {
        rmdir(folder.c_str());
        continue;  // only the superuser can give a folder away; the case is covered where it runs as root
      }
    }
    setenv("QUORBEL_WINDOW_DIR", folder.c_str(), 1);
    EXPECT_EQ(GetMailboxFolder(), c.usable ? folder : std::string());
    EXPECT_EQ(CMailbox::Bind("Plimsett") != nullptr, c.usable);
    // Posting fails in every case: where the folder is usable nothing is bound under the title,
    // elsewhere there is no folder to post into.
    EXPECT_EQ(PostToMailbox("Plimsett", {0x608, 0x632, 0}), FALSE);
    // Removed so the next case's mkdir of the same name succeeds.
    TemporaryWindowFolder::RemoveTree(folder);
  }
}

// A folder that is named but absent is made, with mode 0700, so it passes the privacy check at
// once.
TEST_F(TransportTest, MissingFolderIsMadePrivate) {
  const std::string folder = m_folder.path() + "/made";
  setenv("QUORBEL_WINDOW_DIR", folder.c_str(), 1);
  ASSERT_EQ(GetMailboxFolder(), folder);
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // Only the permission bits are compared; the file type bits are masked off.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// With no folder named, the mailboxes go under "quorbel-windows" in the runtime folder; a relative
// runtime folder gives no folder at all.
TEST_F(TransportTest, FolderFollowsTheRuntimeFolderWhenNoneIsNamed) {
  unsetenv("QUORBEL_WINDOW_DIR");
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", m_folder.path().c_str(), 1);
  EXPECT_EQ(GetMailboxFolder(), m_folder.path() + "/quorbel-windows");
  setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_EQ(GetMailboxFolder(), "");
  // The runtime folder is put back as it was, unset included.
  if (saved)
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// Titles are escaped so each names one file directly in the folder: '/', backslash and '%' become
// %2F, %5C and %25, and a leading '.' becomes %2E, so "../escape" becomes "%2E.%2Fescape" and
// cannot reach the parent.
TEST_F(TransportTest, EveryTitleNamesAFileInsideTheFolder) {
  const struct {
    const char* title;
    const char* file;
  } cases[] = {
      {"Quorbel Live", "Quorbel Live"}, {"Plimsett", "Plimsett"},    {"../escape", "%2E.%2Fescape"}, {"..", "%2E."},
      {".hidden", "%2Ehidden"},         {"a/b\\c%", "a%2Fb%5Cc%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathOf(c.title), m_folder.path() + "/" + c.file) << c.title;
  EXPECT_EQ(PathOf(""), "");
  EXPECT_EQ(PathOf(std::string(200, 'x')), "");  // longer than a socket address holds
  // Bind refuses a title with no path instead of binding a shortened one.
  EXPECT_EQ(CMailbox::Bind(std::string(200, 'x')), nullptr);
}

TEST_F(TransportTest, RecordsArriveWholeAndInOrder) {
  auto mailbox = CMailbox::Bind("Quorbel Live");
  ASSERT_TRUE(mailbox);
  EXPECT_TRUE(MailboxExists("Quorbel Live"));
  // Eight records with rising wParam and the negated code as lParam, so order and sign are checked
  // together: 0x632 comes with -0x632.
  for (WPARAM code = 0x632; code <= 0x639; ++code)
    ASSERT_TRUE(PostToMailbox("Quorbel Live", {0x608, code, -static_cast<LPARAM>(code)}));
  // All bits set in each field: the widest values must come back unchanged, lParam as -1.
  ASSERT_TRUE(PostToMailbox("Quorbel Live", {0xFFFFFFFFu, ~WPARAM{0}, LPARAM{-1}}));
  const auto records = Drain(*mailbox);
  ASSERT_EQ(records.size(), 9u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(records[i].message, 0x608u);
    EXPECT_EQ(records[i].wParam, 0x632u + i);
    EXPECT_EQ(records[i].lParam, -static_cast<LPARAM>(0x632 + i));
  }
  EXPECT_EQ(records[8].message, 0xFFFFFFFFu);
  EXPECT_EQ(records[8].wParam, ~WPARAM{0});
  EXPECT_EQ(records[8].lParam, -1);
}

TEST_F(TransportTest, DatagramsOfAnotherSizeAreDropped) {
  auto mailbox = CMailbox::Bind("Plimsett");
  ASSERT_TRUE(mailbox);
  unsigned char bytes[64];
  std::memset(bytes, 0x11, sizeof bytes);
  // A record travels as three 64-bit words, 24 bytes; sizes just around it, an empty datagram and
  // bigger ones are all sent and must all be dropped.
  for (size_t size : {size_t{0}, size_t{1}, size_t{16}, size_t{23}, size_t{25}, size_t{48}, sizeof bytes})
    ASSERT_TRUE(SendRaw(PathOf("Plimsett"), bytes, size)) << size;
  // A message number wider than 32 bits is no message either.
  const std::uint64_t wide[3] = {0x100000608ull, 0x632, 0};
  ASSERT_TRUE(SendRaw(PathOf("Plimsett"), wide, sizeof wide));
  // Posted last: being the only record drained shows every earlier datagram was dropped and none
  // of them blocked the queue.
  ASSERT_TRUE(PostToMailbox("Plimsett", {0x608, 0x630, 1609}));
  const auto records = Drain(*mailbox);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].wParam, 0x630u);
  EXPECT_EQ(records[0].lParam, 1609);
}

TEST_F(TransportTest, DatagramsOfAnotherUserAreDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "sending as another user needs the superuser to change its user id";
  auto mailbox = CMailbox::Bind("Quorbel Live");
  ASSERT_TRUE(mailbox);
  const sockaddr_un address = AddressOf(PathOf("Quorbel Live"));
  // The child connects while still this user, then changes its ids, then sends.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The private folder keeps others out, so the socket is reached first and the user
    // changed after: what is left to stop the record is the credential check.
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    // Exit codes 2, 3 and 4 tell which step failed in the child; only 0 means the datagram left.
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(2);
    // The group is changed first: once the user id is dropped, the process could no longer change
    // its group.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    const std::uint64_t record[3] = {0x608, 0x632, 0};
    // _exit leaves at once, without running the exit handlers and test state the child took over
    // from the parent.
    _exit(send(fd, record, sizeof record, 0) == static_cast<ssize_t>(sizeof record) ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's record was not sent";
  // This user's record follows the foreign one; draining only this one shows the foreign record
  // was dropped, not left waiting.
  ASSERT_TRUE(PostToMailbox("Quorbel Live", {0x608, 0x638, 0}));
  const auto records = Drain(*mailbox);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].wParam, 0x638u);
}

TEST_F(TransportTest, FullQueueDropsWithoutBlocking) {
  auto mailbox = CMailbox::Bind("Plimsett");
  ASSERT_TRUE(mailbox);
  // Nobody reads: the sender must be told, not held, once the queue is full.
  WPARAM sent = 0;
  while (sent < 100000 && PostToMailbox("Plimsett", {0x608, sent, 0})) ++sent;
  ASSERT_LT(sent, 100000u) << "the queue never filled";
  EXPECT_GT(sent, 0u);
  EXPECT_FALSE(PostToMailbox("Plimsett", {0x608, sent, 0}));
  const auto records = Drain(*mailbox);
  // Every accepted record is kept, in order: filling the queue lost none that was reported sent.
  ASSERT_EQ(records.size(), sent);
  for (WPARAM i = 0; i < sent; ++i) EXPECT_EQ(records[i].wParam, i);
  // Once read, the queue takes records again.
  EXPECT_TRUE(PostToMailbox("Plimsett", {0x608, 1, 0}));
}

TEST_F(TransportTest, StaleSocketFileIsReplaced) {
  // A process that died bound: the file is left, nobody answers.
  const std::string path = PathOf("Plimsett");
  const sockaddr_un address = AddressOf(path);
  // Binding then closing a socket leaves its file behind with nobody reading it.
  const int dead = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_EQ(bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(dead);
  ASSERT_TRUE(FileExists(path));
  // A file without a bound socket is not a mailbox, and posting to it fails.
  EXPECT_FALSE(MailboxExists("Plimsett"));
  EXPECT_FALSE(PostToMailbox("Plimsett", {0x608, 0x630, 1604}));

  // Bind takes the leftover file's place and binds anew under the same name.
  auto mailbox = CMailbox::Bind("Plimsett");
  ASSERT_TRUE(mailbox);
  EXPECT_TRUE(MailboxExists("Plimsett"));
  ASSERT_TRUE(PostToMailbox("Plimsett", {0x608, 0x630, 1604}));
  EXPECT_EQ(Drain(*mailbox).size(), 1u);
}

TEST_F(TransportTest, LiveMailboxKeepsItsName) {
  auto first = CMailbox::Bind("Plimsett");
  ASSERT_TRUE(first);
  // A name held by a live mailbox cannot be bound a second time.
  EXPECT_EQ(CMailbox::Bind("Plimsett"), nullptr);
  ASSERT_TRUE(PostToMailbox("Plimsett", {0x608, 0x63A, 0}));
  EXPECT_EQ(Drain(*first).size(), 1u);

  // Destroying the holder removes its file, so the name is free again.
  first.reset();
  EXPECT_FALSE(FileExists(PathOf("Plimsett")));
  EXPECT_FALSE(MailboxExists("Plimsett"));
  EXPECT_TRUE(CMailbox::Bind("Plimsett"));
}

// After the first mailbox's file was unlinked and a second bound the same path, destroying the
// first must leave the second's file, and so the name, in place.
TEST_F(TransportTest, ClosingLeavesAFileThatIsNoLongerItsOwn) {
  auto first = CMailbox::Bind("Plimsett");
  ASSERT_TRUE(first);
  // Another process took the name over after this one's file was removed.
  unlink(PathOf("Plimsett").c_str());
  auto second = CMailbox::Bind("Plimsett");
  ASSERT_TRUE(second);
  first.reset();
  EXPECT_TRUE(MailboxExists("Plimsett"));
}

}  // namespace
