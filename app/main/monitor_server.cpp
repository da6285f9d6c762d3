// Remote monitoring, the server role: listening, the login, and streaming the live
// picture to the one viewer whose login was accepted.
#include "frame_hand_off.h"
#include "monitor_dlg.h"
#include "preview_wnd.h"

#include <capture_graph.h>
#include <grabber_cb.h>
#include <qlafx/message_box.h>
#include <qlmedia/picture_scaler.h>
#include <qlmedia/video_info.h>
#include <qlmedia/video_types.h>
#include <remote/colour_conversion.h>
#include <remote/picture_coding.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

CFrameHandOff g_FrameHandOff;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The pause after each frame packet.
constexpr auto kPacketPause = milliseconds(10);
// A send to a viewer holds the window no longer than this; past it the viewer is dropped.
constexpr UINT kSendTimeOut = 1000;
// A connection must log in this soon; at most this many wait for their login.
constexpr auto kLoginTimeLimit = seconds(10);
constexpr size_t kMaxWaitingConnections = 8;
// A started viewer acknowledges at least every 3 s, by its timer when no frame decodes.
constexpr auto kViewerSilenceLimit = seconds(15);
// After a failed login, the next one from that address is answered no sooner than this,
// doubling with each further failure up to the last, which a viewer still waits out.
constexpr auto kFirstBackOff = seconds(1);
constexpr auto kLastBackOff = REMOTE_LOGIN_ANSWER_LIMIT / 2;
// An address's failures are forgotten once its back-off has been over this long.
constexpr auto kBackOffMemory = std::chrono::minutes(10);
constexpr UINT kWatchPeriod = 200;

// The size of the grabber's RGB24 pictures; FALSE when it delivers something else.
BOOL GetGrabberPictureSize(LONG& nWidth, LONG& nHeight) {
  const AM_MEDIA_TYPE& mt = g_mtGrabber;
  if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
    return FALSE;
  const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  nWidth = bmi.biWidth;
  nHeight = std::abs(bmi.biHeight);
  return bmi.biBitCount == 24 && nWidth > 0 && nHeight > 0;
}

// The message box says only that listening failed; the terminal is told why and what to do.
void TellListenFailure(UINT nPort, int nError) {
  if (nError == WSAEADDRINUSE) {
    std::fprintf(stderr, "quorbel-live: TCP port %u for remote viewers is taken by another program", nPort);
  } else {
    std::fprintf(stderr, "quorbel-live: cannot listen for remote viewers on TCP port %u (socket error %d)", nPort,
                 nError);
  }
  std::fprintf(stderr, "; set QUORBEL_REMOTE_PORT to listen on another port\n");
}

}  // namespace

BOOL CMonitorDlg::CreateListenSocket() {
  // A server starts with nothing streamed.
  g_bRemoteStreaming = FALSE;
  g_FrameHandOff.Close();
  m_pListenSocket = std::make_unique<CListenSocket>(this);
  const UINT nPort = GetRemotePort();
  if (!m_pListenSocket->Create(nPort, SOCK_STREAM, FD_ALL_EVENTS)) {
    TellListenFailure(nPort, CAsyncSocket::GetLastError());
    m_pListenSocket.reset();
    return FALSE;
  }
  if (!m_pListenSocket->Listen(5)) {
    TellListenFailure(nPort, CAsyncSocket::GetLastError());
    return FALSE;
  }
  return TRUE;
}

void CMonitorDlg::OnAcceptClient() {
  ReleaseClosedSockets();
  auto pSocket = std::make_unique<CServerSocket>(this);
  if (!m_pListenSocket->Accept(*pSocket)) return;
  pSocket->SetNoDelay();
  pSocket->SetTimeOut(kSendTimeOut);
  UINT nPort = 0;
  pSocket->GetPeerName(pSocket->m_strPeerAddress, nPort);
  CServerSocket* const pConnection = pSocket.get();
  m_ServerSockets.push_back(std::move(pSocket));
  // The oldest connections still waiting for their login make room for the newest.
  const auto waiting = [](const std::unique_ptr<CServerSocket>& p) { return !p->m_bLoggedIn; };
  while (static_cast<size_t>(std::count_if(m_ServerSockets.begin(), m_ServerSockets.end(), waiting)) >
         kMaxWaitingConnections)
    RetireServerSocket(std::find_if(m_ServerSockets.begin(), m_ServerSockets.end(), waiting)->get());
  WatchConnections();
  SendServerControl(pConnection, REMOTE_CMD_HELLO);
}

