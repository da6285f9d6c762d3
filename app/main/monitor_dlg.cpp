// The main window's modes, start-up, moving, timers and shutdown.
#include "monitor_dlg.h"

#include "close_signals.h"
#include "companion_codes.h"
#include "preview_wnd.h"
#include "sound_player.h"

#include <capture_graph.h>
#include <grabber_cb.h>
#include <mail/mail_message.h>
#include <qlafx/dialog_template.h>
#include <qlafx/message_box.h>
#include <qlafx/message_loop.h>
#include <qlafx/window_mailbox.h>
#include <qlwin/path.h>
#include <remote/colour_conversion.h>
#include <remote/picture_coding.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

std::atomic<CMonitorDlg*> g_pMainDlg{nullptr};

namespace {

// The program's icon, in the working folder.
constexpr char ICON_FILE[] = "QuorbelLive.ico";

// Why a file cannot be read: errno of the look-up, EISDIR for a folder; 0 when it can.
int FileReadError(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || access(path.c_str(), R_OK) != 0) return errno;
  return S_ISDIR(status.st_mode) ? EISDIR : 0;
}

// Sent to the window by its own start-up: runs once the modal loop has shown it.
constexpr UINT WM_PLACE_PREVIEW = WM_APP + 1;

// The colours of the six zones (0x00BBGGRR): the full frame, then areas 1 to 5.
constexpr COLORREF kZoneColours[6] = {RGB(128, 255, 255), RGB(35, 142, 227), RGB(33, 223, 119),
                                      RGB(231, 216, 55),  RGB(191, 67, 255), RGB(231, 44, 55)};

// Template 102: a caption-less popup holding the viewer's picture area, which the
// viewer's start-up places and shows; the skin gives the window its real size.
void RegisterMonitorTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.style = WS_POPUP | DS_SETFONT;
    t.cx = 466;
    t.cy = 372;
    t.title = "Quorbel Live";
    t.items.push_back({WC_STATIC, "", IDC_REMOTE_VIEW, 0, 0, 0, 0, SS_LEFT});
    RegisterDialogTemplate(IDD_MONITOR_DIALOG, std::move(t));
    return true;
  }();
  (void)registered;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMonitorDlg, CSkinDialog)
ON_WM_QUERYDRAGICON()
ON_WM_MOVE()
ON_WM_TIMER()
ON_MESSAGE(WM_PANELCMD, OnPanelCommand)
ON_MESSAGE(WM_CLOSE, OnCloseRequest)
ON_MESSAGE(WM_PLACE_PREVIEW, OnPlacePreview)
ON_MESSAGE(WM_REMOTE_MESSAGE, OnRemoteMessage)
ON_MESSAGE(WM_GRAPHNOTIFY, OnGraphNotify)
ON_MESSAGE(WM_CLIP_NOTIFY, OnClipNotify)
END_MESSAGE_MAP()

CMonitorDlg::CMonitorDlg(CWnd* pParent) : CSkinDialog(IDD_MONITOR_DIALOG, pParent) {
  RegisterMonitorTemplate();
  for (int i = 0; i < 6; ++i) m_Zones[i].crColor = kZoneColours[i];
}

CMonitorDlg::~CMonitorDlg() {
  SetCloseSignalTarget(nullptr);
  StopLiveGraph();
  if (m_hViewDC) ::ReleaseDC(m_hWnd, m_hViewDC);
}

void CMonitorDlg::DoDataExchange(CDataExchange*) {}

CPreviewWnd* CMonitorDlg::GetPreviewWnd() const { return m_pPreviewWnd.get(); }

CCaptureGraph* CMonitorDlg::GetCaptureGraph() const { return m_pCaptureGraph.get(); }

CString CMonitorDlg::GetCurrentDevice() const { return m_strCurrentDevice; }

void CMonitorDlg::SetCurrentDevice(CString strDevice) { m_strCurrentDevice = strDevice; }

int CMonitorDlg::GetVideoSource() const { return m_nVideoSource; }

void CMonitorDlg::SetVideoSource(int nSource) { m_nVideoSource = nSource; }

HCURSOR CMonitorDlg::OnQueryDragIcon() { return m_hIcon.get(); }

void CMonitorDlg::OnOK() {}

void CMonitorDlg::OnCancel() {}

int CMonitorDlg::CountVideoInputs() {
  if (m_pProbeGraph) {
    m_pProbeGraph->TearDownGraph(FALSE);
  } else {
    m_pProbeGraph = std::make_unique<CCaptureGraph>();
  }
  const int nCount = m_pProbeGraph->GetDeviceCount();
  m_pProbeGraph->TearDownGraph(TRUE);
  m_pProbeGraph.reset();
  return nCount;
}

