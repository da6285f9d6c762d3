// The viewer's handling of whatever a server sends, on a connection that has just been
// made or is running. After every read the viewer's state holds together: running only
// with its connection and its acknowledgement timer, and each message box asked for at
// most once at a time.
#include "remote_fuzz_input.h"

#include <monitor_dlg.h>
#include <remote/picture_coding.h>

#include <chrono>
#include <memory>

namespace {

class FuzzClientSocket : public CClientSocket {
 public:
  using CClientSocket::CClientSocket;
  using CRemoteSocket::TakeBytes;
};

void CheckState(const CMonitorDlg& dlg) {
  if (dlg.m_nRemoteState == REMOTE_CONNECTED) Check(dlg.m_pClientSocket != nullptr);
  if (dlg.m_nRemoteState == REMOTE_IDLE) Check(dlg.m_nAckTimer == 0);
}

void FuzzOne(const uint8_t* data, size_t size) {
  CMonitorDlg dlg;
  dlg.m_bServerMode = FALSE;
  dlg.m_ViewerStopWait = std::chrono::milliseconds(0);
  dlg.m_strRemoteUsername = "guard";
  dlg.m_strRemotePassword = "s3cret";
  auto owned = std::make_unique<FuzzClientSocket>(&dlg);
  FuzzClientSocket* const pSocket = owned.get();
  // A descriptor of its own, so that the handlers take its messages.
  if (!pSocket->Create()) return;
  dlg.m_pClientSocket = std::move(owned);
  if (data[0] % 2) dlg.OnServerAccepted();
  CheckState(dlg);
  ForEachRead(data, size, [&](const BYTE* bytes, int length) {
    pSocket->TakeBytes(bytes, length);
    CheckState(dlg);
    // A stop closes the connection; what follows goes nowhere.
    return dlg.m_pClientSocket.get() == pSocket;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareRemoteFuzzing();
  VideoDecoderOpen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunRemoteInput(data, size, FuzzOne);
  return 0;
}