void CMonitorDlg::OnLoginMessage(CServerSocket* pSocket, const REMOTE_LOGIN& login) {
  // One login of a connection waits at a time; the others are not answered.
  if (pSocket->m_HeldLogin) return;
  const Clock::time_point due = LoginAnswerTime(pSocket->m_strPeerAddress);
  if (due <= Clock::now()) {
    CheckRemoteLogin(pSocket, login);
    return;
  }
  // One login of an address waits at a time, the newest: it is answered within the
  // longest back-off, sooner than a viewer gives up on it, and an address's logins are
  // still checked one back-off apart. The connection whose login it replaces ends
  // unanswered, and its viewer may try again.
  std::vector<CServerSocket*> replaced;
  for (const auto& pOther : m_ServerSockets)
    if (pOther.get() != pSocket && pOther->m_HeldLogin && pOther->m_strPeerAddress == pSocket->m_strPeerAddress)
      replaced.push_back(pOther.get());
  for (CServerSocket* pOther : replaced) OnViewerGone(pOther);
  pSocket->m_HeldLogin = login;
  pSocket->m_tLoginDue = due;
  WatchConnections();
}

Clock::time_point CMonitorDlg::LoginAnswerTime(const CString& strAddress) const {
  const auto it = m_LoginBackOff.find(static_cast<LPCSTR>(strAddress));
  return it == m_LoginBackOff.end() ? Clock::time_point{} : it->second.tNextAnswer;
}

void CMonitorDlg::CheckRemoteLogin(CServerSocket* pSocket, const REMOTE_LOGIN& login) {
  ReleaseClosedSockets();
  const BOOL bMatch = !m_strRemoteUsername.IsEmpty() && !m_strRemotePassword.IsEmpty() &&
                      login.strUser == m_strRemoteUsername && login.strPassword == m_strRemotePassword;
  const std::string strAddress = static_cast<LPCSTR>(pSocket->m_strPeerAddress);
  if (!bMatch) {
    // Each failure from an address doubles the wait before its next login is answered.
    LoginBackOff& backOff = m_LoginBackOff[strAddress];
    const auto wait = kFirstBackOff * (1 << std::min(backOff.nFailures, 5));
    backOff.nFailures += 1;
    backOff.tNextAnswer = Clock::now() + std::min<Clock::duration>(wait, kLastBackOff);
  } else {
    m_LoginBackOff.erase(strAddress);
  }
  int nWidth = 0;
  switch (login.nSizeCode) {
    case STREAM_CIF: nWidth = 352; break;
    case STREAM_QCIF: nWidth = 176; break;
    default: break;
  }
  if (bMatch && nWidth == 0) return;
  // A failed login ends the connection, and with it whatever it was served.
  if (!bMatch) {
    SendServerControl(pSocket, REMOTE_CMD_REJECT);
    OnViewerGone(pSocket);
    return;
  }
  // Without a capture graph there is nothing to serve; the login was right, so it is not
  // rejected: the connection ends, and the viewer takes it as a failed connect.
  if (!m_pCaptureGraph) {
    OnViewerGone(pSocket);
    return;
  }
  // The newest correct login is served, since the viewer served so far may be gone
  // without a word; that viewer is told to stop, as by the user's disconnect.
  if (m_pServerSocket == pSocket) {
    EndViewing();
  } else if (m_pServerSocket) {
    StopRemote(TRUE);
  }
  SetStreamSize(nWidth);
  m_pCaptureGraph->SetCaptureSize(nWidth);
  // A clip must not be cut short by a rebuild: its end builds the live graph again, at
  // the size set here, and the stream starts then.
  if (!m_bRecording) {
    m_pCaptureGraph->SelectDevice(m_strCurrentDevice, m_pPreviewWnd ? m_pPreviewWnd->GetSafeHwnd() : nullptr);
    m_pCaptureGraph->RunGraph();
  }
  ClearZones();
  m_pCaptureGraph->SetDetectInterval(m_nSensitiveInterval);
  pSocket->m_bLoggedIn = TRUE;
  pSocket->m_bStarted = FALSE;
  m_pServerSocket = pSocket;
  SendServerControl(pSocket, REMOTE_CMD_START);
}

