// Window mailboxes: how a window of one process is found and posted to from another.
//
// A mailbox is an AF_UNIX datagram socket named after its window's title in a folder
// private to the user: QUORBEL_WINDOW_DIR, else $XDG_RUNTIME_DIR/quorbel-windows. The
// folder is made with mode 0700 when missing and refused when another user owns it or
// others may enter it. One datagram carries one fixed 24-byte record. Sending never
// blocks: a full receiver queue drops the record. The receiver drops records of any
// other size and records from another user (the kernel's peer credentials).
// Binding, probing and unlinking take a lock on the folder, so that two processes never
// both take one name and a stale socket file (left by a process that died) is replaced.
#pragma once

#include <qlwin/types.h>

#include <memory>
#include <string>

struct MailboxRecord {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The record as it travels: three 64-bit fields in the host's byte order.
constexpr size_t MAILBOX_RECORD_SIZE = 24;

// The private folder, made when missing; empty when none can be used.
std::string GetMailboxFolder();

// The socket file of a title in the folder; empty when the title cannot name one
// (empty, or too long for a socket address).
std::string GetMailboxPath(const std::string& folder, const std::string& title);

// A bound mailbox. Not copyable; closing it removes its socket file when the file is
// still its own.
class CMailbox {
 public:
  // Binds the mailbox of a title; NULL when the folder is refused, the title names no
  // file, or a live mailbox of that title exists.
  static std::unique_ptr<CMailbox> Bind(const std::string& title);

  CMailbox(const CMailbox&) = delete;
  CMailbox& operator=(const CMailbox&) = delete;
  ~CMailbox();

  // The socket, non-blocking, for waiting on it in an event loop.
  int Descriptor() const { return m_socket; }
  const std::string& Title() const { return m_title; }

  // The next waiting record of this user; false when none waits. Records of a wrong
  // size or from another user are dropped on the way.
  bool Receive(MailboxRecord* record);

 private:
  CMailbox(int socket, std::string title, std::string path, unsigned long device, unsigned long inode);

  int m_socket;
  std::string m_title;
  std::string m_path;
  unsigned long m_device;
  unsigned long m_inode;
};

// TRUE when a live mailbox of that title answers.
BOOL MailboxExists(const std::string& title);

// Sends one record to the mailbox of a title without blocking. FALSE when there is no
// live mailbox or its queue is full.
BOOL PostToMailbox(const std::string& title, const MailboxRecord& record);
