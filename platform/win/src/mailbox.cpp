/*
 * Gives each window title a Unix datagram socket in a per-user folder that only its owner may use,
 * so that processes of one user can post fixed 24-byte records to one another. Bind probes the
 * title's path under an exclusive folder lock, clears a stale socket file, binds, and remembers
 * the file's device and inode. The destructor removes the file only while that same file is still
 * there. Receive drains without blocking and drops datagrams of the wrong size, without
 * credentials, or from another user.
 */
#include "qlwin/mailbox.h"

#include "private_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Three 8-byte fields with no padding, which the assert below checks.
struct WireRecord {
  std::uint64_t message;
  std::uint64_t wParam;
  std::int64_t lParam;
};
static_assert(sizeof(WireRecord) == MAILBOX_RECORD_SIZE, "the record travels as 24 bytes");

// Owns a descriptor and closes it on destruction unless release has handed it on.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

// Held while a name is probed, replaced or bound, so that two processes never race on it.
class FolderLock {
 public:
  // If the folder cannot be opened, Locked stays false and callers give up.
  explicit FolderLock(const std::string& folder) : m_folder(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_folder.get() >= 0) m_locked = flock(m_folder.get(), LOCK_EX) == 0;
  }
  ~FolderLock() {
    if (m_locked) flock(m_folder.get(), LOCK_UN);
  }
  bool Locked() const { return m_locked; }

 private:
  FileDescriptor m_folder;
  bool m_locked = false;
};

// lstat rather than stat, so a symlink in the folder's place is refused instead of followed.
bool IsPrivateFolder(const std::string& folder) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Letters, digits, space, '-', '_' and '.' (not leading) stand as they are; every other
// byte becomes %XX, so no title names a path outside the folder or a hidden file.
std::string FileNameOf(const std::string& title) {
  std::string name;
  for (size_t i = 0; i < title.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(title[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '-' || c == '_' || (c == '.' && i > 0);
    if (plain) {
      name += static_cast<char>(c);
    } else {
      char escaped[4];
      // Example: a slash (0x2F) becomes %2F; three characters plus the terminator fill the buffer.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      name += escaped;
    }
  }
  return name;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  // An empty path, or one too long for sun_path with its terminator, is refused; the zeroed
  // structure supplies the terminator.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  path.copy(address->sun_path, path.size());
  return true;
}

// Non-blocking, so neither Receive nor a send to a full mailbox waits.
int NewSocket() { return socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// A socket is bound at the path: connecting a datagram socket sends nothing.
bool Answers(const sockaddr_un& address) {
  FileDescriptor probe(NewSocket());
  if (probe.get() < 0) return false;
  // Fails when nothing is bound, as with a socket file left by a process that has exited.
  return connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::string PathOfTitle(const std::string& title) {
  const std::string folder = GetMailboxFolder();
  return folder.empty() ? std::string() : GetMailboxPath(folder, title);
}

}  // namespace

std::string GetMailboxFolder() {
  std::string folder;
  const char* chosen = std::getenv("QUORBEL_WINDOW_DIR");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A folder named in the environment wins; otherwise a subfolder of the runtime folder, which
  // must be an absolute path.
  if (chosen && *chosen)
    folder = chosen;
  else if (runtime && runtime[0] == '/')
    folder = std::string(runtime) + "/quorbel-windows";
  else
    return {};
  // A new folder is made private by mode 0700; an existing one is accepted here and checked next.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string GetMailboxPath(const std::string& folder, const std::string& title) {
  if (folder.empty() || title.empty()) return {};
  std::string path = folder + "/" + FileNameOf(title);
  sockaddr_un address;
  // The address is built only to check that the path fits a socket address.
  return FillAddress(path, &address) ? path : std::string();
}

CMailbox::CMailbox(int socket, std::string title, std::string path, unsigned long device, unsigned long inode)
    : m_socket(socket), m_title(std::move(title)), m_path(std::move(path)), m_device(device), m_inode(inode) {}

std::unique_ptr<CMailbox> CMailbox::Bind(const std::string& title) {
  const std::string folder = GetMailboxFolder();
  const std::string path = GetMailboxPath(folder, title);
  sockaddr_un address;
  if (!FillAddress(path, &address)) return nullptr;
  FileDescriptor socket(NewSocket());
  if (socket.get() < 0) return nullptr;
  // The kernel attaches every sender's credentials, whether the sender asks or not.
  const int on = 1;
  if (setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return nullptr;

  FolderLock lock(folder);
  // Held across probe, unlink and bind, so two processes binding one title cannot both succeed; a
  // socket that answers means the title is taken.
  if (!lock.Locked() || Answers(address)) return nullptr;
  unlink(path.c_str());  // a stale socket file, or nothing
  if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return nullptr;
  // The device and inode identify this socket file for the destructor.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return nullptr;
  return std::unique_ptr<CMailbox>(new CMailbox(socket.release(), title, path, info.st_dev, info.st_ino));
}

CMailbox::~CMailbox() {
  {
    // The same lock as Bind, so a process binding the title now cannot slip between the check and
    // the unlink.
    FolderLock lock(ParentFolder(m_path));
    struct stat info {};
    // A later process may have replaced the file after this one was gone from it.
    if (lock.Locked() && stat(m_path.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
      unlink(m_path.c_str());
  }
  close(m_socket);
}

bool CMailbox::Receive(MailboxRecord* record) {
  for (;;) {
    WireRecord wire{};
    iovec part{&wire, sizeof wire};
    // Room for one credentials message, aligned as CMSG_FIRSTHDR expects.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // With MSG_TRUNC the result is the datagram's whole length, so a longer one is seen.
    const ssize_t size = recvmsg(m_socket, &header, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    // An empty queue or any other error ends the call with false.
    if (size < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const ucred* sender = nullptr;
    // Takes only a credentials message of the expected size and ignores any other control message.
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item))
      if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS &&
          item->cmsg_len == CMSG_LEN(sizeof(ucred)))
        sender = reinterpret_cast<const ucred*>(CMSG_DATA(item));
    // A datagram of any other length, cut control data, a missing or foreign sender, or a message
    // number above 32 bits is dropped, and the loop reads the next one.
    if (static_cast<size_t>(size) != MAILBOX_RECORD_SIZE || (header.msg_flags & MSG_CTRUNC) || !sender ||
        sender->uid != geteuid() || wire.message > 0xFFFFFFFFu)
      continue;
    record->message = static_cast<UINT>(wire.message);
    record->wParam = static_cast<WPARAM>(wire.wParam);
    record->lParam = static_cast<LPARAM>(wire.lParam);
    return true;
  }
}

BOOL MailboxExists(const std::string& title) {
  sockaddr_un address;
  // True only when a socket answers at the title's path; a title whose path does not fit gives
  // false.
  return FillAddress(PathOfTitle(title), &address) && Answers(address) ? TRUE : FALSE;
}

BOOL PostToMailbox(const std::string& title, const MailboxRecord& record) {
  sockaddr_un address;
  if (!FillAddress(PathOfTitle(title), &address)) return FALSE;
  FileDescriptor socket(NewSocket());
  if (socket.get() < 0) return FALSE;
  const WireRecord wire{record.message, static_cast<std::uint64_t>(record.wParam),
                        static_cast<std::int64_t>(record.lParam)};
  // MSG_NOSIGNAL avoids SIGPIPE, and a full or absent mailbox fails at once instead of blocking.
  const ssize_t sent = sendto(socket.get(), &wire, sizeof wire, MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A partial send counts as failure.
  return sent == static_cast<ssize_t>(sizeof wire) ? TRUE : FALSE;
}
