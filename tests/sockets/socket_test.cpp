// The class library's sockets over loopback: accepting, also out of descriptors,
// notifications on the event loop, reads that split or merge what was sent, a peer that
// closes, a slow reader of a large send and a send's time-out against a trickling reader,
// sends into a closed connection, blocking connects that fail or time out, socket
// options, and handlers that close or delete their own socket.
#include <qlafx/csocket.h>
#include <qlafx/message_loop.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* LOOPBACK = "127.0.0.1";

template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// Runs the loop a number of times; a notifier that fired again and again would be seen.
void PumpTimes(int times) {
  for (int i = 0; i < times; ++i) {
    PumpWaitingMessages();
    std::this_thread::sleep_for(1ms);
  }
}

UINT PortOf(const CAsyncSocket& socket) {
  CString address;
  UINT port = 0;
  EXPECT_TRUE(socket.GetSockName(address, port));
  return port;
}

// A socket that records its notifications and, when asked, reads on OnReceive.
class RecordingSocket : public CSocket {
 public:
  int accepts = 0, receives = 0, sends = 0, closes = 0, connects = 0;
  int closeError = -1, connectError = -1;
  bool readOnReceive = true;
  std::string received;

 protected:
  void OnAccept(int) override { ++accepts; }
  void OnSend(int) override { ++sends; }
  void OnConnect(int nErrorCode) override {
    ++connects;
    connectError = nErrorCode;
  }
  void OnClose(int nErrorCode) override {
    ++closes;
    closeError = nErrorCode;
  }
  void OnReceive(int) override {
    ++receives;
    if (!readOnReceive) return;
    char buffer[4096];
    const int got = Receive(buffer, sizeof buffer);
    if (got > 0) received.append(buffer, static_cast<size_t>(got));
  }
};

// A listening socket on a free loopback port.
struct Listener {
  RecordingSocket socket;
  UINT port = 0;
  Listener() {
    EXPECT_TRUE(socket.Create(0, SOCK_STREAM, FD_ALL_EVENTS, LOOPBACK));
    EXPECT_TRUE(socket.Listen());
    port = PortOf(socket);
  }
};

// A client connected to a listener, and the listener's end of the connection.
struct ConnectedPair {
  Listener listener;
  RecordingSocket client;
  RecordingSocket server;
  ConnectedPair() {
    EXPECT_TRUE(client.Create());
    EXPECT_TRUE(client.Connect(LOOPBACK, listener.port));
    EXPECT_TRUE(PumpUntil([&] { return listener.socket.accepts > 0; }));
    EXPECT_TRUE(listener.socket.Accept(server));
  }
};

TEST(SocketTest, AcceptNotifiesOnceAndGivesTheConnectionItsPeer) {
  ConnectedPair pair;
  PumpTimes(20);
  EXPECT_EQ(pair.listener.socket.accepts, 1);
  CString peer;
  UINT peerPort = 0;
  ASSERT_TRUE(pair.server.GetPeerName(peer, peerPort));
  EXPECT_STREQ(peer, LOOPBACK);
  EXPECT_EQ(peerPort, PortOf(pair.client));

  // The next connection is told again after the first was accepted.
  RecordingSocket second;
  ASSERT_TRUE(second.Create());
  ASSERT_TRUE(second.Connect("localhost", pair.listener.port));
  EXPECT_TRUE(PumpUntil([&] { return pair.listener.socket.accepts == 2; }));
}

TEST(SocketTest, AcceptWithoutAPendingConnection) {
  Listener listener;
  RecordingSocket connection;
  EXPECT_FALSE(listener.socket.CAsyncSocket::Accept(connection));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(connection.m_hSocket, INVALID_SOCKET);

  listener.socket.SetTimeOut(50);
  EXPECT_FALSE(listener.socket.Accept(connection));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAETIMEDOUT);
}

