// The main window's two doors: clicks on its skin buttons and WM_PANELCMD; full screen,
// minimising and the web-site button.
#include "companion_codes.h"
#include "monitor_dlg.h"
#include "preview_wnd.h"

#include <capture_graph.h>
#include <qlafx/shell.h>
#include <qlafx/ui_thread_call.h>

#include <algorithm>

namespace {

constexpr DWORD kBurstPauseMs = 1500;
constexpr int kMaxBurst = 5;

}  // namespace

// Names are compared exactly, and a name that matches nothing, including an area number outside 1
// to 5, does nothing. The panel toggles get FALSE, the same value a panel's cancel passes, so a
// button press never applies a panel's edits.
void CMonitorDlg::OnSkinButton(CString strName) {
  if (strName == "BTN_WebSite") {
    OpenWebSite();
  } else if (strName == "BTN_Device") {
    ToggleDevicePanel();
  } else if (strName == "BTN_Mail") {
    ToggleMailPanel(FALSE);
  } else if (strName == "BTN_Alarm") {
    ToggleAlarmPanel(FALSE);
  } else if (strName == "BTN_Sensitive") {
    ToggleSensitivePanel(FALSE);
  } else if (strName == "BTN_Connect") {
    ToggleConnectPanel(FALSE);
  } else if (strName == "BTN_Record") {
    ToggleRecording();
  } else if (strName == "BTN_Detect") {
    ToggleDetection();
  } else if (strName == "BTN_Close") {
    Shutdown();
  } else if (strName == "BTN_Maximize" || strName == "BTN_FullScreen") {
    ToggleFullScreen();
  } else if (strName == "BTN_Minimize") {
    // Sent rather than done directly, so the window minimises by way of its own system command
    // handling before this returns.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (strName == "BTN_Clear") {
    ClearZones();
  } else if (strName == "BTN_Full") {
    SetFullZone();
  } else {
    // The loop does not stop at a match, but only one of the five names can equal strName, so
    // EditAreaZone runs at most once.
    for (int nArea = 1; nArea <= 5; ++nArea) {
      CString strArea;
      strArea.Format("BTN_Area%d", nArea);
      if (strName == strArea) EditAreaZone(nArea);
    }
  }
}

