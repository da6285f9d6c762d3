// The server's handling of whatever a viewer sends, on a connection that has not logged
// in, is logged in and served, or has started. After every read the server's state holds
// together: frames are taken only for a started viewer that is served, and without a
// served viewer the state is idle with nothing streamed.
#include "remote_fuzz_input.h"

#include <frame_hand_off.h>
#include <monitor_dlg.h>

#include <memory>

namespace {

class FuzzServerSocket : public CServerSocket {
 public:
  using CRemoteSocket::TakeBytes;
  using CServerSocket::CServerSocket;
};

bool IsOpen(const CMonitorDlg& dlg, const CServerSocket* pSocket) {
  for (const auto& p : dlg.m_ServerSockets)
    if (p.get() == pSocket) return p->m_hSocket != INVALID_SOCKET;
  return false;
}

void CheckState(const CMonitorDlg& dlg) {
  if (g_bRemoteStreaming) Check(dlg.m_pServerSocket && dlg.m_pServerSocket->m_bStarted);
  if (!dlg.m_pServerSocket) {
    Check(!g_bRemoteStreaming && dlg.GetRemoteState() == REMOTE_IDLE);
    return;
  }
  Check(dlg.m_pServerSocket->m_bLoggedIn && IsOpen(dlg, dlg.m_pServerSocket));
}

void FuzzOne(const uint8_t* data, size_t size) {
  CMonitorDlg dlg;
  dlg.m_bServerMode = TRUE;
  dlg.m_strRemoteUsername = "guard";
  dlg.m_strRemotePassword = "s3cret";
  auto owned = std::make_unique<FuzzServerSocket>(&dlg);
  FuzzServerSocket* const pSocket = owned.get();
  // A descriptor of its own, so that the handlers take its messages.
  if (!pSocket->Create()) return;
  pSocket->m_strPeerAddress = "127.0.0.1";
  dlg.m_ServerSockets.push_back(std::move(owned));
  const int state = data[0] % 3;
  if (state > 0) {
    pSocket->m_bLoggedIn = TRUE;
    dlg.m_pServerSocket = pSocket;
  }
  if (state > 1) dlg.OnRemoteStarted(pSocket);
  CheckState(dlg);
  ForEachRead(data, size, [&](const BYTE* bytes, int length) {
    pSocket->TakeBytes(bytes, length);
    CheckState(dlg);
    return IsOpen(dlg, pSocket);
  });
  g_bRemoteStreaming = FALSE;
  g_FrameHandOff.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareRemoteFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunRemoteInput(data, size, FuzzOne);
  return 0;
}
