// The real SMTP server of tests/peers (smtp-server, read back with mailparser) as a
// child process on a free loopback port. Every wait on it is bounded.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class SmtpPeer {
 public:
  // One line that the peer reported: its kind and its decoded fields.
  struct Event {
    std::string kind;
    std::multimap<std::string, std::string> fields;
    std::string Get(const std::string& key) const;
    std::vector<std::string> All(const std::string& key) const;
  };

  // Starts the peer with its JSON configuration; Error() says why when it did not start.
  explicit SmtpPeer(const std::string& configJson);
  ~SmtpPeer();
  SmtpPeer(const SmtpPeer&) = delete;
  SmtpPeer& operator=(const SmtpPeer&) = delete;

  bool Running() const { return m_port > 0; }
  const std::string& Error() const { return m_error; }
  int Port() const { return m_port; }
  // The next event of that kind, skipping others, within the time-out.
  std::optional<Event> WaitFor(const std::string& kind, int timeoutMs);

 private:
  std::optional<std::string> ReadLine(int timeoutMs);

  pid_t m_pid = -1;
  int m_toPeer = -1;
  int m_fromPeer = -1;
  int m_port = 0;
  std::string m_buffer;
  std::string m_error;
};
