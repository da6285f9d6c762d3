// The two things that make two mails built from the same input differ: the MIME
// boundaries (fresh random UUIDs) and the time on the Date line. Tests fix both
// through ScopedMailSeams to compare whole mails byte for byte.
//
// Beside them the one thing of a mail's way that the tests cannot make happen over
// loopback: a host-name lookup that hangs. Tests stand in for the resolver through
// ScopedMailHostLookup.
#pragma once

#include <qlafx/cstring.h>

#include <netinet/in.h>

#include <ctime>
#include <functional>
#include <string>

// A new random (version 4) UUID in its 36-character lower-case text form.
CString NewMailBoundary();
// The time a mail is dated with.
time_t MailClockNow();

class ScopedMailSeams {
 public:
  ScopedMailSeams(std::function<CString()> boundaries, std::function<time_t()> clock);
  ScopedMailSeams(const ScopedMailSeams&) = delete;
  ScopedMailSeams& operator=(const ScopedMailSeams&) = delete;
  ~ScopedMailSeams();
};

// Looks up the first IPv4 address of a host name: true with the address, false when the
// name does not resolve. It may take as long as the resolver takes.
using MailHostLookup = std::function<bool(const std::string& host, in_addr& address)>;

// The lookup in force: the system's resolver unless a test stands in for it. Changed only
// while no mail is under way.
MailHostLookup CurrentMailHostLookup();

class ScopedMailHostLookup {
 public:
  explicit ScopedMailHostLookup(MailHostLookup lookup);
  ScopedMailHostLookup(const ScopedMailHostLookup&) = delete;
  ScopedMailHostLookup& operator=(const ScopedMailHostLookup&) = delete;
  ~ScopedMailHostLookup();
};
