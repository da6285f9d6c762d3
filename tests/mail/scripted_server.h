// A scripted SMTP-speaking peer on a loopback port, for the exchanges that no real
// server speaks. It serves its connections one after another on a thread of its
// own, following one script per connection, and records what the client sent.
// Destroying it ends the script under way and closes the port.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class ScriptedServer {
 public:
  struct Step {
    enum Kind { SEND, EXPECT, EXPECT_PREFIX, READ_DATA, READ_DATA_PACED, READ_REST, PAUSE, CLOSE } kind;
    std::string text;  // bytes to send, or the line (or its start) expected
    int milliseconds = 0;
    int bytesPerSecond = 0;
    size_t stopAfter = 0;
  };
  using Script = std::vector<Step>;

  static Step Send(std::string bytes) { return {Step::SEND, std::move(bytes)}; }
  static Step Expect(std::string line) { return {Step::EXPECT, std::move(line)}; }
  static Step ExpectPrefix(std::string start) { return {Step::EXPECT_PREFIX, std::move(start)}; }
  // Reads a mail's data up to and including the end-of-data line.
  static Step ReadData() { return {Step::READ_DATA, {}}; }
  // Reads a mail's data as a slow server does, a little every 50 ms at the rate given
  // (a receive buffer given to the constructor keeps the system from taking more), up
  // to the end-of-data line; with stopAfter, stops reading for good once it has read
  // that many bytes (StoppedAt), keeping what it read as the mail's data.
  static Step ReadDataPaced(int bytesPerSecond, size_t stopAfter = 0) {
    Step step{Step::READ_DATA_PACED, {}};
    step.bytesPerSecond = bytesPerSecond;
    step.stopAfter = stopAfter;
    return step;
  }
  // Reads whatever comes until the client closes (for a few seconds at most), kept as
  // one more entry of Data.
  static Step ReadRest() { return {Step::READ_REST, {}}; }
  // Waits, reading nothing; destroying the server, or the client closing its end, ends
  // the wait.
  static Step Pause(int milliseconds) { return {Step::PAUSE, {}, milliseconds}; }
  static Step Close() { return {Step::CLOSE, {}}; }

  // Servers that hold a client: one that takes the connection and says nothing for the
  // time given; one that sends its greeting a byte at a time; one that answers EHLO with
  // continuation lines that go on for the number given, never with the last line.
  static Script Silent(int milliseconds) { return {Pause(milliseconds)}; }
  static Script TrickledGreeting(int millisecondsPerByte) {
    Script script;
    for (const char c : std::string("220 a slow but steady server\r\n")) {
      script.push_back(Send(std::string(1, c)));
      script.push_back(Pause(millisecondsPerByte));
    }
    return script;
  }
  static Script EndlessEhloReply(int millisecondsPerLine, int lines) {
    Script script = {Send("220 ready\r\n"), ExpectPrefix("EHLO ")};
    for (int i = 0; i < lines; ++i) {
      script.push_back(Send("250-and one more thing\r\n"));
      script.push_back(Pause(millisecondsPerLine));
    }
    return script;
  }

  // With a receive buffer, each connection's buffer has that size rather than one the
  // system adapts.
  explicit ScriptedServer(std::vector<Script> connections, int receiveBuffer = 0);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return m_port; }
  // How many connections the server has taken so far.
  int Taken() const { return m_taken; }
  // Waits (at most a few seconds) until every script has run; then the lines the
  // client sent, the data of each mail and every step that went otherwise.
  void Finish();
  const std::vector<std::string>& Received() const { return m_received; }
  const std::vector<std::string>& Data() const { return m_data; }
  const std::vector<std::string>& Problems() const { return m_problems; }
  // When a paced read stopped reading (ReadDataPaced with stopAfter).
  std::chrono::steady_clock::time_point StoppedAt() const { return m_stoppedAt; }

 private:
  void Serve(std::vector<Script> connections);
  bool RunScript(int client, const Script& script);
  bool ReadLine(int client, std::string& line);

  int m_listener = -1;
  int m_port = 0;
  std::string m_pending;
  std::vector<std::string> m_received;
  std::vector<std::string> m_data;
  std::vector<std::string> m_problems;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_taken{0};
  std::chrono::steady_clock::time_point m_stoppedAt;
  std::thread m_thread;
};
