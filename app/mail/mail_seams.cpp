/*
 * Holds the replaceable sources of MIME boundaries, the clock and host lookups in function-local
 * statics. Each source is empty until a scoped object fills it, and an empty source falls back to
 * the system's own. The scoped objects clear their sources when destroyed rather than restoring
 * earlier ones, so they do not nest.
 */
#include "mail_seams.h"

#include <netdb.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

std::function<CString()>& BoundarySource() {
  static std::function<CString()> source;
  return source;
}

std::function<time_t()>& ClockSource() {
  static std::function<time_t()> source;
  return source;
}

MailHostLookup& HostLookupSource() {
  static MailHostLookup source;
  return source;
}

bool SystemHostLookup(const std::string& host, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first IPv4 result is used; the list is freed after its address is copied out.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

CString RandomUuid() {
  unsigned char bytes[16];
  size_t filled = 0;
  // getrandom may fill fewer bytes than asked or be interrupted, so the loop runs until all 16 are
  // filled and throws on any other failure.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random numbers for a MIME boundary");
    }
    filled += static_cast<size_t>(got);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // Holds the 36 characters of text plus the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return CString(text);
}

}  // namespace

CString NewMailBoundary() { return BoundarySource() ? BoundarySource()() : RandomUuid(); }

time_t MailClockNow() { return ClockSource() ? ClockSource()() : time(nullptr); }

ScopedMailSeams::ScopedMailSeams(std::function<CString()> boundaries, std::function<time_t()> clock) {
  // Both sources are replaced together; an empty function passed in leaves that source on its
  // system default.
  BoundarySource() = std::move(boundaries);
  ClockSource() = std::move(clock);
}

ScopedMailSeams::~ScopedMailSeams() {
  BoundarySource() = nullptr;
  ClockSource() = nullptr;
}

// Returns a copy, so a lookup already started keeps its function after the scope ends.
MailHostLookup CurrentMailHostLookup() { return HostLookupSource() ? HostLookupSource() : SystemHostLookup; }

ScopedMailHostLookup::ScopedMailHostLookup(MailHostLookup lookup) { HostLookupSource() = std::move(lookup); }

ScopedMailHostLookup::~ScopedMailHostLookup() { HostLookupSource() = nullptr; }