// wParam says who sent the command and lParam what it asks for; the alarm codes come from the
// companion program. Actions a case does not list are ignored, and the result is always 0.
LRESULT CMonitorDlg::OnPanelCommand(WPARAM wParam, LPARAM lParam) {
  const BOOL bApply = lParam == ACT_APPLY;
  const BOOL bApplyOrCancel = bApply || lParam == ACT_CANCEL;
  switch (wParam) {
    case PANEL_DEVICE:
      if (bApplyOrCancel) ToggleDevicePanel();
      break;
    case PANEL_ALARM:
      if (bApplyOrCancel) ToggleAlarmPanel(bApply);
      break;
    case PANEL_SENSITIVE:
      if (bApplyOrCancel) ToggleSensitivePanel(bApply);
      break;
    case PANEL_MAIL:
      if (bApplyOrCancel) ToggleMailPanel(bApply);
      break;
    case PANEL_VIEW:
      switch (lParam) {
        case ACT_CANCEL: ToggleToolsPanel(); break;
        case ACT_APPLY: ToggleFullScreen(); break;
        case ACT_MOUSEDOWN: BeginZoneDrag(); break;
        case ACT_MOUSEUP: EndZoneDrag(); break;
        case ACT_MOUSEMOVE: TrackZoneDrag(); break;
        default: break;
      }
      break;
    case PANEL_CONNECT:
      switch (lParam) {
        case ACT_APPLY:
        // bApply is TRUE only for ACT_APPLY, so a cancel closes the Connect panel with FALSE.
        case ACT_CANCEL: ToggleConnectPanel(bApply); break;
        case ACT_CONNECT: ConnectToServer(); break;
        case ACT_DISCONNECT: StopRemote(TRUE); break;
        default: break;
      }
      break;
    case PANEL_TOOLS:
      switch (lParam) {
        case ZONE_FULL: SetFullZone(); break;
        case ACT_CANCEL: ToggleToolsPanel(); break;
        case ACT_APPLY:
          if (m_pCaptureGraph) m_pCaptureGraph->ShowDeviceProperties();
          break;
        case ACT_CLEARZONE: ClearZones(); break;
        case ACT_STARTDETECT: ToggleDetection(); break;
        default:
          // lParam itself is used as the area number, both for the button name and for
          // EditAreaZone, so these codes must run 1 to 5 for the names to match.
          if (lParam >= ZONE_AREA1 && lParam <= ZONE_AREA5) {
            // Only an area switched on is drawn, and only its drag reopens the Tools panel.
            CString strArea;
            strArea.Format("BTN_Area%d", static_cast<int>(lParam));
            if (!GetButtonCheck(strArea)) m_bZoneFromTools = TRUE;
            EditAreaZone(static_cast<int>(lParam));
          }
          break;
      }
      break;
    case CMD_SENDFRAME: SendFrame(); break;
    case ALARM_SNAPSHOT:
      // Snapshots and mail happen only while m_bAlarmMail is set; the two mail codes do the same
      // thing.
      if (m_bAlarmMail) TakeSnapshot();
      break;
    case ALARM_MAIL:
    case ALARM_MAIL_ATTACH:
      if (m_bAlarmMail) SendAlarmMail();
      break;
    case ALARM_CLIP_START: StartAlarmClip(); break;
    case ALARM_CLIP_STOP: StopAlarmClip(); break;
    case ALARM_SOUND_START:
      // Only an open alarm has a sound, which its end stops.
      if (m_bAlarmSound && m_nAlarmState != 0) PlayAlarmSound(TRUE);
      break;
    case ALARM_SOUND_STOP: PlayAlarmSound(FALSE); break;
    case ALARM_SNAPSHOT_BURST:
      if (m_bAlarmMail) {
        // The count comes from the settings, which may have been edited by hand: at most
        // the five snapshots the Alarm panel offers, so the window blocks for 7.5 s at most.
        const int nShots = std::clamp(m_nAlarmAttach, 0, kMaxBurst);
        // For example, an m_nAlarmAttach of 9 gives 5 shots and a negative one gives none. The
        // pause follows every shot, including the last.
        for (int i = 0; i < nShots; ++i) {
          TakeSnapshot();
          // The live picture goes on meanwhile, and so does the next snapshot's picture.
          ::Sleep(kBurstPauseMs);
        }
      }
      break;
    default: break;
  }
  return 0;
}

// Server mode switches the preview between filling the whole screen and the fixed 640 x 480 size;
// viewer mode hands the work to ToggleViewerFullScreen. Without a preview window nothing happens.
void CMonitorDlg::ToggleFullScreen() {
  if (!m_bServerMode) {
    ToggleViewerFullScreen();
    return;
  }
  if (!m_pPreviewWnd) return;
  CPreviewWnd& preview = *m_pPreviewWnd;
  if (!preview.m_bFullScreen) {
    preview.m_nWidth = ::GetSystemMetrics(SM_CXSCREEN);
    preview.m_nHeight = ::GetSystemMetrics(SM_CYSCREEN);
    preview.m_nOffsetX = 0;
    preview.m_nOffsetY = 0;
    preview.MoveWindow(0, 0, preview.m_nWidth, preview.m_nHeight);
    // The preview takes input only while it fills the screen; the normal size disables it again.
    preview.EnableWindow(TRUE);
    preview.m_bFullScreen = 1;
  } else {
    preview.m_nWidth = 640;
    preview.m_nHeight = 480;
    preview.m_nOffsetX = 27;
    preview.m_nOffsetY = 40;
    preview.MoveWindow(0, 0, 640, 480);
    // After the move to the screen's corner, this puts the preview back over the main window.
    preview.RepositionToParent();
    preview.EnableWindow(FALSE);
    preview.m_bFullScreen = 0;
  }
  // The capture graph's video window is resized to the preview's new size.
  if (m_pCaptureGraph) m_pCaptureGraph->ResizeVideoWindow();
}

// The shell opens the address with its default handler, and the result is not checked.
void CMonitorDlg::OpenWebSite() { ::ShellExecute(nullptr, "open", QL_WEBSITE_URL, nullptr, nullptr, SW_SHOWDEFAULT); }