TEST(SocketTest, EveryByteArrivesInOrderWhetherReadsSplitOrMergeTheSends) {
  struct Case {
    const char* name;
    std::vector<std::string> sends;
    bool pumpBetweenSends;
  };
  const Case cases[] = {
      {"merged",
       {"\x0B"
        "e",
        "\x0B"
        "i",
        "\x0B"
        "o"},
       false},
      {"split", {"\x0B", "g", "\x03", "abc", std::string(1, '\0')}, true},
      {"one large", {std::string(20000, 'x')}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedPair pair;
    std::string expected;
    for (const std::string& bytes : c.sends) {
      ASSERT_EQ(pair.client.Send(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
      expected += bytes;
      if (c.pumpBetweenSends) {
        ASSERT_TRUE(PumpUntil([&] { return pair.server.received == expected; }));
      }
    }
    ASSERT_TRUE(PumpUntil([&] { return pair.server.received.size() >= expected.size(); }));
    EXPECT_EQ(pair.server.received, expected);
    if (c.pumpBetweenSends) {
      EXPECT_EQ(pair.server.receives, static_cast<int>(c.sends.size()));
    }
  }
}

TEST(SocketTest, ReceiveIsNotToldAgainUntilTheHandlerReads) {
  ConnectedPair pair;
  pair.server.readOnReceive = false;
  ASSERT_EQ(pair.client.Send("abc", 3), 3);
  ASSERT_TRUE(PumpUntil([&] { return pair.server.receives == 1; }));
  PumpTimes(20);
  EXPECT_EQ(pair.server.receives, 1);

  char buffer[2];
  EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 2);
  EXPECT_TRUE(PumpUntil([&] { return pair.server.receives == 2; }));
}

TEST(SocketTest, APeerThatClosesIsToldOnceAfterItsLastBytes) {
  ConnectedPair pair;
  ASSERT_EQ(pair.client.Send("last words", 10), 10);
  pair.client.Close();
  ASSERT_TRUE(PumpUntil([&] { return pair.server.closes > 0; }));
  EXPECT_EQ(pair.server.received, "last words");
  EXPECT_EQ(pair.server.closeError, 0);
  char buffer[8];
  EXPECT_EQ(pair.server.Receive(buffer, sizeof buffer), 0);
  PumpTimes(20);
  EXPECT_EQ(pair.server.closes, 1);
}

// A plain listening descriptor on a free loopback port, for peers outside the event loop.
struct RawListener {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  UINT port = 0;
  RawListener(int backlog, int receiveBuffer) {
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(fd, backlog), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port = ntohs(address.sin_port);
  }
  ~RawListener() { close(fd); }
};

TEST(SocketTest, ALargeSendCompletesToASlowReader) {
  const RawListener listener(1, 4096);

  std::vector<BYTE> payload(3 * 1024 * 1024);
  std::iota(payload.begin(), payload.end(), BYTE{0});
  for (size_t i = 0; i < payload.size(); i += 7) payload[i] = static_cast<BYTE>(i >> 11);
  std::vector<BYTE> got;
  // Reads in small pieces with pauses, so the sender's buffers fill again and again.
  std::thread reader([&] {
    const int connection = accept(listener.fd, nullptr, nullptr);
    if (connection < 0) return;
    BYTE buffer[1500];
    int reads = 0;
    for (;;) {
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
      if (++reads % 64 == 0) std::this_thread::sleep_for(1ms);
    }
    close(connection);
  });

  {
    CSocket sender;
    ASSERT_TRUE(sender.Create());
    ASSERT_TRUE(sender.Connect(LOOPBACK, listener.port));
    EXPECT_EQ(sender.Send(payload.data(), static_cast<int>(payload.size())), static_cast<int>(payload.size()));
  }
  reader.join();
  EXPECT_TRUE(got == payload);
}

TEST(SocketTest, ASendGivesUpAfterItsTimeOutHoweverSlowlyThePeerReads) {
  const RawListener listener(1, 0);
  // Reads a little now and then: the send never stalls for a whole time-out.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    const int connection = accept(listener.fd, nullptr, nullptr);
    if (connection < 0) return;
    std::vector<BYTE> buffer(64 * 1024);
    while (!done && recv(connection, buffer.data(), buffer.size(), 0) > 0) std::this_thread::sleep_for(100ms);
    close(connection);
  });
  std::vector<BYTE> payload(16 * 1024 * 1024, 0x5A);
  {
    CSocket sender;
    ASSERT_TRUE(sender.Create());
    ASSERT_TRUE(sender.Connect(LOOPBACK, listener.port));
    sender.SetTimeOut(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sender.Send(payload.data(), static_cast<int>(payload.size())), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAETIMEDOUT);
    // At 640 KB a second the whole send would take half a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  done = true;
  reader.join();
}

TEST(SocketTest, SocketOptionsAreSetOnTheConnection) {
  ConnectedPair pair;
  const int on = 1;
  EXPECT_TRUE(pair.server.SetSockOpt(TCP_NODELAY, &on, sizeof on, IPPROTO_TCP));
  int value = 0;
  socklen_t size = sizeof value;
  ASSERT_EQ(getsockopt(pair.server.m_hSocket, IPPROTO_TCP, TCP_NODELAY, &value, &size), 0);
  EXPECT_NE(value, 0);

  RecordingSocket unopened;
  EXPECT_FALSE(unopened.SetSockOpt(TCP_NODELAY, &on, sizeof on, IPPROTO_TCP));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOTSOCK);
}

