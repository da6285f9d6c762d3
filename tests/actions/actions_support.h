// What the alarm action suites share: the main window started over a synthetic camera in
// the main window tests' set-up, with a snapshot folder in its working folder and a
// folder for clips; the files they leave, read back.
#pragma once

#include "main_window_support.h"

#include <clip_reader.h>
#include <skin/skin_controls.h>
#include <sound_player.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A timer of the tests' own, and a message they post, to see the window's loop go on.
constexpr UINT_PTR IDT_PROBE = 4242;
constexpr UINT WM_PROBE = WM_APP + 0x42;

// The main window counting the Rec indicator's toggles and the sound graph's events,
// noting when it handles the tests' timer and message, and with a detector of the tests'
// own when they set one.
class CActionsDlg : public CMonitorDlg {
 public:
  int recPanelToggles = 0;
  int graphNotifications = 0;
  std::vector<std::chrono::steady_clock::time_point> probeTicks;
  std::vector<std::chrono::steady_clock::time_point> probesHandled;

  // What the detector tells the polls, when set: alarms begin and end as a test says.
  std::optional<int> detectAlarm;

  int GetDetectAlarm() override { return detectAlarm ? *detectAlarm : CMonitorDlg::GetDetectAlarm(); }
  void ToggleRecPanel() override {
    ++recPanelToggles;
    CMonitorDlg::ToggleRecPanel();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_GRAPHNOTIFY && m_pSoundPlayer) ++graphNotifications;
    if (message == WM_TIMER && wParam == IDT_PROBE) probeTicks.push_back(std::chrono::steady_clock::now());
    if (message == WM_PROBE) {
      probesHandled.push_back(std::chrono::steady_clock::now());
      return 0;
    }
    return CMonitorDlg::WindowProc(message, wParam, lParam);
  }
};

// The files of a folder whose names end in the extension, sorted.
inline std::vector<std::string> FileNames(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline int FilesUnder(const fs::path& folder, const std::string& extension) {
  return static_cast<int>(FileNames(folder, extension).size());
}

// The one file of that extension in the folder; empty when there is not exactly one.
inline std::string OnlyFile(const fs::path& folder, const std::string& extension) {
  const std::vector<std::string> names = FileNames(folder, extension);
  return names.size() == 1 ? (folder / names[0]).string() : std::string();
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A clip that a player opens: video whose every frame decodes, and a header that counts them.
inline void ExpectPlayableClip(const std::string& path) {
  ASSERT_FALSE(path.empty()) << "no single clip file";
  const ClipInfo clip = ReadClip(path);
  ASSERT_TRUE(clip.bOpened) << path;
  ASSERT_FALSE(clip.streams.empty()) << path;
  const ClipStream& video = clip.streams[0];
  EXPECT_TRUE(video.bVideo);
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 480);
  EXPECT_GE(video.packets, 2) << path;
  EXPECT_EQ(video.decoded, video.packets) << path;
  EXPECT_EQ(video.headerFrames, video.packets) << path << ": the file was not finished";
}

// The names of the enabled skin buttons, and of those whose check state is set.
std::set<std::string> Buttons(CMonitorDlg& dlg, bool bChecked) {
  std::set<std::string> names;
  for (int i = 0; i < dlg.m_arrButtons.GetSize(); ++i) {
    CSkinButton* button = dlg.m_arrButtons[i];
    const bool bTaken = bChecked ? dlg.GetButtonCheck(button->m_strName) != 0 : button->IsWindowEnabled() != FALSE;
    if (bTaken) names.insert(static_cast<LPCSTR>(button->m_strName));
  }
  return names;
}

// A 16-bit mono wave file of a tone at 8000 samples a second.
inline void WriteTone(const fs::path& path, double seconds) {
  const uint32_t samples = uint32_t(seconds * 8000);
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  put32(36 + samples * 2);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(1);
  put32(8000);
  put32(16000);
  put16(2);
  put16(16);
  out.write("data", 4);
  put32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) put16(uint16_t((i % 16 < 8) ? 8000 : -8000));
}

class ActionsWindowFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    fs::create_directory(SnapshotDir());
  }
  void TearDown() override {
    if (::IsWindow(m_dlg)) m_dlg.Shutdown();
    MainWindowFixture::TearDown();
  }

  // Starts the window over the cameras (NULL: none) and waits for the live picture when
  // the graph runs.
  void StartWindow(const char* cameras) {
    UseCameras(cameras);
    ASSERT_TRUE(m_dlg.Create(IDD_MONITOR_DIALOG));
    m_dlg.ShowWindow(SW_SHOW);
    PumpWaitingMessages();
    if (m_dlg.GetCaptureGraph()) {
      ASSERT_TRUE(WaitForPicture(m_dlg));
    }
  }

  // The clip folder as a clip path names it, with its final separator.
  std::string ClipFolder() const { return m_clips.Path().string() + "/"; }
  fs::path SnapshotDir() const { return m_workDir.Path() / "SnapShot"; }
  std::vector<std::string> SnapshotNames() const { return FileNames(SnapshotDir(), ""); }

  // Handles events until the folder's clip holds a few frames.
  static bool WaitForClipFrames(const fs::path& folder) {
    return PumpUntil([&] {
      const std::string clip = OnlyFile(folder, ".avi");
      std::error_code error;
      return !clip.empty() && fs::file_size(clip, error) > 100 * 1024 && !error;
    });
  }

  CActionsDlg m_dlg;
  TempFolder m_clips{"ql-clips"};
};
