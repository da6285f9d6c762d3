// A loopback port on which nothing listens: one that was free a moment ago. For a
// server process that a test or benchmark starts and must then reach.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

inline unsigned FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}
