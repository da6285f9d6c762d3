// The viewer's handling of whatever a server sends, on a connection that has just been
// made or is running. After every read the viewer's state holds together: running only
// with its connection and its acknowledgement timer, and each message box asked for at
// most once at a time.
#include "remote_fuzz_input.h"

#include <loopback_listener.h>

#include <monitor_dlg.h>
#include <remote/picture_coding.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace {

// A loopback listener: each input's connection gets a peer that takes the viewer's sends,
// so that only a stop ends the connection.
int g_nListen = -1;
int g_nPort = 0;

// The listener's end of one connection, reset as it goes, so that no port waits out a
// close however many inputs run.
struct Peer {
  ~Peer() {
    if (fd < 0) return;
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
  }
  int fd = -1;
};

class FuzzClientSocket : public CClientSocket {
 public:
  using CClientSocket::CClientSocket;
  using CRemoteSocket::TakeBytes;
};

void CheckState(const CMonitorDlg& dlg) {
  if (dlg.GetRemoteState() == REMOTE_CONNECTED) Check(dlg.m_pClientSocket != nullptr);
  if (dlg.GetRemoteState() == REMOTE_IDLE) Check(dlg.m_nAckTimer == 0);
}

void FuzzOne(const uint8_t* data, size_t size) {
  CMonitorDlg dlg;
  dlg.m_bServerMode = FALSE;
  dlg.m_ViewerStopWait = std::chrono::milliseconds(0);
  dlg.m_strRemoteUsername = "guard";
  dlg.m_strRemotePassword = "s3cret";
  auto owned = std::make_unique<FuzzClientSocket>(&dlg);
  FuzzClientSocket* const pSocket = owned.get();
  // A connection of its own, so that the handlers take its messages and its sends go out.
  if (!pSocket->Create() || !pSocket->Connect("127.0.0.1", g_nPort)) return;
  const Peer peer{accept4(g_nListen, nullptr, nullptr, SOCK_CLOEXEC)};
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
  g_nListen = ListenOnLoopback(1, g_nPort);
  Check(g_nListen >= 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunRemoteInput(data, size, FuzzOne);
  return 0;
}
