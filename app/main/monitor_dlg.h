// CMonitorDlg: the program's one main window, a skinned dialog run modally by the
// application object. It chooses its mode once at start-up: server mode when a video
// capture device exists (live picture in the preview window, detection zones, alarms,
// clips, a listening socket for remote viewers), viewer mode otherwise (it only connects
// to a server and draws the server's picture).
//
// It owns the settings (its CMonitorSettings base), the capture graph manager, the
// preview window and, as their parts arrive, the panels, the sound player and the
// sockets. Everything runs on the user-interface thread but the alarm mail's SMTP
// dialogue, which runs on the mail thread of m_MailWorker; the media pipeline's frame
// callback only reads g_pMainDlg to post CMD_SENDFRAME.
//
// Every action enters through OnSkinButton (the skin's button names) or OnPanelCommand
// (WM_PANELCMD from the panels, the preview, the frame callback and the companion
// program). The methods of each part of the window live in their own source file:
//   monitor_dlg.cpp        start-up, modes, painting, moving, timers, shutdown
//   monitor_dispatch.cpp   the two dispatch tables, full screen, minimise, web site
//   monitor_companion.cpp  the companion program's window and the messages to it
//   monitor_panels.cpp     opening and closing the panels
//   monitor_zones.cpp      detection zones and their editing
//   monitor_alarm.cpp      the detection poll and the alarm code
//   monitor_actions.cpp    snapshots, clips and the alarm sound
//   monitor_mail.cpp       the alarm mail
//   monitor_remote.cpp     remote monitoring: what both roles share
//   monitor_server.cpp     remote monitoring: the server role and the frame callback
//   monitor_viewer.cpp     remote monitoring: the viewer role
#pragma once

#include "alarm_panel.h"
#include "connect_panel.h"
#include "device_panel.h"
#include "mail_panel.h"
#include "monitor_settings.h"
#include "panel_commands.h"
#include "rec_panel.h"
#include "remote_sockets.h"
#include "sensitive_panel.h"
#include "tools_panel.h"

#include <common/motion_control.h>
#include <mail/mail_worker.h>
#include <qlafx/cstring.h>
#include <qlafx/drawdib.h>
#include <remote/stream_size.h>
#include <qlafx/ctime.h>
#include <qlwin/disk_space.h>
#include <skin/skin_dialog.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCaptureGraph;
class CMailMessage;
class CPreviewWnd;
class CSoundPlayer;

// The main window's dialog template: the viewer's picture area is its one control.
constexpr UINT IDD_MONITOR_DIALOG = 102;
constexpr UINT IDC_REMOTE_VIEW = 1000;

// Timers of the main window.
constexpr UINT_PTR IDT_CLIP_SPACE = 99;     // 100,000 ms while a clip is recorded
constexpr UINT_PTR IDT_REC_BLINK = 100;     // 500 ms while the Rec indicator is open
constexpr UINT_PTR IDT_REMOTE_ACK = 101;    // 500 ms while the viewer views
constexpr UINT_PTR IDT_REMOTE_WATCH = 102;  // 200 ms while the server has connections to watch
constexpr UINT_PTR IDT_REMOTE_LOGIN = 103;  // 500 ms while the viewer waits for its login's answer
constexpr UINT_PTR IDT_DETECT_POLL = 999;   // 300 ms while detection is on

// Posted to itself to show the next box of remote monitoring (m_RemoteBoxes).
constexpr UINT WM_REMOTE_MESSAGE = WM_APP + 2;
// Posted by the capture graph, from the streaming thread, when it has an event: a clip
// whose writing failed.
constexpr UINT WM_CLIP_NOTIFY = WM_APP + 3;