HRESULT CMonitorDlg::StartCapture() {
  if (m_pCaptureGraph) {
    m_pCaptureGraph->TearDownGraph(FALSE);
  } else {
    m_pCaptureGraph = std::make_unique<CCaptureGraph>();
    m_pCaptureGraph->SetNotifyWindow(m_hWnd, WM_CLIP_NOTIFY);
  }
  const CString strDevice = m_strCurrentDevice;
  HRESULT hr = m_pCaptureGraph->SelectDevice(strDevice, m_pPreviewWnd ? m_pPreviewWnd->GetSafeHwnd() : nullptr);
  if (FAILED(hr)) {
    m_pCaptureGraph->TearDownGraph(TRUE);
    m_pCaptureGraph.reset();
    return hr;
  }
  hr = m_pCaptureGraph->RunGraph();
  m_pCaptureGraph->SelectVideoInput(m_nVideoSource);
  m_strCurrentDevice = m_pCaptureGraph->GetDeviceName();
  return hr;
}

BOOL CMonitorDlg::OnInitDialog() {
  SetCloseSignalTarget(m_hWnd);
  LoadSettings();
  // The skin paths are relative to the working folder, which is the start folder when
  // the settings name none.
  int nWorkDirError = 0;
  if (!m_strWorkDir.IsEmpty() && chdir(ResolvePath(m_strWorkDir).c_str()) != 0) nWorkDirError = errno;
  SetWindowText("Quorbel Live");
  // The icon is a file of the working folder, so it is loaded once that folder is current.
  m_hIcon.reset(static_cast<HICON>(LoadImage(nullptr, ICON_FILE, IMAGE_ICON, 0, 0, LR_LOADFROMFILE)));
  SetIcon(m_hIcon.get(), TRUE);
  SetIcon(m_hIcon.get(), FALSE);
  // Other processes may send the companion's action commands, and nothing else.
  SetOutsideMessageFilter(m_hWnd, WM_PANELCMD, ALARM_SNAPSHOT, ALARM_SNAPSHOT_BURST);

  m_nVideoInputs = CountVideoInputs();
  if (m_nVideoInputs > 0) {
    m_bServerMode = TRUE;
    SetSkinFile("Skins\\Main.ini");
    CSkinDialog::OnInitDialog();
    if (!CheckSkinFile(nWorkDirError)) return TRUE;
    return InitServerMode();
  }
  m_bServerMode = FALSE;
  SetSkinFile("Skins\\Client.ini");
  CSkinDialog::OnInitDialog();
  if (!CheckSkinFile(nWorkDirError)) return TRUE;
  MessageBox(MSG_NO_VIDEO_INPUT, nullptr, MB_OK);
  return InitViewerMode();
}

BOOL CMonitorDlg::CheckSkinFile(int nWorkDirError) {
  const std::string skinFile = ResolvePath(m_strSkinFile);
  const int nError = FileReadError(skinFile);
  if (nError == 0) return TRUE;
  char cwd[PATH_MAX];
  const char* pszFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
  // A working folder that cannot be made current left the skin to be looked for here.
  std::string workDir;
  if (nWorkDirError != 0)
    workDir =
        "working folder " + ResolvePath(m_strWorkDir) + " cannot be opened (" + std::strerror(nWorkDirError) + ")";
  std::fprintf(stderr,
               "quorbel-live: skin file %s cannot be read in %s (%s)%s%s; scripts/run prepares the working folder\n",
               skinFile.c_str(), pszFolder, std::strerror(nError), workDir.empty() ? "" : "; ", workDir.c_str());
  CString strText;
  strText.Format(MSG_NO_SKIN, skinFile.c_str(), pszFolder, std::strerror(nError),
                 workDir.empty() ? "" : ("\nIts " + workDir + ".").c_str());
  MessageBox(strText, nullptr, MB_OK | MB_ICONERROR);
  // A close asked for while the box was up has ended the box; none may save the settings.
  m_bClosing = TRUE;
  EndDialog(IDABORT);
  return FALSE;
}

