// The main window as the program meets it, inside a test: a registry of the suite's own
// with the detector plug-in registered by qlregsvr, a working folder of the test's own
// made from the build's assets and recorded by qlsetup, synthetic cameras named per
// test, and every message box recorded instead of shown.
#pragma once

#include <monitor_dlg.h>
#include <preview_wnd.h>

#include <capture_graph.h>
#include <qlafx/gdi.h>
#include <qlafx/message_box.h>
#include <qlafx/message_loop.h>

#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// Handles waiting events until done() holds or the limit passes; done() at the end.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Sets an environment variable for the life of the object (NULL unsets it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// A new folder that is removed with the object.
class TempFolder {
 public:
  explicit TempFolder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// The pixel of a window's picture at a client point, as drawn so far.
inline COLORREF WindowPixel(HWND hWnd, int x, int y) {
  HDC dc = ::GetDC(hWnd);
  const COLORREF colour = ::GetPixel(dc, x, y);
  ::ReleaseDC(hWnd, dc);
  return colour;
}

inline bool Near(COLORREF colour, COLORREF expected, int tolerance) {
  return std::abs(int(GetRValue(colour)) - int(GetRValue(expected))) <= tolerance &&
         std::abs(int(GetGValue(colour)) - int(GetGValue(expected))) <= tolerance &&
         std::abs(int(GetBValue(colour)) - int(GetBValue(expected))) <= tolerance;
}

// A synthetic camera that shows only its background (no moving square, no noise), so
// that a frame in the preview is told from the preview's own background.
constexpr char kStillCamera[] = "Desk Camera:noise=0,speed=0,size=1,background=406080";
constexpr COLORREF kStillBackground = RGB(0x40, 0x60, 0x80);
// A camera whose only format the live graph cannot take: no graph can be built.
constexpr char kUnusableCamera[] = "Odd Camera:formats=800x600";

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    m_cwd = cwd;
    fs::copy(QL_ASSETS_DIR, m_workDir.Path(), fs::copy_options::recursive);
    ASSERT_EQ(RunProgram({QL_SETUP_PATH, m_workDir.Path().string()}), 0);
    m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
      m_messages.push_back(request.text);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHook(m_previousHook);
    (void)chdir(m_cwd.c_str());
  }

  // Names the cameras that the next start-up finds (NULL: none).
  void UseCameras(const char* cameras) { m_cameras = std::make_unique<ScopedEnv>("QUORBEL_TEST_CAMERAS", cameras); }

  // Waits until the preview shows the still camera's picture.
  static bool WaitForPicture(CMonitorDlg& dlg) {
    CPreviewWnd* preview = dlg.GetPreviewWnd();
    return preview && PumpUntil([&] { return Near(WindowPixel(*preview, 320, 400), kStillBackground, 12); });
  }

  TempRegistry m_registry;
  TempFolder m_workDir{"ql-workdir"};
  // Windows of this test only: no other test's companion or main window is found.
  TempFolder m_windowDir{"ql-windows"};
  ScopedEnv m_windowDirEnv{"QUORBEL_WINDOW_DIR", m_windowDir.Path().c_str()};
  std::unique_ptr<ScopedEnv> m_cameras;
  ScopedEnv m_v4l2{"QUORBEL_V4L2", "0"};
  // Servers listen on a free port of their own, so that tests can run side by side.
  ScopedEnv m_remotePort{"QUORBEL_REMOTE_PORT", "0"};
  std::vector<std::string> m_messages;
  MessageBoxHook m_previousHook;
  std::string m_cwd;
};
