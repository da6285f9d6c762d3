// A loopback port on which nothing listens: one that was free a moment ago. For a
// server process that a test or benchmark starts and must then reach.
//
// It lies below the ports the kernel hands out by itself (to a connect, or a bind to port
// 0), so that no other socket of the tests running beside takes it before the server
// binds it; only another caller of this function could, one time in some thousands.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

inline unsigned FreeLoopbackPort() {
  unsigned firstAutomatic = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> firstAutomatic;
  const unsigned first = firstAutomatic > 11024 ? firstAutomatic - 10000 : 1024;
  std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::uniform_int_distribution<unsigned> pick(first, std::max(first, firstAutomatic - 1));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const unsigned port = pick(random);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}