void CMonitorDlg::OnRemoteStarted(CServerSocket* pSocket) {
  if (pSocket != m_pServerSocket || !pSocket->m_bLoggedIn) return;
  // From now on the viewer's silence counts.
  pSocket->m_bStarted = TRUE;
  m_nRemoteState = REMOTE_CONNECTED;
  g_bRemoteStreaming = TRUE;
  UpdateConnectPanel();
  g_FrameHandOff.Open();
}

void CMonitorDlg::OnFrameAck(CServerSocket* pSocket) {
  if (pSocket == m_pServerSocket && g_bRemoteStreaming) g_FrameHandOff.Acknowledge();
}

void CMonitorDlg::OnViewerStop(CServerSocket* pSocket) {
  if (pSocket != m_pServerSocket) {
    RetireServerSocket(pSocket);
    return;
  }
  StopRemote(FALSE);
  ShowRemoteMessage(MSG_REMOTE_STOPPED);
}

void CMonitorDlg::OnViewerGone(CServerSocket* pSocket) {
  if (pSocket == m_pServerSocket) EndViewing();
  RetireServerSocket(pSocket);
}

void CMonitorDlg::EndViewing() {
  g_bRemoteStreaming = FALSE;
  g_FrameHandOff.Close();
  m_nRemoteState = REMOTE_IDLE;
  UpdateConnectPanel();
}

void CMonitorDlg::WatchConnections() {
  if (!m_nWatchTimer) m_nWatchTimer = SetTimer(IDT_REMOTE_WATCH, kWatchPeriod, nullptr);
}

void CMonitorDlg::OnRemoteWatchTimer() {
  ReleaseClosedSockets();
  const Clock::time_point now = Clock::now();
  std::vector<CServerSocket*> due, expired;
  for (const auto& pSocket : m_ServerSockets) {
    if (pSocket->m_HeldLogin) {
      if (pSocket->m_tLoginDue <= now) due.push_back(pSocket.get());
    } else if (!pSocket->m_bLoggedIn ? now - pSocket->m_tAccepted > kLoginTimeLimit
                                     : pSocket->m_bStarted && now - pSocket->m_tLastHeard > kViewerSilenceLimit) {
      expired.push_back(pSocket.get());
    }
  }
  for (CServerSocket* pSocket : expired) OnViewerGone(pSocket);
  for (CServerSocket* pSocket : due) {
    // An earlier answer in this round may have closed it.
    const auto it = std::find_if(m_ServerSockets.begin(), m_ServerSockets.end(),
                                 [pSocket](const std::unique_ptr<CServerSocket>& p) { return p.get() == pSocket; });
    if (it == m_ServerSockets.end()) continue;
    const REMOTE_LOGIN login = *pSocket->m_HeldLogin;
    pSocket->m_HeldLogin.reset();
    OnLoginMessage(pSocket, login);
  }
  for (auto it = m_LoginBackOff.begin(); it != m_LoginBackOff.end();)
    it = now - it->second.tNextAnswer > kBackOffMemory ? m_LoginBackOff.erase(it) : std::next(it);
  if (m_ServerSockets.empty() && m_LoginBackOff.empty() && m_nWatchTimer) {
    KillTimer(IDT_REMOTE_WATCH);
    m_nWatchTimer = 0;
  }
}

void CMonitorDlg::RetireServerSocket(CServerSocket* pSocket) {
  if (pSocket == m_pServerSocket) m_pServerSocket = nullptr;
  const auto it = std::find_if(m_ServerSockets.begin(), m_ServerSockets.end(),
                               [pSocket](const std::unique_ptr<CServerSocket>& p) { return p.get() == pSocket; });
  if (it == m_ServerSockets.end()) return;
  std::unique_ptr<CRemoteSocket> pRetired = std::move(*it);
  m_ServerSockets.erase(it);
  RetireSocket(std::move(pRetired));
}

