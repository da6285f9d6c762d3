// The hand-off of coded frames between the frame callback and the sender: which moves
// each state allows, and the frame buffer's one owner at a time across two threads.
#include <frame_hand_off.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(FrameHandOffTest, AFrameIsTakenOnlyWhenAllowedAndAcknowledgedOnlyOnceSent) {
  CFrameHandOff handOff;
  EXPECT_FALSE(handOff.BeginCoding());  // closed: no viewer has started
  handOff.Acknowledge();
  EXPECT_FALSE(handOff.BeginCoding());  // an acknowledgement does not open it

  handOff.Open();
  ASSERT_TRUE(handOff.BeginCoding());
  EXPECT_FALSE(handOff.BeginCoding());  // one frame at a time
  handOff.Acknowledge();                // a resent acknowledgement while coding
  EXPECT_FALSE(handOff.TakeCoded());
  handOff.EndCoding(true);
  handOff.Acknowledge();  // ... and while the frame waits to be sent
  EXPECT_FALSE(handOff.BeginCoding());
  ASSERT_TRUE(handOff.TakeCoded());
  EXPECT_FALSE(handOff.TakeCoded());
  EXPECT_FALSE(handOff.BeginCoding());  // sent, not yet acknowledged
  handOff.Acknowledge();
  EXPECT_TRUE(handOff.BeginCoding());

  handOff.EndCoding(false);  // a frame that was not coded lets the next one in
  EXPECT_FALSE(handOff.TakeCoded());
  EXPECT_TRUE(handOff.BeginCoding());
  handOff.Close();  // stopped while coding: the frame is dropped
  handOff.EndCoding(true);
  EXPECT_FALSE(handOff.TakeCoded());
  EXPECT_FALSE(handOff.BeginCoding());

  handOff.Open();
  ASSERT_TRUE(handOff.BeginCoding());
  handOff.EndCoding(true);
  ASSERT_TRUE(handOff.TakeCoded());
  handOff.Resume();  // not sent: the next frame may be taken
  EXPECT_TRUE(handOff.BeginCoding());
}

// The callback writes the buffer on its thread, the sender reads it on another and
// acknowledges at once: every frame read is whole, and the thread checker sees the
// buffer passed, never shared.
TEST(FrameHandOffTest, TheBufferHasOneOwnerAtATime) {
  CFrameHandOff handOff;
  int buffer[64] = {};
  constexpr int kFrames = 2000;
  std::atomic<bool> done{false};
  handOff.Open();
  std::thread callback([&] {
    for (int frame = 1; !done; ++frame) {
      if (!handOff.BeginCoding()) {
        std::this_thread::yield();
        continue;
      }
      for (int& word : buffer) word = frame;
      handOff.EndCoding(true);
    }
  });
  int sent = 0;
  int torn = 0;
  while (sent < kFrames) {
    if (!handOff.TakeCoded()) {
      std::this_thread::yield();
      continue;
    }
    for (const int word : buffer) torn += word != buffer[0];
    ++sent;
    handOff.Acknowledge();
  }
  done = true;
  callback.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
