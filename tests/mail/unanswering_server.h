// A loopback server that never takes a connection: its one place in the queue is taken,
// so the handshake of every further one goes unanswered, as behind a firewall that drops.
#pragma once

#include "loopback_listener.h"

class UnansweringServer {
 public:
  UnansweringServer() {
    m_listener = ListenOnLoopback(0, m_port);
    if (m_listener >= 0) m_filler = ConnectToLoopback(m_port);
    if (m_filler < 0) m_port = 0;
  }
  ~UnansweringServer() {
    if (m_filler >= 0) close(m_filler);
    if (m_listener >= 0) close(m_listener);
  }
  UnansweringServer(const UnansweringServer&) = delete;
  UnansweringServer& operator=(const UnansweringServer&) = delete;
  int Port() const { return m_port; }

 private:
  int m_listener = -1;
  int m_filler = -1;
  int m_port = 0;
};