void CMonitorDlg::SendServerControl(CServerSocket* pSocket, int nCommand) {
  if (!pSocket) {
    MessageBox(MSG_NOT_CONNECTED, nullptr, MB_OK);
    return;
  }
  switch (nCommand) {
    case REMOTE_CMD_HELLO:
    case REMOTE_CMD_START:
    case REMOTE_CMD_REJECT:
    case REMOTE_CMD_STOP: {
      BYTE message[REMOTE_CONTROL_SIZE];
      pSocket->SendBuffer(message, BuildControlMessage(static_cast<BYTE>(nCommand), message));
      break;
    }
    default: break;
  }
}

void CMonitorDlg::OnFrameSample(BYTE* pFrame, LONG lLength) {
  if (!g_bRemoteStreaming || !g_FrameHandOff.BeginCoding()) return;
  // One reading of the size serves the whole frame: the user-interface thread may switch
  // it meanwhile, and a CIF picture must never be converted into the QCIF buffer.
  const bool bQcif = g_StreamSize.GetSizeCode() == STREAM_QCIF;
  const int w = bQcif ? 176 : 352;
  const int h = bQcif ? 144 : 288;
  DWORD* const pYuv = bQcif ? g_YuvQcif : g_YuvCif;
  // A camera that offers neither stream size captures at another one: its picture is
  // scaled to the stream's.
  LONG nWidth = 0, nHeight = 0;
  // Kept from frame to frame of the streaming thread.
  thread_local std::vector<BYTE> scaled;
  const BYTE* pPicture = pFrame;
  if (!GetGrabberPictureSize(nWidth, nHeight) || lLength < DibRowBytes(nWidth) * nHeight) {
    g_FrameHandOff.EndCoding(false);
    return;
  }
  if (nWidth != w || nHeight != h) {
    scaled.resize(static_cast<size_t>(w) * h * 3);
    if (!ScaleRgb24Picture(pFrame, nWidth, nHeight, scaled.data(), w, h)) {
      g_FrameHandOff.EndCoding(false);
      return;
    }
    pPicture = scaled.data();
  }
  // The callback's own record: the main window re-opens the encoder through g_EncodeParams.
  H263EncodeParams params{};
  params.nFormat = bQcif ? 0 : 1;
  params.bInter = 0;
  params.nQuant = 8;
  params.pFrame = pYuv;
  H263EncodeStats stats;
  g_nEncodedLen = 1;
  const bool bCoded = RgbToYuv420(w, h, pPicture, pYuv) && VideoEncodeFrame(&params, &stats) == 0;
  g_FrameHandOff.EndCoding(bCoded);
  if (!bCoded) return;
  if (CMonitorDlg* pDlg = g_pMainDlg.load()) ::PostMessage(pDlg->m_hWnd, WM_PANELCMD, CMD_SENDFRAME, 0);
}

void CMonitorDlg::SendFrame() {
  if (m_bSendingFrame || !g_FrameHandOff.TakeCoded()) return;
  BYTE frame[REMOTE_BUFFER_SIZE];
  // A picture too long for the buffer is dropped whole, never sent cut short.
  const int nLength = TakeEncodedFrame(frame);
  std::memset(g_EncodedFrame, 0, sizeof g_EncodedFrame);
  if (nLength == 0 || !m_pServerSocket) {
    g_FrameHandOff.Resume();
    return;
  }
  m_bSendingFrame = 1;
  CServerSocket* const pSocket = m_pServerSocket;
  const int nCount = GetFramePacketCount(nLength);
  BYTE packet[REMOTE_PACKET_SIZE];
  BOOL bSent = TRUE;
  for (int nIndex = 1; nIndex <= nCount && bSent; ++nIndex) {
    bSent = pSocket->SendBuffer(packet, BuildFramePacket(frame, nLength, nIndex, packet));
    std::this_thread::sleep_for(kPacketPause);
  }
  m_bSendingFrame = 0;
  // A connection that cannot take a frame is broken: the viewer is gone.
  if (!bSent) OnViewerGone(pSocket);
}
