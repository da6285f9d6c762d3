// What the motion filter's tests share: a temporary registry and working folder, RGB24
// pictures in top-down coordinates, overlay bitmap files, and the filter connected
// between a test source and a test sink.
#pragma once

#include "test_filters.h"

#include <common/motion_control.h>
#include <dravent/motion_filter.h>

#include <array>
#include <functional>
#include <string>

using ZoneTable = std::array<MOTION_ZONE, MOTION_ZONE_COUNT>;

// A folder of its own holding the registry file (QUORBEL_REGISTRY points at it while
// the workspace lives) and a working folder named by the settings key's WorkDir.
class TempWorkspace {
 public:
  explicit TempWorkspace(bool bWithWorkDir = true);
  ~TempWorkspace();
  TempWorkspace(const TempWorkspace&) = delete;
  TempWorkspace& operator=(const TempWorkspace&) = delete;

  const std::string& WorkDir() const { return m_workDir; }
  std::string PathOf(const char* name) const { return m_workDir + "/" + name; }

 private:
  std::string m_root;
  std::string m_workDir;
};

// A frame as the filter sees it: bottom-up RGB24 rows of width x 3 bytes, addressed here
// top-down.
class Picture {
 public:
  Picture(int width, int height, COLORREF fill = RGB(0, 0, 0));
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  COLORREF At(int x, int y) const;
  void Set(int x, int y, COLORREF color);
  void FillRect(int left, int top, int right, int bottom, COLORREF color);
  std::vector<BYTE>& Bytes() { return m_bytes; }
  const std::vector<BYTE>& Bytes() const { return m_bytes; }
  bool operator==(const Picture& other) const { return m_bytes == other.m_bytes; }

 private:
  int m_width;
  int m_height;
  std::vector<BYTE> m_bytes;
};

// Lists the pixels where two pictures differ (at most a few), for failure messages.
std::string Differences(const Picture& expected, const Picture& actual);

// Writes an overlay bitmap file: 54 header bytes, then size x size pixels bottom row
// first; colorAt is asked in top-down coordinates.
void WriteOverlayBitmap(const std::string& path, int size, const std::function<COLORREF(int x, int y)>& colorAt);

ZoneTable DefaultZones();
MOTION_ZONE Zone(int left, int top, int right, int bottom, COLORREF color, BOOL bEnabled = TRUE, LONG nMode = 1,
                 LONG nThreshold = 50);

// Source -> motion filter -> sink, connected with an RGB24 type of the given size and
// running.
class MotionGraph {
 public:
  MotionGraph(int width, int height);
  ~MotionGraph();
  MotionGraph(const MotionGraph&) = delete;
  MotionGraph& operator=(const MotionGraph&) = delete;

  CMotionFilter* Filter() const { return m_pFilter; }
  IMotionControl* Control() const { return m_pControl; }

  HRESULT Push(const Picture& frame);
  HRESULT PushBytes(const std::vector<BYTE>& bytes);
  // The frame the sink received last, as a picture of the current size.
  Picture LastOutput() const;
  std::vector<BYTE> LastOutputBytes() const;

  void SetZones(const ZoneTable& zones);
  void SetInterval(int nInterval);
  int Alarm() const;

  // Connects the filter's input anew with another frame size; the output stays
  // connected. With bAll both pins are disconnected first.
  void Reconnect(int width, int height, bool bAll = false);
  // Pushes still frames until the warm-up is surely over and the interval-1 sampling
  // compares every frame with the one before; the alarm state is then that of a still
  // scene.
  void Prime(const Picture& still);

 private:
  void Connect(int width, int height);
  void Run();
  void Stop();

  int m_width;
  int m_height;
  CMotionFilter* m_pFilter = nullptr;
  IMotionControl* m_pControl = nullptr;
  std::unique_ptr<FilterRef<CTestSource>> m_source;
  std::unique_ptr<FilterRef<CTestSink>> m_sink;
};