// The messages shown at start-up.
constexpr char MSG_NO_VIDEO_INPUT[] = "Cannot Find Video Input, Initial to Quorbel Client!";
constexpr char MSG_LISTEN_FAIL[] = "INIT LISTEN PORT FAIL!";
constexpr char MSG_CAPTURE_FAIL[] = "Capture Device Initial Fail!";
// Without its skin the window cannot be used: the skin file, the folder it was looked for
// in, why it cannot be read, and the working folder when that could not be opened.
constexpr char MSG_NO_SKIN[] =
    "Quorbel Live cannot read its skin file %s in the folder %s (%s).%s\n\n"
    "The working folder with its skins is prepared by scripts/run: start Quorbel Live once with scripts/run.";

// The messages of remote monitoring.
constexpr char MSG_NOT_CONNECTED[] = "Connection did not establish!";
constexpr char MSG_REMOTE_START[] = "Start remote monitoring";
constexpr char MSG_REMOTE_STOPPED[] = "Stop remote monitoring.";
constexpr char MSG_REMOTE_REJECTED[] = "Server reject your reguest.";
constexpr char MSG_SOCKET_FAIL[] = "Failed to create a socket";
constexpr char MSG_CONNECT_RETRY[] = "Failed to connect to server\nTry again?";
constexpr char MSG_LOGIN_TOO_LONG[] = "User name and password may have at most 255 bytes each.";

// Remote states, as the Connect panel shows them.
constexpr int REMOTE_IDLE = 0;
constexpr int REMOTE_CONNECTING = 1;
constexpr int REMOTE_CONNECTED = 2;

// The viewer's progress with one server. The Connect panel shows every state between
// idle and viewing as connecting: its controls stay off until the start is answered.
//
//   Idle --connect--> Connecting --connected--> AwaitingLogin --'i'--> AwaitingStart
//     --"Start remote monitoring" answered--> Viewing --stop, or the connection ends--> Idle
//
// A connect that fails, or a login not answered in time, asks whether to try again
// (Connecting until answered); a rejection returns to Idle. A session that ends while
// its start box is up ends the box, which then returns to Idle with nothing started;
// the stop's box follows it.
enum class ViewerState { Idle, Connecting, AwaitingLogin, AwaitingStart, Viewing };

class CMonitorDlg : public CSkinDialog, public CMonitorSettings {
 public:
  explicit CMonitorDlg(CWnd* pParent = nullptr);
  ~CMonitorDlg() override;

  // Accessors for the panels and the remote roles.
  CPreviewWnd* GetPreviewWnd() const;
  CCaptureGraph* GetCaptureGraph() const;
  CString GetCurrentDevice() const;
  void SetCurrentDevice(CString strDevice);
  int GetVideoSource() const;
  void SetVideoSource(int nSource);

  BOOL OnInitDialog() override;
  // Enter and Escape never close the main window.
  void OnOK() override;
  void OnCancel() override;

  int CountVideoInputs();
  // Builds (or rebuilds) and runs the live graph; negative on failure.
  HRESULT StartCapture();
  // The close: tells the companion, stops the poll, tells a viewer being served, saves
  // the settings, finishes a clip being recorded, abandons the alarm mail under way, ends
  // the window.
  void Shutdown();

