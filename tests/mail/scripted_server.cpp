/*
 * Implements ScriptedServer: the constructor opens a loopback listener and starts Serve on a
 * thread of its own, which accepts one connection per script in order and hands each to RunScript.
 * ReadLine cuts CRLF lines out of m_pending, which carries unread bytes from step to step within a
 * connection and is cleared for each new one. m_stop, set only by the destructor, cuts short every
 * wait, and each wait is also bounded by kWaitMs. Received lines, mail data and problems pile up
 * in vectors that the thread alone writes; Finish joins the thread, after which they no longer
 * change.
 */
#include "scripted_server.h"

#include "loopback_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Bounds each single wait, so a client that goes quiet ends the step with a problem instead of
// holding the thread forever.
constexpr int kWaitMs = 5000;  // the longest any step waits for the client

// True only when poll reports the descriptor ready; a timeout or an error both give false.
bool WaitReadable(int fd, int milliseconds) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, milliseconds) == 1;
}

}  // namespace

ScriptedServer::ScriptedServer(std::vector<Script> connections, int receiveBuffer) {
  m_listener = ListenOnLoopback(4, m_port);
  // Any negative listener is treated as failure, and the thread is never started.
  if (m_listener < 0) throw std::runtime_error("cannot listen on loopback");
  // Taken over by every connection accepted.
  if (receiveBuffer > 0) setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // Started last, so m_listener and m_port are set before Serve reads them; the scripts are moved
  // into the thread.
  m_thread = std::thread(&ScriptedServer::Serve, this, std::move(connections));
}

// Order matters: the flag is set first so loops stop, shutdown wakes a pending poll, and the
// listener is closed only after the join so the thread never polls a closed descriptor.
ScriptedServer::~ScriptedServer() {
  m_stop = true;
  // Wakes a wait for the next connection.
  shutdown(m_listener, SHUT_RDWR);
  if (m_thread.joinable()) m_thread.join();
  close(m_listener);
}

// Joins only; calling it and then the destructor is fine because both check joinable first.
void ScriptedServer::Finish() {
  if (m_thread.joinable()) m_thread.join();
}

// A connection that never arrives or a failed accept records one problem and ends serving, so the
// later scripts never run; RunScript's result is ignored and the client is closed after each
// script either way.
void ScriptedServer::Serve(std::vector<Script> connections) {
  for (size_t i = 0; i < connections.size() && !m_stop; ++i) {
    if (!WaitReadable(m_listener, kWaitMs)) {
      m_problems.push_back("connection " + std::to_string(i) + " never came");
      return;
    }
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      m_problems.push_back("accept failed");
      return;
    }
    ++m_taken;
    // Bytes left over from the last connection must not be read as this one's lines.
    m_pending.clear();
    RunScript(client, connections[i]);
    close(client);
  }
}

// Returns a line without its CRLF and keeps what follows for the next step: pending "EHLO
// a\r\nMAIL" gives "EHLO a" and leaves "MAIL". It fails on stop, a kWaitMs timeout, a closed peer
// or an error, with any partial line left in m_pending.
bool ScriptedServer::ReadLine(int client, std::string& line) {
  for (;;) {
    const size_t end = m_pending.find("\r\n");
    if (end != std::string::npos) {
      line = m_pending.substr(0, end);
      m_pending.erase(0, end + 2);
      return true;
    }
    if (m_stop || !WaitReadable(client, kWaitMs)) return false;
    char buffer[4096];
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    m_pending.append(buffer, static_cast<size_t>(got));
  }
}

