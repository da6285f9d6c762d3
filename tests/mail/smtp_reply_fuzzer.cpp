// Any bytes as an SMTP server's reply, read over a loopback connection: reading stays
// within the buffers however long the reply or its lines, and the reply kept as the last
// response is made of the bytes received. The first byte chooses the expected code.
#include "loopback_listener.h"
#include "mail/smtp_connection.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// One loopback listener serves every input.
struct Listener {
  int port = 0;
  int fd = ListenOnLoopback(4, port);
  Listener() { Check(fd >= 0); }
};

class ReplyReader : public CSMTPConnection {
 public:
  // The reply's bytes come from the server's end of a connection; the reader waits
  // little for bytes that never come.
  BOOL Read(const Listener& listener, const std::string& reply, int nExpectedCode) {
    Check(m_Socket.Create() && m_Socket.Connect("127.0.0.1", listener.port, nullptr));
    const int server = accept(listener.fd, nullptr, nullptr);
    Check(server >= 0);
    Check(send(server, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size()));
    shutdown(server, SHUT_WR);
    m_dwReplyTimeout = 1000;
    const BOOL result = ExpectReply(nExpectedCode);
    close(server);
    m_Socket.Close();
    return result;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Listener listener;
  if (size < 1) return 0;
  constexpr int kCodes[] = {220, 250, 334, 354};
  const int code = kCodes[data[0] % 4];
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  ReplyReader reader;
  const BOOL accepted = reader.Read(listener, reply, code);
  const CString last = reader.GetLastResponse();
  const std::string kept(static_cast<LPCSTR>(last), static_cast<size_t>(last.GetLength()));
  Check(kept.size() <= reply.size() && reply.find(kept) != std::string::npos);
  if (accepted) Check(reader.GetLastReplyCode() == code);
  return 0;
}
