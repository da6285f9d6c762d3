/*
 * The Internet connection calls are answered from the host's interfaces. The host counts as on
 * line when getifaddrs lists a non-loopback IPv4 or IPv6 address whose interface is up and
 * running.
 */
#include <qlwin/wininet.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace {

constexpr DWORD kErrorCallNotImplemented = 120;

// An interface other than loopback that is up, running and has an address.
bool HasNetworkInterfaceUp() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool found = false;
  // The loop stops at the first match; a failing getifaddrs counts as off line.
  for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    found = entry->ifa_addr != nullptr &&
            (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6) && (flags & IFF_UP) &&
            (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(interfaces);
  return found;
}

}  // namespace

extern "C" {

BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD /*dwReserved*/) {
  const bool online = HasNetworkInterfaceUp();
  if (lpdwFlags != nullptr) *lpdwFlags = online ? INTERNET_CONNECTION_LAN : 0;
  return online ? TRUE : FALSE;
}

// Each call enumerates the interfaces again; nothing is cached between calls.
DWORD InternetAttemptConnect(DWORD /*dwReserved*/) { return HasNetworkInterfaceUp() ? 0 : kErrorCallNotImplemented; }

BOOL InternetAutodialHangup(DWORD /*dwReserved*/) { return TRUE; }
}
