// Remote monitoring: what the server and the viewer roles share. Stopping, closing and
// deleting connections, the stream size and the port.
#include "frame_hand_off.h"
#include "monitor_dlg.h"

#include <qlafx/message_box.h>
#include <remote/picture_coding.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
    m_nRemoteState = REMOTE_IDLE;
    UpdateConnectPanel();
  } else if (m_ViewerState == ViewerState::AwaitingStart) {
    // Nothing is left to start: the start box ends as if answered, and its answer takes
    // the viewer to idle (OnStartAnswered), so that the stop's box shows alone.
    EndMessageBox(MSG_REMOTE_START, IDCANCEL);
  } else {
    SetViewerState(ViewerState::Idle);
  }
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

void CMonitorDlg::ShowRemoteMessage(const char* pszText) { AskRemoteBox(RemoteBox::Message, pszText); }

void CMonitorDlg::AskRemoteBox(RemoteBox box, const char* pszText) {
  const auto same = [pszText](const RemoteBoxRequest& request) { return request.strText == pszText; };
  if (std::any_of(m_RemoteBoxes.begin(), m_RemoteBoxes.end(), same)) return;
  m_RemoteBoxes.push_back({box, pszText});
  // A window that is gone shows nothing more.
  if (m_RemoteBoxes.size() == 1 && !PostMessage(WM_REMOTE_MESSAGE, 0, 0)) m_RemoteBoxes.clear();
}

LRESULT CMonitorDlg::OnRemoteMessage(WPARAM, LPARAM) {
  if (m_RemoteBoxes.empty()) return 0;
  const RemoteBoxRequest request = m_RemoteBoxes.front();
  int nAnswer = IDCANCEL;
  if (request.box == RemoteBox::Retry) {
    nAnswer = MessageBox(request.strText.c_str(), nullptr, MB_YESNO);
  } else if (request.box == RemoteBox::Message || m_pClientSocket) {
    // A start box whose session ended before it came up is not shown.
    nAnswer = AfxMessageBox(request.strText.c_str());
  }
  // Answered: the same box may be asked for again, but shows only after what this
  // answer starts, which may itself ask for a box.
  m_RemoteBoxes.front().strText.clear();
  switch (request.box) {
    case RemoteBox::Message: break;
    case RemoteBox::Start: OnStartAnswered(); break;
    case RemoteBox::Retry: OnRetryAnswered(nAnswer == IDYES); break;
  }
  m_RemoteBoxes.pop_front();
  if (!m_RemoteBoxes.empty() && !PostMessage(WM_REMOTE_MESSAGE, 0, 0)) m_RemoteBoxes.clear();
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
