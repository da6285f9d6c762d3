/*
 * Puts the test process into a network namespace of its own and brings its loopback up, recording
 * in file-level state whether that worked and, if not, why. EnterPrivateNetwork first tries a
 * plain network namespace and falls back to a user namespace that maps the caller to root. It then
 * calls SetLoopbackUp. Each failure stores its reason through Fail, which PrivateNetworkFailure
 * reports.
 */
#include "private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

bool g_inPrivateNetwork = false;
std::string g_failure = "the private network was not entered";

// Returns false so that callers can write `return Fail(...)`.
bool Fail(const std::string& reason) {
  g_failure = reason;
  return false;
}

// The stream is closed before the check, so an error that shows up only when the text is flushed
// is still seen.
bool WriteFile(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  return !file.fail();
}

}  // namespace

bool SetLoopbackUp(bool up) {
  // The datagram socket only serves as a handle for the interface ioctls.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(std::string("no socket: ") + std::strerror(errno));
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The flags are read first and written back with only IFF_UP changed, so every other flag of lo
  // keeps its value.
  bool set = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (set) {
    request.ifr_flags = short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    set = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  // errno is saved before close, which could overwrite it.
  const int error = errno;
  close(fd);
  return set || Fail(std::string(up ? "loopback stays down: " : "loopback stays up: ") + std::strerror(error));
}

bool EnterPrivateNetwork() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  // Root may make the network namespace alone; anyone else first needs a user namespace
  // in which they are root.
  if (uid != 0 || unshare(CLONE_NEWNET) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      return Fail(std::string("no namespaces for this user: ") + std::strerror(errno));
    // Linux needs setgroups set to "deny" before an unprivileged process may write gid_map. Each
    // map makes id 0 inside the namespace stand for the caller's own id, one id long.
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      return Fail("the user namespace's identities could not be mapped");
  }
  if (!SetLoopbackUp(true)) return false;
  g_inPrivateNetwork = true;
  return true;
}

bool InPrivateNetwork() { return g_inPrivateNetwork; }

const std::string& PrivateNetworkFailure() { return g_failure; }