// Returns false at the first problem that ends the exchange; a wrong line under EXPECT is recorded
// but the script goes on.
bool ScriptedServer::RunScript(int client, const Script& script) {
  for (const Step& step : script) {
    if (m_stop) return false;
    std::string line;
    switch (step.kind) {
      case Step::SEND:
        if (send(client, step.text.data(), step.text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(step.text.size())) {
          m_problems.push_back("could not send " + step.text);
          return false;
        }
        break;
      case Step::EXPECT:
      case Step::EXPECT_PREFIX:
        if (!ReadLine(client, line)) {
          m_problems.push_back("no line where " + step.text + " was expected");
          return false;
        }
        m_received.push_back(line);
        // EXPECT needs the whole line to match; EXPECT_PREFIX compares only the first text.size()
        // characters.
        if (step.kind == Step::EXPECT ? line != step.text : line.compare(0, step.text.size(), step.text) != 0) {
          m_problems.push_back("got " + line + " where " + step.text + " was expected");
        }
        break;
      case Step::READ_DATA: {
        // Each line is kept with its CRLF and without any change, up to but not including the "."
        // line; if ReadLine fails first, line is not "." and the step fails.
        std::string data;
        while (ReadLine(client, line) && line != ".") data += line + "\r\n";
        if (line != ".") {
          m_problems.push_back("the data did not end");
          return false;
        }
        m_data.push_back(data);
        break;
      }
      case Step::READ_DATA_PACED: {
        constexpr int kEveryMs = 50;
        constexpr auto kLongest = std::chrono::minutes(5);
        // Bytes taken per 50 ms slice: 2000 bytes per second gives 100; 10 per second would give 0
        // and is raised to 1.
        const size_t perRead = std::max<size_t>(1, static_cast<size_t>(step.bytesPerSecond) * kEveryMs / 1000);
        const auto start = std::chrono::steady_clock::now();
        // Bytes already buffered count toward stopAfter.
        size_t read = m_pending.size();
        size_t end = std::string::npos;
        while (!m_stop && (end = m_pending.find("\r\n.\r\n")) == std::string::npos &&
               (step.stopAfter == 0 || read < step.stopAfter) && std::chrono::steady_clock::now() - start < kLongest) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
          char buffer[4096];
          // Never reads past stopAfter: with stopAfter 1000, 950 read and 100 per slice, it asks
          // for 50.
          const size_t want = std::min({perRead, sizeof buffer, step.stopAfter == 0 ? perRead : step.stopAfter - read});
          // Non-blocking, so an empty socket just fails and the loop sleeps again; 0 means the
          // client closed.
          const ssize_t got = recv(client, buffer, want, MSG_DONTWAIT);
          if (got == 0) break;
          if (got > 0) {
            m_pending.append(buffer, static_cast<size_t>(got));
            read += static_cast<size_t>(got);
          }
        }
        // Keeps the data up to the CRLF before the end line and drops the five-byte marker:
        // "abc\r\n.\r\nQUIT\r\n" gives data "abc\r\n" and leaves "QUIT\r\n".
        if (end != std::string::npos) {
          m_data.push_back(m_pending.substr(0, end + 2));
          m_pending.erase(0, end + 5);
          break;
        }
        m_data.push_back(m_pending);
        m_pending.clear();
        // Only reaching stopAfter counts as success without the end line; a close, a stop or the
        // five-minute limit is a problem.
        if (step.stopAfter == 0 || read < step.stopAfter) {
          m_problems.push_back("the data did not end");
          return false;
        }
        m_stoppedAt = std::chrono::steady_clock::now();
        break;
      }
      case Step::READ_REST: {
        std::string rest;
        char buffer[4096];
        ssize_t got = 1;
        // Ends on the client closing, an error, a stop or kWaitMs of silence.
        while (!m_stop && got > 0 && WaitReadable(client, kWaitMs)) {
          got = recv(client, buffer, sizeof buffer, 0);
          if (got > 0) rest.append(buffer, static_cast<size_t>(got));
        }
        m_data.push_back(rest);
        break;
      }
      case Step::PAUSE: {
        // Cut short when the server is destroyed or the client has closed its end.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.milliseconds);
        while (!m_stop && std::chrono::steady_clock::now() < end) {
          // Asks only for a hangup, not for input, so data the client sends does not end the
          // pause; the 5 ms slices let m_stop be seen quickly.
          pollfd entry{client, POLLRDHUP, 0};
          if (poll(&entry, 1, 5) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
        }
        break;
      }
      // Skips any remaining steps; Serve then closes the socket.
      case Step::CLOSE: return true;
    }
  }
  return true;
}
