// The capture graph manager as the program meets it: the detector plug-in registered
// with qlregsvr into the suite's own registry, synthetic cameras named for each test,
// a 640 x 480 preview window, and the frames the grabber callback hands on counted.
#pragma once

#include "test_cameras.h"
#include "window_support.h"

#include <capture_graph.h>
#include <grabber_cb.h>

#include <qlafx/message_box.h>
#include <qlwin/codepage.h>

#include <run_program.h>
#include <temp_registry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The manager with its fields and internal steps in reach of the tests.
class CTestCaptureGraph : public CCaptureGraph {
 public:
  using CCaptureGraph::ConnectWithFormat;
  using CCaptureGraph::EnumStreamCaps;

  IGraphBuilder* Graph() const { return m_pGraph; }
  IBaseFilter* Detector() const { return m_pDetector; }
  IBaseFilter* Capture() const { return m_pCapture; }
  IVMRWindowlessControl* Windowless() const { return m_pWindowless; }
  int PinMode() const { return m_nPinMode; }
  int FormatCount() const { return m_nFormats; }
  const CAPTURE_FORMAT& Format(int i) const { return m_Formats[size_t(i)]; }
  // Stands a control in for the graph's own, as held after a run.
  void HoldMediaControl(IMediaControl* pControl) { m_pControl = pControl; }
};

// What the grabber callback has handed on so far.
struct FrameLog {
  std::atomic<int> count{0};
  std::atomic<LONG> lastLength{0};
};
inline FrameLog g_frameLog;
inline void LogFrame(BYTE*, LONG lLength) {
  g_frameLog.lastLength = lLength;
  ++g_frameLog.count;
}

class CaptureGraphFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_registry = std::make_unique<TempRegistry>();
    ASSERT_EQ(RunProgram({QL_REGSVR_PATH, QL_PLUGIN_PATH}), 0);
  }
  static void TearDownTestSuite() { s_registry.reset(); }

  // Names the cameras, then makes the manager, which lists them once.
  void MakeGraph(const char* cameras) {
    m_cameras = std::make_unique<CTestCameras>(cameras);
    m_graph = std::make_unique<CTestCaptureGraph>();
  }
  void SetUp() override {
    g_pfnFrameSample = LogFrame;
    m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
      m_messages.push_back(request);
      return IDOK;
    });
  }
  void TearDown() override {
    if (m_graph) {
      EXPECT_EQ(m_graph->TearDownGraph(TRUE), S_OK);
      m_graph.reset();
    }
    g_pfnFrameSample = nullptr;
    SetMessageBoxHook(m_previousHook);
  }

  // Waits, pumping the event loop, for count frames of length bytes after those seen.
  bool WaitForFrames(int count, LONG length) {
    const int start = g_frameLog.count;
    return PumpUntil([&] { return g_frameLog.count >= start + count && g_frameLog.lastLength == length; });
  }
  // Builds and runs the monitor graph for the camera at the size.
  HRESULT Start(const char* camera, int width = 640) {
    m_graph->SetCaptureSize(width);
    HRESULT hr = m_graph->SelectDevice(camera, m_window.hwnd());
    if (SUCCEEDED(hr)) hr = m_graph->RunGraph();
    return hr;
  }
  // The names of the filters in the graph, in the order they were added.
  std::vector<std::string> FilterNames() const {
    std::vector<std::string> names;
    CComPtr<IEnumFilters> pEnum;
    if (FAILED(m_graph->Graph()->EnumFilters(&pEnum))) return names;
    CComPtr<IBaseFilter> pFilter;
    while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
      FILTER_INFO info{};
      pFilter->QueryFilterInfo(&info);
      if (info.pGraph != nullptr) info.pGraph->Release();
      char name[MAX_PATH] = {};
      WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, sizeof name, nullptr, nullptr);
      names.emplace_back(name);
    }
    return names;
  }

  static inline std::unique_ptr<TempRegistry> s_registry;
  std::unique_ptr<CTestCameras> m_cameras;
  std::unique_ptr<CTestCaptureGraph> m_graph;
  TestWindow m_window{640, 480};
  std::vector<MessageBoxRequest> m_messages;
  MessageBoxHook m_previousHook;
};
