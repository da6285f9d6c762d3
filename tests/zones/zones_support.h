// What the zone and detection tests share: the companion program as a test double bound
// to its title in the test's own window folder, a capture graph manager that lets the
// test read back what its detector holds, and the main window started over synthetic
// cameras with the capture graph replaced by that one.
#pragma once

#include "main_window_support.h"

#include <companion_codes.h>

#include <qlafx/window_testing.h>
#include <qlwin/mailbox.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// The companion Plimsett as the main window finds it: a mailbox under its title that
// keeps every record posted to it.
class CompanionDouble {
 public:
  CompanionDouble() : m_mailbox(CMailbox::Bind(COMPANION_WINDOW_TITLE)) {}

  bool Bound() const { return m_mailbox != nullptr; }

  // The records that arrived since the last call, in order.
  std::vector<MailboxRecord> Take() {
    std::vector<MailboxRecord> records;
    MailboxRecord record{};
    while (m_mailbox && m_mailbox->Receive(&record)) records.push_back(record);
    return records;
  }

 private:
  std::unique_ptr<CMailbox> m_mailbox;
};

inline bool operator==(const MailboxRecord& a, const MailboxRecord& b) {
  return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

inline std::ostream& operator<<(std::ostream& out, const MailboxRecord& r) {
  return out << std::hex << "{0x" << r.message << ", 0x" << r.wParam << ", " << std::dec << r.lParam << "}";
}

inline MailboxRecord ToCompanion(WPARAM code, LPARAM lParam) { return MailboxRecord{WM_PANELCMD, code, lParam}; }

// The capture graph manager with a window onto its detector.
class CProbeGraph : public CCaptureGraph {
 public:
  bool ReadZones(MOTION_ZONE* zones) { return Call(MOTION_PARAM_ZONES, zones); }
  // Puts a table into the detector as if it had been sent, so that a test sees whether
  // the window sent its own afterwards.
  bool WriteZones(const MOTION_ZONE* zones) {
    CComPtr<IMotionControl> control = Control();
    return control && SUCCEEDED(control->SetParam(MOTION_PARAM_ZONES, const_cast<MOTION_ZONE*>(zones)));
  }
  int ReadInterval() {
    int interval = -1;
    return Call(MOTION_PARAM_INTERVAL, &interval) ? interval : -1;
  }

 private:
  CComPtr<IMotionControl> Control() {
    CComPtr<IMotionControl> control;
    if (m_pDetector) m_pDetector.QueryInterface(IID_IMotionControl, &control);
    return control;
  }
  bool Call(int type, void* value) {
    CComPtr<IMotionControl> control = Control();
    return control && SUCCEEDED(control->GetParam(type, value));
  }
};

inline bool SameZones(const MOTION_ZONE* a, const MOTION_ZONE* b) {
  return std::memcmp(a, b, sizeof(MOTION_ZONE) * MOTION_ZONE_COUNT) == 0;
}

inline std::string Describe(const MOTION_ZONE& z) {
  return "{on " + std::to_string(z.bEnabled) + ", " + std::to_string(z.left) + ", " + std::to_string(z.top) + ", " +
         std::to_string(z.right) + ", " + std::to_string(z.bottom) + ", colour " + std::to_string(z.crColor) +
         ", mode " + std::to_string(z.nMode) + ", threshold " + std::to_string(z.nThreshold) + "}";
}

// The main window's own start, then the live graph built again at the given capture
// width by a probe graph, with the zones and the interval sent to its detector as the
// start-up sends them.
template <class Dlg>
CProbeGraph* RestartWithProbe(Dlg& dlg, int captureWidth) {
  if (dlg.m_pCaptureGraph) dlg.m_pCaptureGraph->TearDownGraph(TRUE);
  auto probe = std::make_unique<CProbeGraph>();
  CProbeGraph* pProbe = probe.get();
  pProbe->SetCaptureSize(captureWidth);
  dlg.m_pCaptureGraph = std::move(probe);
  if (FAILED(dlg.StartCapture())) return nullptr;
  dlg.ApplySensitivity();
  return pProbe;
}

// A screen point of the preview's client area.
inline POINT PreviewScreenPoint(CPreviewWnd& preview, POINT client) {
  preview.ClientToScreen(&client);
  return client;
}

// A press at the first client point of the preview, moves to the others, and the
// release at the last, each handled by the window before the next as the window system would
// deliver them.
inline void DragOnPreview(CPreviewWnd& preview, const std::vector<POINT>& points) {
  SimulateMouseDown(PreviewScreenPoint(preview, points.front()));
  PumpWaitingMessages();
  for (size_t i = 1; i < points.size(); ++i) {
    SimulateMouseMove(PreviewScreenPoint(preview, points[i]));
    PumpWaitingMessages();
  }
  SimulateMouseUp(PreviewScreenPoint(preview, points.back()));
  PumpWaitingMessages();
}