// Takes each pending connection as it is told of it, counting the failures.
class AcceptingSocket : public CSocket {
 public:
  int accepts = 0, failures = 0;
  std::vector<std::unique_ptr<CSocket>> taken;

 protected:
  void OnAccept(int) override {
    ++accepts;
    auto connection = std::make_unique<CSocket>();
    if (CAsyncSocket::Accept(*connection)) {
      taken.push_back(std::move(connection));
    } else {
      ++failures;
    }
  }
};

TEST(SocketTest, AListenerOutOfDescriptorsPausesRatherThanSpins) {
  AcceptingSocket listener;
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, LOOPBACK));
  ASSERT_TRUE(listener.Listen());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(PortOf(listener)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> clients;
  const auto connectClient = [&] {
    clients.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return connect(clients.back(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  };
  // One connection taken while descriptors last: the sanitizers' checks of these calls,
  // which need a descriptor of their own the first time, are done then.
  ASSERT_TRUE(connectClient());
  ASSERT_TRUE(PumpUntil([&] { return listener.taken.size() == 1; }));
  ASSERT_TRUE(connectClient());
  ASSERT_TRUE(connectClient());

  // The process runs out of descriptors: a limit just above those open, then filled.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int next = dup(0);
  ASSERT_GE(next, 0);
  close(next);
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(next) + 4;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);

  PumpUntil([] { return false; }, 600ms);
  const int accepts = listener.accepts;
  const int failures = listener.failures;
  for (const int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_GE(failures, 1);
  // A pause of a fifth of a second after each failure; a spinning notifier fires
  // thousands of times.
  EXPECT_LE(accepts, 11);
  EXPECT_EQ(listener.taken.size(), 1u);

  // With descriptors again, the waiting connections are taken.
  EXPECT_TRUE(PumpUntil([&] { return listener.taken.size() == clients.size(); }));
  for (const int fd : clients) close(fd);
}

TEST(SocketTest, SendingIntoAClosedConnectionFailsWithoutASignal) {
  // The default action of SIGPIPE ends the process; the test survives only without one.
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  ConnectedPair pair;
  pair.client.Close();
  ASSERT_TRUE(PumpUntil([&] { return pair.server.closes > 0; }));
  const std::vector<char> packet(1460, 'p');
  int result = 0;
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) result = pair.server.Send(packet.data(), 1460);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAECONNRESET);
  std::signal(SIGPIPE, previous);
}

TEST(SocketTest, UnconnectedSocketsRefuseToSendAndReceive) {
  CSocket socket;
  char byte = 0;
  EXPECT_EQ(socket.Send(&byte, 1), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOTCONN);
  ASSERT_TRUE(socket.Create());
  EXPECT_EQ(socket.Receive(&byte, 1), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOTCONN);
  EXPECT_FALSE(socket.Create());
  socket.Close();
  socket.Close();
  EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
}

// A port on which nothing listens: one that was just free.
UINT UnusedPort() {
  CAsyncSocket probe;
  EXPECT_TRUE(probe.Create(0, SOCK_STREAM, FD_ALL_EVENTS, LOOPBACK));
  return PortOf(probe);
}

TEST(SocketTest, ARefusedConnectLeavesASocketThatConnectsAgain) {
  CSocket client;
  ASSERT_TRUE(client.Create());
  EXPECT_FALSE(client.Connect(LOOPBACK, UnusedPort()));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAECONNREFUSED);
  EXPECT_NE(client.m_hSocket, INVALID_SOCKET);

  Listener listener;
  EXPECT_TRUE(client.Connect(LOOPBACK, listener.port));
  EXPECT_TRUE(PumpUntil([&] { return listener.socket.accepts == 1; }));
}

