/*
 * Runs a Node script as a child process and reads its report lines from a pipe. The constructor
 * checks the script's packages, spawns node with its stdin and stdout on two pipes, and waits for
 * a "listening" line that carries the port; Running() holds only once that port is parsed. WaitFor
 * pulls lines through ReadLine, which keeps any bytes past the first newline in m_buffer for the
 * next call, and splits each line into a kind and hex-encoded fields. The destructor closes the
 * peer's input first, then waits a bounded time before killing it.
 */
#include "smtp_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

constexpr int kStartMs = 15000;
constexpr int kStopMs = 5000;

// Decodes pairs of hex digits in either case, so "4a" and "4A" both give byte 0x4A; an odd
// trailing digit is dropped.
std::string FromHex(const std::string& hex) {
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>((value(hex[i]) << 4) | value(hex[i + 1]));
  }
  return bytes;
}

// Polls every 20 ms without blocking, and is true only once waitpid has reaped the child.
bool WaitForExit(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

std::string SmtpPeer::Event::Get(const std::string& key) const {
  const auto found = fields.find(key);
  return found == fields.end() ? std::string() : found->second;
}

// A multimap keeps equal keys in insertion order, so values come back in the order the peer listed
// them.
std::vector<std::string> SmtpPeer::Event::All(const std::string& key) const {
  std::vector<std::string> values;
  for (auto [it, end] = fields.equal_range(key); it != end; ++it) values.push_back(it->second);
  return values;
}

SmtpPeer::SmtpPeer(const std::string& configJson) {
  const std::string peers = QL_PEERS_DIR;
  if (!std::filesystem::is_directory(peers + "/node_modules/smtp-server") ||
      !std::filesystem::is_directory(peers + "/node_modules/mailparser")) {
    m_error = "the test peers are not installed: " + peers +
              "/node_modules is missing (scripts/test installs them; or run npm ci in " + peers + ")";
    return;
  }
  int toPeer[2];
  int fromPeer[2];
  // With O_CLOEXEC only the two dup2 copies reach the child, so its stdin ends when m_toPeer
  // closes.
  if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) {
    m_error = "no pipes for the peer";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
  const std::string script = peers + "/smtp_peer.js";
  char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), const_cast<char*>(configJson.c_str()),
                  nullptr};
  const int spawned = posix_spawnp(&m_pid, "node", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Dropping the child's ends lets a read on m_fromPeer see end of file once the child exits; the
  // ends kept here are closed by the destructor even when spawning failed.
  close(toPeer[0]);
  close(fromPeer[1]);
  m_toPeer = toPeer[1];
  m_fromPeer = fromPeer[0];
  if (spawned != 0) {
    // -1 keeps the destructor from waiting on or killing a process that never started.
    m_pid = -1;
    m_error = "node could not be started";
    return;
  }
  const auto line = ReadLine(kStartMs);
  // For example "listening\t40123" yields port 40123; every early return leaves m_port at 0, so
  // Running() is false.
  if (!line || line->compare(0, 10, "listening\t") != 0) {
    m_error = "the SMTP peer did not start listening";
    return;
  }
  m_port = std::stoi(line->substr(10));
}

SmtpPeer::~SmtpPeer() {
  if (m_toPeer >= 0) close(m_toPeer);  // the peer ends when its input closes
  // A child still running kStopMs after losing its input is killed, then reaped with a blocking
  // wait.
  if (m_pid > 0 && !WaitForExit(m_pid, kStopMs)) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_fromPeer >= 0) close(m_fromPeer);
}

// A line already in m_buffer is returned even after the deadline has passed.
std::optional<std::string> SmtpPeer::ReadLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t end = m_buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = m_buffer.substr(0, end);
      m_buffer.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{m_fromPeer, POLLIN, 0};
    // A poll time-out or interruption loops back to recheck the deadline.
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    const ssize_t got = read(m_fromPeer, chunk, sizeof chunk);
    // End of file or a read error ends the wait; a partial line left in m_buffer is not returned.
    if (got <= 0) return std::nullopt;
    m_buffer.append(chunk, static_cast<size_t>(got));
  }
}

// Lines of other kinds are consumed and dropped, so events must be awaited in the order the peer
// reports them.
std::optional<SmtpPeer::Event> SmtpPeer::WaitFor(const std::string& kind, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto line = ReadLine(static_cast<int>(std::max<long long>(left.count(), 0)));
    if (!line) return std::nullopt;
    Event event;
    size_t start = 0;
    // The first tab-separated field is the kind, and each later one is key=hex: "mail\tfrom=41"
    // gives kind "mail" with from "A".
    for (size_t tab; start <= line->size(); start = tab + 1) {
      tab = line->find('\t', start);
      if (tab == std::string::npos) tab = line->size();
      const std::string field = line->substr(start, tab - start);
      if (event.kind.empty()) {
        event.kind = field;
      } else {
        const size_t equals = field.find('=');
        event.fields.emplace(field.substr(0, equals), FromHex(field.substr(equals + 1)));
      }
    }
    if (event.kind == kind) return event;
  }
}
