// An X desktop for tests: Xvfb on a free display with its frame buffer in a file that
// the test reads as the screen, optionally openbox as the window manager, and real
// input through xdotool.
#pragma once

#include <qlafx/gdi.h>
#include <qlafx/window_testing.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace desktop {

// Waits, a bounded time, until done() holds; done() at the end.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return done();
}

// What a shell command writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

inline bool HaveProgram(const char* name) { return !CommandOutput(std::string("command -v ") + name).empty(); }

// A process that ends with the object (terminated, then reaped).
class ChildProcess {
 public:
  ChildProcess() = default;
  // Standard output goes to the file (or nowhere), standard error to its own (or nowhere).
  bool Start(const std::vector<std::string>& arguments, const std::string& outputFile = "/dev/null",
             const std::string& errorFile = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) m_pid = -1;
    return m_pid > 0;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  pid_t Pid() const { return m_pid; }
  // Whether the process has not ended yet (it is left to be reaped).
  bool Running() const {
    siginfo_t info{};
    return m_pid > 0 && waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  // Waits, a bounded time, for the process to end by itself and reaps it: its wait status,
  // or nothing when it still runs.
  std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
    int status = 0;
    bool ended = false;
    if (m_pid <= 0 || !WaitUntil([&] { return ended = ended || waitpid(m_pid, &status, WNOHANG) == m_pid; }, limit))
      return std::nullopt;
    m_pid = -1;
    return status;
  }

  // Terminates the process, killing it if it lingers, and reaps it.
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    if (!WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, std::chrono::seconds(10))) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

// The screen as the X server holds it, 0x00RRGGBB.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  COLORREF At(int x, int y) const {
    const std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // The share of the points on an 8-pixel grid inside the rectangle (clipped to the
  // screen) that hold(colour).
  double Share(RECT r, const std::function<bool(COLORREF)>& hold) const {
    int all = 0, held = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(height, int(r.bottom)); y += 8)
      for (int x = std::max(0, int(r.left)); x < std::min(width, int(r.right)); x += 8) {
        ++all;
        if (hold(At(x, y))) ++held;
      }
    return all ? double(held) / all : 0.0;
  }
  // The share of the grid points inside the rectangle where the two screens agree.
  double SameAs(const Screen& other, RECT r) const {
    if (other.width != width || other.height != height) return 0.0;
    int all = 0, same = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(height, int(r.bottom)); y += 8)
      for (int x = std::max(0, int(r.left)); x < std::min(width, int(r.right)); x += 8) {
        ++all;
        if (other.At(x, y) == At(x, y)) ++same;
      }
    return all ? double(same) / all : 0.0;
  }
  bool SaveAsPng(const std::string& path) const {
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, pixels.data());
    const BOOL saved = bitmap && SaveBitmapAsPng(bitmap, path.c_str());
    if (bitmap) DeleteObject(bitmap);
    return saved;
  }
};

// Reads an X window dump of 32-bit pixels (the format Xvfb keeps its frame buffer in).
inline bool ReadWindowDump(const std::filesystem::path& path, Screen& screen) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto field = [&](int index) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  };
  if (data.size() < 100) return false;
  const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                      bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14), colours = field(19);
  const size_t start = headerSize + size_t(colours) * 12;
  if (bitsPerPixel != 32 || redMask != 0xFF0000 || width == 0 || height == 0 || bytesPerLine < width * 4 ||
      data.size() < start + size_t(bytesPerLine) * height)
    return false;
  screen.width = int(width);
  screen.height = int(height);
  screen.pixels.resize(size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + start + size_t(y) * bytesPerLine + x * 4;
      const std::uint32_t p =
          byteOrder == 0 ? (std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0])
                         : (std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3]);
      screen.pixels[size_t(y) * width + x] = p & 0x00FFFFFF;
    }
  return true;
}

}  // namespace desktop