  // The icon shown where the window is dragged while minimised.
  HCURSOR OnQueryDragIcon();
  void OnMove(int x, int y);
  void OnTimer(UINT_PTR nIDEvent);
  // The window manager's close and a termination signal take the close button's way,
  // once every box and dialog opened above this window has ended.
  LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);

  // Command dispatch.
  void OnSkinButton(CString strName) override;
  LRESULT OnPanelCommand(WPARAM wParam, LPARAM lParam);
  void ToggleFullScreen();
  void OpenWebSite();

  // The companion program's window, started from the working folder when missing;
  // NULL when it cannot be found even then.
  HWND GetCompanionWnd();
  // Posts WM_PANELCMD with the code to the companion's window; dropped without one.
  // FALSE when it did not reach the window.
  BOOL PostToCompanion(WPARAM nCode, LPARAM lParam);

  // Panels: each toggle opens its panel when closed and closes it when open.
  virtual void ToggleDevicePanel();
  virtual void ToggleMailPanel(BOOL bApply);
  virtual void ToggleAlarmPanel(BOOL bApply);
  virtual void ToggleSensitivePanel(BOOL bApply);
  virtual void ToggleConnectPanel(BOOL bApply);
  virtual void ToggleToolsPanel();
  virtual void ToggleRecPanel();
  // IDT_REC_BLINK: hides and shows the Rec indicator in turn.
  void OnRecBlinkTimer();
  // The viewer's full screen: spreads the server's picture over the screen, or ends it.
  void ToggleViewerFullScreen();
  // Draws the last picture over the whole full-screen view.
  void DrawFullView(HDC hdc);
  // The open Connect and Device panels follow the remote state.
  void UpdateConnectPanel();
  // REMOTE_IDLE, REMOTE_CONNECTING or REMOTE_CONNECTED: in server mode m_nRemoteState,
  // in viewer mode what m_ViewerState comes to.
  int GetRemoteState() const;
  // Before a connect: the open Connect panel's edits become the remote values.
  void TakeConnectPanelValues();

  // Detection zones.
  virtual void ClearZones();
  virtual void SetFullZone();
  virtual void EditAreaZone(int nArea);
  virtual void BeginZoneDrag();
  virtual void TrackZoneDrag();
  virtual void EndZoneDrag();
  virtual void ApplySensitivity();
  // Puts the cursor on the middle of the preview and notes the preview's rectangle.
  void CenterCursorOnPreview();
  // All six zone records to the detector; nothing without a capture graph manager.
  void SendZones();

  // Detection poll and alarm code.
  virtual void ToggleDetection();
  virtual void ComputeAlarmCode();
  virtual void OnDetectPollTimer();
  // The end of an alarm episode, or of detection: the companion is told, and the alarm's
  // clip and sound end whatever the companion commands.
  void EndAlarm();
  // While an episode is open: a companion that is gone, or never heard of it, is started
  // again if need be and told of it.
  void KeepCompanionInformed();
  // What one poll reads: the detector's alarm state (1 alarm, 0 none, negative when the
  // detector cannot be reached), 0 without a capture graph manager.
  virtual int GetDetectAlarm();

  // Alarm actions.
  // The local time as fourteen digits, year to second: 20090305142509.
  CString MakeTimeStamp();
  CString GetSnapshotDir() const;
  // The clip files' path before the stamp; the working folder when none is set.
  CString GetClipPath() const;
  // The bytes free to this user on the file system of the folder (or of its nearest
  // existing parent); 0 when it cannot be queried.
  ULONGLONG GetFreeDiskSpace(CString strRoot);
  virtual void TakeSnapshot();
  virtual void RecordClip(BOOL bStart);
  // The record button: a clip by hand starts, or takes over the alarm clip being recorded,
  // or ends; the buttons and the Rec indicator follow.
  virtual void ToggleRecording();
  // The companion's clip commands: a start inside an alarm episode while no clip records,
  // a stop of the alarm's clip; a clip recorded by hand is left alone.
  void StartAlarmClip();
  void StopAlarmClip();
  // The Rec indicator is open exactly while a clip is recorded by hand.
  void ShowRecIndicator();
  virtual void PlayAlarmSound(BOOL bStart);
  // IDT_CLIP_SPACE: a clip left with too little room ends as if stopped, and is named on
  // standard error.
  virtual void OnClipSpaceTimer();
  // A clip whose writing failed ends as if stopped, and is named on standard error.
  LRESULT OnClipNotify(WPARAM wParam, LPARAM lParam);
  // A clip that cannot start is named on standard error with its folder and the reason:
  // every time by hand, once an alarm for the alarm clips.
  void TellClipNotStarted(const CString& strFolder, const CString& strReason);
  // Names the clip on standard error when the graph says that writing it failed (pszEnd:
  // how the recording ended); FALSE when it does not.
  BOOL TellClipWriteFailure(const char* pszEnd);
  // Ends the clip being recorded as a stop would: one recorded by hand as the record
  // button ends it.
  void EndClip();
  // The close's part: the clip being recorded is finished, and named when it cannot be.
  void FinishClipOnClose();
  LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);

  // Alarm mail.
  // The newest snapshots, newest first, into m_arrAttachments; FALSE when there is none.
  BOOL ListNewestSnapshots();
  std::unique_ptr<CMailMessage> BuildAlarmMail();
  virtual void SendAlarmMail();

  // Remote monitoring.
  virtual BOOL CreateListenSocket();
  virtual BOOL ConnectToServer();
  virtual void StopRemote(BOOL bNotifyPeer);
  virtual void SendFrame();
  virtual void OnRemoteAckTimer();
  // Server role, called by the sockets. Only the connection whose login was accepted is
  // served: the others' start, acknowledgement and stop change nothing of it.
  void OnAcceptClient();
  // A login is answered at once, or held until its address's back-off after failed
  // logins has passed.
  void OnLoginMessage(CServerSocket* pSocket, const REMOTE_LOGIN& login);
  void CheckRemoteLogin(CServerSocket* pSocket, const REMOTE_LOGIN& login);
  void OnRemoteStarted(CServerSocket* pSocket);
  void OnFrameAck(CServerSocket* pSocket);
  void OnViewerStop(CServerSocket* pSocket);
  // The peer closed the connection, or it broke.
  void OnViewerGone(CServerSocket* pSocket);
  void SendServerControl(CServerSocket* pSocket, int nCommand);
  // IDT_REMOTE_WATCH: answers held logins, and closes connections that did not log in in
  // time and a served viewer that has fallen silent.
  void OnRemoteWatchTimer();
  // The frame grabber's callback, on the streaming thread.
  static void OnFrameSample(BYTE* pFrame, LONG lLength);
  // Viewer role, called by the socket for what the server sends.
  void SendClientControl(int nCommand);
  // The server's 'i' and 'k' to the login.
  void OnLoginAccepted();
  void OnLoginRejected();
  // The user answered "Start remote monitoring": the viewing starts.
  void OnServerAccepted();
  // The server closed the connection, or it broke (a dead link shows as a break once what
  // the viewer sent has gone unacknowledged for a while): once the login was accepted,
  // the viewing stops as on the server's stop; before, a rejected connection is let go,
  // and one whose login was never answered failed (OnConnectFailed).
  void OnServerGone();
  void DecodeAndDraw(const BYTE* pFrame, int nLength);
  // Both roles.
  void CloseRemoteSocket();
  BOOL SetStreamSize(int nWidth);
  // Shows the message with an OK button once the socket handler that asks for it has
  // returned; the boxes of remote monitoring come one at a time, in the order asked for,
  // and while a message is up or due, asking for it again shows nothing more.
  void ShowRemoteMessage(const char* pszText);

  // Settings, zones and the rest of the window's state.
  struct IconDestroyer {
    void operator()(HICON hIcon) const { DestroyIcon(hIcon); }
  };
  // The program's icon, from the working folder: the window's big and small icon.
  std::unique_ptr<HICON__, IconDestroyer> m_hIcon;
  std::unique_ptr<CPreviewWnd> m_pPreviewWnd;
  // The viewer's full screen: the server's picture spread over the screen.
  std::unique_ptr<CPreviewWnd> m_pFullView;
  std::unique_ptr<CCaptureGraph> m_pProbeGraph;
  std::unique_ptr<CCaptureGraph> m_pCaptureGraph;

  CString m_strMailAttachment;
  CStringArray m_arrAttachments;
  // Sends the alarm mails, one at a time, away from this window's thread.
  CMailWorker m_MailWorker;

  int m_nAlarmCode = 0;

  MOTION_ZONE m_Zones[6] = {};
  BOOL m_bAreaOn[5] = {};
  BOOL m_bFullZoneOn = FALSE;
  BYTE m_bZoneEdit = 0;
  BYTE m_bDragging = 0;
  int m_nEditZone = 0;
  RECT m_rcPreview = {0, 0, 0, 0};
  POINT m_ptDragStart = {0, 0};
  BOOL m_bZoneFromTools = FALSE;

  BOOL m_bDetecting = FALSE;
  UINT_PTR m_nDetectTimer = 0;
  int m_nAlarmState = 0;
  // The open episode's begin reached the companion's window.
  BOOL m_bCompanionToldOfAlarm = FALSE;
  int m_nQuietPolls = 0;
  int m_nMotionPolls = 0;

  BOOL m_bRecording = FALSE;
  BOOL m_bGraphBusy = FALSE;
  UINT_PTR m_nClipTimer = 0;
  // The file of the clip being recorded.
  CString m_strClipFile;
  // An alarm clip could not be written: no other starts until the alarm ends.
  BOOL m_bAlarmClipFailed = FALSE;
  // An alarm clip that could not start has been reported since the alarm began.
  BOOL m_bClipStartFailureTold = FALSE;
  // How often a clip's free space is checked; tests shorten it.
  std::chrono::milliseconds m_ClipSpacePeriod{100000};

  std::unique_ptr<CSoundPlayer> m_pSoundPlayer;
  // The clock of the time stamps and the free-space query of the clips; tests put in their own.
  std::function<CTime()> m_fnCurrentTime = &CTime::GetCurrentTime;
  std::function<decltype(GetDiskFreeSpaceEx)> m_fnDiskFreeSpace = &GetDiskFreeSpaceEx;

  // A snapshot that could not be written has been reported since the alarm began.
  BOOL m_bSnapshotFailureTold = FALSE;

  UINT_PTR m_nBlinkTimer = 0;
  BOOL m_bRecPanelShown = FALSE;

  // The open panels; NULL while closed.
  std::unique_ptr<CDevicePanel> m_pDevicePanel;
  std::unique_ptr<CMailPanel> m_pMailPanel;
  std::unique_ptr<CAlarmPanel> m_pAlarmPanel;
  std::unique_ptr<CSensitivePanel> m_pSensitivePanel;
  std::unique_ptr<CToolsPanel> m_pToolsPanel;
  std::unique_ptr<CRecPanel> m_pRecPanel;
  std::unique_ptr<CConnectPanel> m_pConnectPanel;

  int m_nVideoInputs = 0;
  BOOL m_bServerMode = FALSE;

  // The server's remote state; the viewer's is m_ViewerState alone.
  int m_nRemoteState = 0;
  ViewerState m_ViewerState = ViewerState::Idle;
  CString m_strRemoteServer;
  BYTE m_bSendingFrame = 0;
  UINT_PTR m_nAckTimer = 0;
  int m_nAckTicks = 0;
  // The viewer lets the server finish before it closes its end; a harness driving the
  // handlers without a server waits for nothing.
  std::chrono::milliseconds m_ViewerStopWait{2000};
  std::unique_ptr<BITMAPINFOHEADER> m_pViewBmi;
  HDC m_hViewDC = nullptr;
  struct DrawDibCloser {
    void operator()(HDRAWDIB hdd) const { DrawDibClose(hdd); }
  };
  std::unique_ptr<HDRAWDIB__, DrawDibCloser> m_hDrawDib;
  // The last picture decoded, bottom-up RGB24 of m_nViewWidth x m_nViewHeight (0 x 0:
  // none yet), drawn again over the full screen; a frame is decoded into the other
  // buffer, so that one that fails leaves the last picture whole.
  std::vector<BYTE> m_ViewPicture;
  std::vector<BYTE> m_DecodeBuffer;
  int m_nViewWidth = 0;
  int m_nViewHeight = 0;
  std::unique_ptr<CListenSocket> m_pListenSocket;
  // Every open viewer connection, and the one being served (or NULL).
  std::vector<std::unique_ptr<CServerSocket>> m_ServerSockets;
  CServerSocket* m_pServerSocket = nullptr;
  std::unique_ptr<CClientSocket> m_pClientSocket;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()

 private:
  // FALSE when the skin file cannot be read: the user is told where it was looked for,
  // and the window ends (IDABORT) before anything else starts, without saving settings.
  BOOL CheckSkinFile(int nWorkDirError);
  // The steps of OnInitDialog that differ between the modes.
  BOOL InitViewerMode();
  BOOL InitServerMode();
  // Puts the preview over the window once the modal loop has shown it.
  LRESULT OnPlacePreview(WPARAM wParam, LPARAM lParam);
  // Lets go of the live graph and of the frame callback's way to this window.
  void StopLiveGraph();
  // The boxes of remote monitoring: a message, the start of the viewing, the question
  // whether to connect again.
  enum class RemoteBox { Message, Start, Retry };
  // Queues the box; it is shown once the boxes before it have been answered.
  void AskRemoteBox(RemoteBox box, const char* pszText);
  // Shows the first box of m_RemoteBoxes and acts on its answer.
  LRESULT OnRemoteMessage(WPARAM wParam, LPARAM lParam);
  // Every change of the viewer's state: its timers and the panel.
  void SetViewerState(ViewerState state);
  // The viewer's connect: connects to m_strRemoteServer, asking whether to try again after
  // each failure, in the connecting state throughout; then waits for the login's answer.
  // FALSE when the user gave up.
  BOOL OpenConnection();
  // IDT_REMOTE_LOGIN: a login not answered in time fails the connection.
  void OnLoginTimer();
  // The connection ended, or timed out, before the login was answered: it is let go, and
  // the user is asked whether to try again, as when the connect itself fails.
  void OnConnectFailed();
  // The user answered the start box, or the question whether to connect again.
  void OnStartAnswered();
  void OnRetryAnswered(BOOL bAgain);
  // The served viewer is no longer streamed to; its connection stays as it is.
  void EndViewing();
  void WatchConnections();
  // When a login from this address may be answered, after its failed logins.
  std::chrono::steady_clock::time_point LoginAnswerTime(const CString& strAddress) const;

  // Closes a connection at once; it is deleted by the next ReleaseClosedSockets after
  // its own handlers have returned.
  void RetireSocket(std::unique_ptr<CRemoteSocket> pSocket);
  void ReleaseClosedSockets();
  void RetireServerSocket(CServerSocket* pSocket);

  BOOL m_bClosing = FALSE;
  std::vector<std::unique_ptr<CRemoteSocket>> m_ClosedSockets;
  UINT_PTR m_nWatchTimer = 0;
  // The boxes of remote monitoring up or due, the one up first.
  struct RemoteBoxRequest {
    RemoteBox box;
    std::string strText;
  };
  std::deque<RemoteBoxRequest> m_RemoteBoxes;
  // When the login's answer is due.
  std::chrono::steady_clock::time_point m_tLoginDue;
  // Failed logins in a row from each address, and when the next one may be answered.
  struct LoginBackOff {
    int nFailures = 0;
    std::chrono::steady_clock::time_point tNextAnswer;
  };
  std::map<std::string, LoginBackOff> m_LoginBackOff;
  // When a companion program this window started last opened no window in time.
  std::optional<std::chrono::steady_clock::time_point> m_tCompanionWithoutWindow;
};

// The main window in server mode, from its start-up until it closes; the frame callback
// posts to it from the streaming thread.
extern std::atomic<CMonitorDlg*> g_pMainDlg;
// The size of the remote stream: what the viewer asks for and decodes, what the server
// codes.
extern CStreamSize g_StreamSize;
// A viewer has started and is being streamed to; the Device panel refuses camera and
// size changes meanwhile.
extern std::atomic<BOOL> g_bRemoteStreaming;
// The TCP port of remote monitoring: REMOTE_PORT, or QUORBEL_REMOTE_PORT when set (tests,
// and two servers on one machine).
UINT GetRemotePort();
