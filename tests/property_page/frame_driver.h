// Driving a modal property frame from a timer of its owner while the frame's loop runs,
// and a site that counts what its pages tell it.
#pragma once

#include <qlafx/window.h>
#include <qlmedia/property_frame.h>

#include <functional>
#include <vector>

namespace pagetest {

using Step = std::function<void(HWND frame)>;

struct FrameScript {
  std::vector<Step> steps;
  size_t nextStep = 0;
  int idleTicks = 0;
  bool leftOpen = false;  // the steps did not close the frame; it was cancelled
  HWND owner = nullptr;
};

inline FrameScript g_script;

// Each tick runs the next step once the frame is the active window; a frame left open
// after the last step is closed, so that a failing test still ends.
inline void TickFrameScript(HWND, UINT, UINT_PTR, DWORD) {
  HWND frame = GetActiveWindow();
  if (!frame || frame == g_script.owner) return;
  if (g_script.nextStep < g_script.steps.size()) {
    g_script.steps[g_script.nextStep++](frame);
  } else if (++g_script.idleTicks > 100) {
    g_script.leftOpen = true;
    EndDialog(frame, IDCANCEL);
  }
}

// Calls open (which shows the frame) with the steps running; g_script tells afterwards
// how many ran.
inline HRESULT RunFrameScript(HWND owner, std::vector<Step> steps, const std::function<HRESULT()>& open) {
  g_script = FrameScript{std::move(steps), 0, 0, false, owner};
  SetTimer(owner, 1, 2, TickFrameScript);
  const HRESULT hr = open();
  KillTimer(owner, 1);
  return hr;
}

inline void Click(HWND button) { SendMessage(button, BM_CLICK, 0, 0); }

class CCountingSite final : public IPropertyPageSite {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyPageSite)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }
  HRESULT OnStatusChange(DWORD dwFlags) override {
    m_changes.push_back(dwFlags);
    return S_OK;
  }

  ULONG m_refs = 0;
  std::vector<DWORD> m_changes;
};

}  // namespace pagetest