BOOL CMonitorDlg::InitViewerMode() {
  EnableAllButtons(FALSE);
  EnableButton("BTN_Close", TRUE);
  EnableButton("BTN_Minimize", TRUE);
  EnableButton("BTN_Connect", TRUE);
  EnableButton("BTN_FullScreen", TRUE);
  EnableButton("BTN_WebSite", TRUE);

  VideoDecoderOpen();
  m_pViewBmi = std::make_unique<BITMAPINFOHEADER>();
  m_pViewBmi->biSize = sizeof(BITMAPINFOHEADER);
  m_pViewBmi->biWidth = 352;
  m_pViewBmi->biHeight = 288;
  m_pViewBmi->biPlanes = 1;
  m_pViewBmi->biBitCount = 24;
  m_pViewBmi->biCompression = BI_RGB;

  // The picture is drawn into the picture area itself: it lies above the window's face.
  CWnd* pView = GetDlgItem(IDC_REMOTE_VIEW);
  if (pView) pView->SetWindowPos(nullptr, 17, 38, 426, 320, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  m_hViewDC = ::GetDC(pView ? pView->m_hWnd : m_hWnd);
  m_hDrawDib.reset(DrawDibOpen());
  DrawDibBegin(m_hDrawDib.get(), m_hViewDC, -1, -1, m_pViewBmi.get(), 352, 288, 0);
  return TRUE;
}

BOOL CMonitorDlg::InitServerMode() {
  BuildRgbToYuvTables();
  g_pMainDlg = this;
  g_EncodeParams.nFormat = 1;
  VideoEncoderOpen(&g_EncodeParams);
  g_pfnPutByte = PutEncodedByte;
  VideoDecoderOpen();
  g_pfnFrameSample = &CMonitorDlg::OnFrameSample;

  if (!CreateListenSocket()) MessageBox(MSG_LISTEN_FAIL, nullptr, MB_OK);

  m_pPreviewWnd = std::make_unique<CPreviewWnd>();
  m_pPreviewWnd->Create(IDD_PREVIEW, this);
  m_pPreviewWnd->MoveWindow(0, 0, 640, 480);
  m_pPreviewWnd->SetRepaintHandler([this](HWND hwnd, HDC hdc) {
    if (m_pCaptureGraph) m_pCaptureGraph->RepaintVideo(hwnd, hdc);
  });

  if (FAILED(StartCapture())) {
    MessageBox(MSG_CAPTURE_FAIL, nullptr, MB_OK);
    return TRUE;
  }
  ComputeAlarmCode();
  ApplySensitivity();
  GetCompanionWnd();
  m_pPreviewWnd->ShowWindow(SW_SHOW);
  // The preview follows the window's moves; it is put in place once more when the
  // modal loop has shown the window, which may land it elsewhere and above the preview.
  PostMessage(WM_PLACE_PREVIEW);
  return TRUE;
}

LRESULT CMonitorDlg::OnPlacePreview(WPARAM, LPARAM) {
  if (m_pPreviewWnd && m_pPreviewWnd->IsWindowVisible()) {
    m_pPreviewWnd->RepositionToParent();
    m_pPreviewWnd->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return 0;
}

void CMonitorDlg::OnMove(int, int) {
  Default();
  if (m_pPreviewWnd) m_pPreviewWnd->RepositionToParent();
  if (m_pRecPanel) m_pRecPanel->PlaceOverParent();
}

void CMonitorDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_DETECT_POLL: OnDetectPollTimer(); break;
    case IDT_CLIP_SPACE: OnClipSpaceTimer(); break;
    case IDT_REC_BLINK: OnRecBlinkTimer(); break;
    case IDT_REMOTE_ACK:
      if (!m_bServerMode) OnRemoteAckTimer();
      break;
    case IDT_REMOTE_WATCH:
      if (m_bServerMode) OnRemoteWatchTimer();
      break;
    case IDT_REMOTE_LOGIN:
      if (!m_bServerMode) OnLoginTimer();
      break;
    default: break;
  }
  Default();
}

LRESULT CMonitorDlg::OnCloseRequest(WPARAM, LPARAM) {
  if (m_bClosing) return 0;
  // A box or dialog still open would keep the program up: the quit ends those loops
  // first, then ends this window's own by closing it again.
  if (IsModalLoopAbove(m_hWnd)) {
    PostQuitMessage(0);
    return 0;
  }
  Shutdown();
  return 0;
}

void CMonitorDlg::Shutdown() {
  m_bClosing = TRUE;
  // Every stream's data reaches its file; closing them here would close the standard
  // streams too and leave the streams' owners with dead handles.
  std::fflush(nullptr);
  PostToCompanion(APP_CLOSING, 0);
  if (m_nDetectTimer) {
    KillTimer(IDT_DETECT_POLL);
    m_nDetectTimer = 0;
  }
  // A viewer being served is told, rather than finding its connection simply gone.
  if (m_bServerMode && m_pServerSocket) StopRemote(TRUE);
  SaveSettings();
  FinishClipOnClose();
  PlayAlarmSound(FALSE);
  StopLiveGraph();
  // A mail server that holds the alarm mail must not hold the program's end.
  m_MailWorker.Abandon();
  CDialog::OnCancel();
}

void CMonitorDlg::StopLiveGraph() {
  // The frame callback must not reach this window once it is gone: nothing reaches it
  // after the graph has stopped.
  g_pMainDlg = nullptr;
  if (m_pCaptureGraph) {
    m_pCaptureGraph->TearDownGraph(TRUE);
    m_pCaptureGraph.reset();
  }
}
