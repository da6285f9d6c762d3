// Remote monitoring, the server role: listening, the login, and streaming the live
// picture to the one viewer whose login was accepted.
#include "frame_hand_off.h"
#include "monitor_dlg.h"
#include "preview_wnd.h"

#include <capture_graph.h>
#include <grabber_cb.h>
#include <qlafx/message_box.h>
#include <qlmedia/video_info.h>
#include <remote/colour_conversion.h>
#include <remote/picture_coding.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

CFrameHandOff g_FrameHandOff;

namespace {

// The pause after each frame packet.
constexpr auto kPacketPause = std::chrono::milliseconds(10);

// Whether the grabber's frames are bottom-up RGB24 pictures of this size.
bool GrabberDelivers(int nWidth, int nHeight) {
  const AM_MEDIA_TYPE& mt = g_mtGrabber;
  if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat)
    return false;
  const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  return bmi.biBitCount == 24 && bmi.biWidth == nWidth && std::abs(bmi.biHeight) == nHeight;
}

}  // namespace

BOOL CMonitorDlg::CreateListenSocket() {
  // A server starts with nothing streamed.
  g_bRemoteStreaming = FALSE;
  g_FrameHandOff.Close();
  m_pListenSocket = std::make_unique<CListenSocket>(this);
  if (!m_pListenSocket->Create(GetRemotePort(), SOCK_STREAM, FD_ALL_EVENTS)) {
    m_pListenSocket.reset();
    return FALSE;
  }
  return m_pListenSocket->Listen(5);
}

void CMonitorDlg::OnAcceptClient() {
  ReleaseClosedSockets();
  auto pSocket = std::make_unique<CServerSocket>(this);
  if (!m_pListenSocket->Accept(*pSocket)) return;
  CServerSocket* const pConnection = pSocket.get();
  m_ServerSockets.push_back(std::move(pSocket));
  SendServerControl(pConnection, REMOTE_CMD_HELLO);
}

void CMonitorDlg::CheckRemoteLogin(CServerSocket* pSocket, const REMOTE_LOGIN& login) {
  ReleaseClosedSockets();
  const BOOL bMatch = !m_strRemoteUsername.IsEmpty() && !m_strRemotePassword.IsEmpty() &&
                      login.strUser == m_strRemoteUsername && login.strPassword == m_strRemotePassword;
  // Another viewer is being served; a clip must not be cut short by a rebuild; without a
  // capture graph there is nothing to serve. A failed login ends the connection, so
  // that passwords cannot be tried at the speed of the wire.
  const BOOL bBusy = (m_pServerSocket && m_pServerSocket != pSocket) || m_bRecording || !m_pCaptureGraph;
  if (!bMatch || (bBusy && (login.nSizeCode == STREAM_CIF || login.nSizeCode == STREAM_QCIF))) {
    SendServerControl(pSocket, REMOTE_CMD_REJECT);
    RetireServerSocket(pSocket);
    return;
  }
  int nWidth;
  switch (login.nSizeCode) {
    case STREAM_CIF: nWidth = 352; break;
    case STREAM_QCIF: nWidth = 176; break;
    default: return;
  }
  // A viewer logging in again is not streamed to while the graph is rebuilt.
  g_bRemoteStreaming = FALSE;
  g_FrameHandOff.Close();
  SetStreamSize(nWidth);
  m_pCaptureGraph->SetCaptureSize(nWidth);
  m_pCaptureGraph->SelectDevice(m_strCurrentDevice, m_pPreviewWnd ? m_pPreviewWnd->GetSafeHwnd() : nullptr);
  m_pCaptureGraph->RunGraph();
  ClearZones();
  m_pCaptureGraph->SetDetectInterval(m_nSensitiveInterval);
  pSocket->m_bLoggedIn = TRUE;
  m_pServerSocket = pSocket;
  SendServerControl(pSocket, REMOTE_CMD_START);
}

void CMonitorDlg::OnRemoteStarted(CServerSocket* pSocket) {
  if (pSocket != m_pServerSocket || !pSocket->m_bLoggedIn) return;
  m_nRemoteState = REMOTE_CONNECTED;
  UpdateConnectPanel();
  g_bRemoteStreaming = TRUE;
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
  AfxMessageBox(MSG_REMOTE_STOPPED);
}

void CMonitorDlg::OnViewerGone(CServerSocket* pSocket) {
  if (pSocket == m_pServerSocket) {
    g_bRemoteStreaming = FALSE;
    g_FrameHandOff.Close();
    m_nRemoteState = REMOTE_IDLE;
    UpdateConnectPanel();
  }
  RetireServerSocket(pSocket);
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
  // A frame of another size than the stream's (the graph not yet rebuilt) is not taken.
  if (!GrabberDelivers(w, h) || lLength < static_cast<LONG>(w) * h * 3) {
    g_FrameHandOff.EndCoding(false);
    return;
  }
  // The callback's own record: the main window re-opens the encoder through g_EncodeParams.
  H263EncodeParams params{};
  params.nFormat = bQcif ? 0 : 1;
  params.bInter = 0;
  params.nQuant = 8;
  params.pFrame = pYuv;
  H263EncodeStats stats;
  g_nEncodedLen = 1;
  const bool bCoded = RgbToYuv420(w, h, pFrame, pYuv) && VideoEncodeFrame(&params, &stats) == 0;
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
