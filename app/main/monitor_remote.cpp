// Remote monitoring: what the server and the viewer roles share. Stopping, closing and
// deleting connections, the stream size and the port.
#include "frame_hand_off.h"
#include "monitor_dlg.h"

#include <qlafx/message_box.h>
#include <remote/picture_coding.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

CStreamSize g_StreamSize;
std::atomic<BOOL> g_bRemoteStreaming{FALSE};

namespace {

// How long the server's stop waits for the acknowledgement of the frame in flight.
constexpr auto kStopAckWait = std::chrono::milliseconds(1000);

}  // namespace

UINT GetRemotePort() {
  if (const char* port = std::getenv("QUORBEL_REMOTE_PORT")) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(port, &end, 10);
    if (*port && !*end && value <= 0xFFFF) return static_cast<UINT>(value);
  }
  return REMOTE_PORT;
}

void CMonitorDlg::StopRemote(BOOL bNotifyPeer) {
  // The viewer takes everything after a frame's last packet in the same read for picture
  // bytes, so the stop waits until that frame is acknowledged.
  const bool bFrameInFlight = m_bServerMode && g_FrameHandOff.IsAwaitingAck();
  if (m_bServerMode) {
    g_bRemoteStreaming = FALSE;
    g_FrameHandOff.Close();
  }
  if (m_nAckTimer) {
    KillTimer(IDT_REMOTE_ACK);
    m_nAckTimer = 0;
  }
  m_nRemoteState = REMOTE_IDLE;
  UpdateConnectPanel();
  if (bNotifyPeer) {
    if (m_bServerMode) {
      if (bFrameInFlight && m_pServerSocket) m_pServerSocket->AwaitControl(REMOTE_CMD_ACK, kStopAckWait);
      SendServerControl(m_pServerSocket, REMOTE_CMD_STOP);
    } else {
      SendClientControl(REMOTE_CMD_STOP);
    }
  }
  if (!m_bServerMode) std::this_thread::sleep_for(m_ViewerStopWait);
  CloseRemoteSocket();
}

void CMonitorDlg::CloseRemoteSocket() {
  if (m_bServerMode) {
    if (m_pServerSocket) RetireServerSocket(m_pServerSocket);
  } else if (m_pClientSocket) {
    RetireSocket(std::move(m_pClientSocket));
  }
}

void CMonitorDlg::ShowRemoteMessage(const char* pszText) {
  if (std::find(m_RemoteMessages.begin(), m_RemoteMessages.end(), pszText) != m_RemoteMessages.end()) return;
  // A window that is gone shows nothing more.
  if (PostMessage(WM_REMOTE_MESSAGE, 0, reinterpret_cast<LPARAM>(pszText))) m_RemoteMessages.push_back(pszText);
}

LRESULT CMonitorDlg::OnRemoteMessage(WPARAM, LPARAM lParam) {
  const char* const pszText = reinterpret_cast<const char*>(lParam);
  if (std::strcmp(pszText, MSG_CONNECT_RETRY) == 0) {
    const BOOL bAgain = MessageBox(pszText, nullptr, MB_YESNO) == IDYES;
    m_RemoteMessages.erase(std::remove(m_RemoteMessages.begin(), m_RemoteMessages.end(), pszText),
                           m_RemoteMessages.end());
    if (bAgain) {
      OpenConnection();
    } else {
      SetViewerIdle();
    }
    return 0;
  }
  AfxMessageBox(pszText);
  m_RemoteMessages.erase(std::remove(m_RemoteMessages.begin(), m_RemoteMessages.end(), pszText),
                         m_RemoteMessages.end());
  // A stop or a new connection while the message was up leaves nothing to start.
  if (std::strcmp(pszText, MSG_REMOTE_START) == 0 && m_pClientSocket && m_pClientSocket->m_bStartPending &&
      m_pClientSocket->m_hSocket != INVALID_SOCKET) {
    m_pClientSocket->m_bStartPending = FALSE;
    OnServerAccepted();
  }
  return 0;
}

void CMonitorDlg::RetireSocket(std::unique_ptr<CRemoteSocket> pSocket) {
  pSocket->Close();
  m_ClosedSockets.push_back(std::move(pSocket));
}

void CMonitorDlg::ReleaseClosedSockets() {
  auto it = m_ClosedSockets.begin();
  while (it != m_ClosedSockets.end()) it = (*it)->IsInHandler() ? it + 1 : m_ClosedSockets.erase(it);
}

BOOL CMonitorDlg::SetStreamSize(int nWidth) {
  CStreamSize size;
  if (!size.SetWidth(nWidth)) return FALSE;
  if (!m_bServerMode) {
    m_pViewBmi->biWidth = size.GetWidth();
    m_pViewBmi->biHeight = size.GetHeight();
    VideoDecoderClose();
    VideoDecoderOpen();
    g_StreamSize.SetWidth(nWidth);
    if (m_hDrawDib) {
      DrawDibEnd(m_hDrawDib.get());
      DrawDibBegin(m_hDrawDib.get(), m_hViewDC, -1, -1, m_pViewBmi.get(), size.GetWidth(), size.GetHeight(), 0);
    }
    return TRUE;
  }
  g_StreamSize.SetWidth(nWidth);
  VideoEncoderClose(&g_EncodeParams);
  g_EncodeParams.nFormat = size.GetFormatCode();
  return VideoEncoderOpen(&g_EncodeParams) == 0;
}
