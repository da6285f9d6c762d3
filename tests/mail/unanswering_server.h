// A loopback server that never takes a connection: its one place in the queue is taken,
// so the handshake of every further one goes unanswered, as behind a firewall that drops.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class UnansweringServer {
 public:
  UnansweringServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 0) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) m_port = 0;
  }
  ~UnansweringServer() {
    close(m_filler);
    close(m_listener);
  }
  UnansweringServer(const UnansweringServer&) = delete;
  UnansweringServer& operator=(const UnansweringServer&) = delete;
  int Port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_filler = -1;
  int m_port = 0;
};
