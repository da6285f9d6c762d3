// The two things that make two mails built from the same input differ: the MIME
// boundaries (fresh random UUIDs) and the time on the Date line. Tests fix both
// through ScopedMailSeams to compare whole mails byte for byte.
#pragma once

#include <qlafx/cstring.h>

#include <ctime>
#include <functional>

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
