// The viewer and a server played by the test in a network of the suite's own, whose
// loopback goes down while the server pauses its stream: the link is dead, though neither
// end closed it, and the viewing ends once, soon after.
#include "remote_viewer_support.h"

#include <private_network.h>

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Up to 3 s until the viewer next asks for a frame, 14 s that it waits for that to be
// acknowledged, the 2 s of its stop, and room for a loaded machine.
constexpr auto kDeadLinkNoticed = 21s;

class RemoteDeadLinkTest : public RemoteViewerTest {
 protected:
  void TearDown() override {
    // The next test finds its network as it was.
    if (InPrivateNetwork()) {
      EXPECT_TRUE(SetLoopbackUp(true)) << PrivateNetworkFailure();
    }
    RemoteViewerTest::TearDown();
  }
};

TEST_F(RemoteDeadLinkTest, ALinkThatDiesWhileTheServerPausesEndsTheViewingOnce) {
  REQUIRE_PRIVATE_NETWORK();
  ScriptedServer server;
  ScopedEnv port("QUORBEL_REMOTE_PORT", server.Port());
  Start(server, STREAM_CIF);
  for (const std::string& packet : Packets(CodedPicture(352, 288, RGB(200, 40, 60)))) server.Send(packet);
  ASSERT_EQ(server.Receive(2), Control(REMOTE_CMD_ACK));
  // The server pauses, as while it records a clip, and the viewer asks again meanwhile.
  ASSERT_EQ(server.Receive(2, 5000ms), Control(REMOTE_CMD_ACK));
  ASSERT_TRUE(SetLoopbackUp(false)) << PrivateNetworkFailure();
  const auto died = Clock::now();
  EXPECT_TRUE(PumpUntil([&] { return Count(MSG_REMOTE_STOPPED) == 1; }, 30000ms));
  const auto noticed = Clock::now() - died;
  EXPECT_LT(noticed, kDeadLinkNoticed);
  std::printf("the viewing ended %.1f s after the link died\n", std::chrono::duration<double>(noticed).count());
  PumpUntil([] { return false; }, 500ms);
  EXPECT_EQ(Count(MSG_REMOTE_STOPPED), 1);
  EXPECT_EQ(Count(MSG_CONNECT_RETRY), 0);
  ExpectDisconnected();
}

}  // namespace