TEST(SocketTest, ABlockingConnectGivesUpAfterItsTimeOut) {
  // A listener whose queue is full ignores further connection requests.
  auto full = std::make_unique<RawListener>(0, 0);
  CSocket queued;
  ASSERT_TRUE(queued.Create());
  ASSERT_TRUE(queued.Connect(LOOPBACK, full->port));

  CSocket client;
  ASSERT_TRUE(client.Create());
  client.SetTimeOut(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Connect(LOOPBACK, full->port));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAETIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  full.reset();

  Listener listener;
  EXPECT_TRUE(client.Connect(LOOPBACK, listener.port));
}

TEST(SocketTest, AnUnknownHostOrPortIsRefusedAtOnce) {
  CSocket client;
  ASSERT_TRUE(client.Create());
  EXPECT_FALSE(client.Connect("no-such-host.invalid", 6001));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEINVAL);
  EXPECT_FALSE(client.Connect(LOOPBACK, 0));
  EXPECT_FALSE(client.Connect(LOOPBACK, 70000));
  EXPECT_FALSE(client.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "not an address"));
}

TEST(SocketTest, AnEventDrivenConnectTellsItsResult) {
  Listener listener;
  RecordingSocket client;
  ASSERT_TRUE(client.Create());
  if (!client.CAsyncSocket::Connect(LOOPBACK, listener.port)) {
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  }
  ASSERT_TRUE(PumpUntil([&] { return client.connects == 1 && client.sends == 1; }));
  EXPECT_EQ(client.connectError, 0);

  RecordingSocket refused;
  ASSERT_TRUE(refused.Create());
  if (!refused.CAsyncSocket::Connect(LOOPBACK, UnusedPort()) && CAsyncSocket::GetLastError() != WSAEWOULDBLOCK) {
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAECONNREFUSED);
  } else {
    ASSERT_TRUE(PumpUntil([&] { return refused.connects == 1; }));
    EXPECT_EQ(refused.connectError, WSAECONNREFUSED);
  }
  EXPECT_NE(refused.m_hSocket, INVALID_SOCKET);
}

// Handlers that end their own socket: the one closes it, the other deletes it.
class ClosingSocket : public CSocket {
 public:
  int receives = 0;

 protected:
  void OnReceive(int) override {
    ++receives;
    Close();
  }
};

class SelfDeletingSocket : public CSocket {
 public:
  explicit SelfDeletingSocket(std::unique_ptr<SelfDeletingSocket>& owner, int& receives)
      : m_Owner(owner), m_Receives(receives) {}

 protected:
  void OnReceive(int) override {
    ++m_Receives;
    m_Owner.reset();
  }

 private:
  std::unique_ptr<SelfDeletingSocket>& m_Owner;
  int& m_Receives;
};

TEST(SocketTest, AHandlerMayCloseItsOwnSocket) {
  Listener listener;
  RecordingSocket client;
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(client.Connect(LOOPBACK, listener.port));
  ASSERT_TRUE(PumpUntil([&] { return listener.socket.accepts == 1; }));
  ClosingSocket server;
  ASSERT_TRUE(listener.socket.Accept(server));
  ASSERT_EQ(client.Send("x", 1), 1);
  ASSERT_TRUE(PumpUntil([&] { return server.receives == 1; }));
  EXPECT_EQ(server.m_hSocket, INVALID_SOCKET);
  // The client learns that its peer is gone, and the closed socket hears no more.
  EXPECT_TRUE(PumpUntil([&] { return client.closes == 1; }));
  PumpTimes(20);
  EXPECT_EQ(server.receives, 1);
}

TEST(SocketTest, AHandlerMayDeleteItsOwnSocket) {
  Listener listener;
  RecordingSocket client;
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(client.Connect(LOOPBACK, listener.port));
  ASSERT_TRUE(PumpUntil([&] { return listener.socket.accepts == 1; }));
  int receives = 0;
  std::unique_ptr<SelfDeletingSocket> server;
  server = std::make_unique<SelfDeletingSocket>(server, receives);
  ASSERT_TRUE(listener.socket.Accept(*server));
  ASSERT_EQ(client.Send("x", 1), 1);
  ASSERT_TRUE(PumpUntil([&] { return !server; }));
  PumpTimes(20);
  EXPECT_EQ(receives, 1);
}

}  // namespace
