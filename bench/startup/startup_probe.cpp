// ql_startup_probe: the program's start-up up to its first picture. It starts the main
// window as quorbel-live does and ends the process the moment the preview shows a frame
// of the still camera: exit status 0, or 1 when no frame came within ten seconds.
#include <monitor_dlg.h>
#include <preview_wnd.h>

#include <qlafx/cwinapp.h>
#include <qlafx/gdi.h>
#include <qlafx/message_loop.h>

#include <chrono>
#include <cstdlib>

namespace {

// The still camera's background, as the preview shows it.
bool ShowsFrame(HWND preview) {
  HDC dc = ::GetDC(preview);
  const COLORREF colour = ::GetPixel(dc, 320, 400);
  ::ReleaseDC(preview, dc);
  return std::abs(GetRValue(colour) - 0x40) < 12 && std::abs(GetGValue(colour) - 0x60) < 12 &&
         std::abs(GetBValue(colour) - 0x80) < 12;
}

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    CMonitorDlg dlg;
    if (!dlg.Create(IDD_MONITOR_DIALOG)) std::_Exit(1);
    dlg.ShowWindow(SW_SHOW);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      PumpWaitingMessages();
      if (dlg.GetPreviewWnd() && ShowsFrame(*dlg.GetPreviewWnd())) std::_Exit(0);
    }
    std::_Exit(1);
  }
};

CProbeApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
