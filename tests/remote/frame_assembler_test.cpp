/*
 * Tests that CFrameAssembler rebuilds a frame from packets that each carry REMOTE_FRAME, a packet
 * count and a 1-based index in their first three bytes, followed by data. Add feeds one packet and
 * returns Collecting, Complete or Dropped. A completed frame is read back through GetFrame and
 * GetFrameLength. Each test gets a fresh assembler from the fixture.
 */
#include "remote/frame_assembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Nothing here checks count, index or size, so the malformed packets the tests need can be built
// the same way.
Bytes Packet(int count, int index, int data, BYTE fill = 0x5A) {
  Bytes packet(static_cast<size_t>(3 + data), fill);
  packet[0] = REMOTE_FRAME;
  packet[1] = static_cast<BYTE>(count);
  packet[2] = static_cast<BYTE>(index);
  return packet;
}

class FrameAssemblerTest : public ::testing::Test {
 protected:
  // Each packet reaches the assembler as a heap copy of exactly its bytes.
  FramePacketResult Add(const Bytes& packet) {
    // With a copy of exactly the packet's size, any read past its end falls outside the
    // allocation.
    const auto copy = std::make_unique<BYTE[]>(packet.size());
    std::copy(packet.begin(), packet.end(), copy.get());
    return m_pAssembler->AddPacket(copy.get(), static_cast<int>(packet.size()));
  }

  std::unique_ptr<CFrameAssembler> m_pAssembler = std::make_unique<CFrameAssembler>();
};

TEST_F(FrameAssemblerTest, PacketsInOrderMakeTheFrame) {
  EXPECT_EQ(Add(Packet(2, 1, REMOTE_CHUNK_SIZE, 0x11)), FramePacketResult::Collecting);
  ASSERT_EQ(Add(Packet(2, 2, 10, 0x22)), FramePacketResult::Complete);
  // The frame is the first packet's full chunk plus the last packet's 10 bytes: 1457 + 10 = 1467,
  // with offsets 0 to 1456 from the first packet.
  ASSERT_EQ(m_pAssembler->GetFrameLength(), 1467);
  const BYTE* frame = m_pAssembler->GetFrame();
  EXPECT_EQ(frame[0], 0x11);
  EXPECT_EQ(frame[1456], 0x11);
  EXPECT_EQ(frame[1457], 0x22);
  EXPECT_EQ(frame[1466], 0x22);

  // A one-packet frame right after a complete one starts again at offset 0.
  ASSERT_EQ(Add(Packet(1, 1, 300, 0x33)), FramePacketResult::Complete);
  EXPECT_EQ(m_pAssembler->GetFrameLength(), 300);
  EXPECT_EQ(m_pAssembler->GetFrame()[299], 0x33);
}

TEST_F(FrameAssemblerTest, FullBufferFrameFits) {
  for (int index = 1; index < 29; ++index)
    ASSERT_EQ(Add(Packet(29, index, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting) << index;
  // 28 full chunks give 28 x 1457 = 40796 bytes, and 164 more bring the frame to exactly
  // REMOTE_BUFFER_SIZE.
  ASSERT_EQ(Add(Packet(29, 29, 164, 0x77)), FramePacketResult::Complete);
  EXPECT_EQ(m_pAssembler->GetFrameLength(), REMOTE_BUFFER_SIZE);
  EXPECT_EQ(m_pAssembler->GetFrame()[REMOTE_BUFFER_SIZE - 1], 0x77);
}

TEST_F(FrameAssemblerTest, OutOfOrderPacketDropsTheFrameUntilANewStart) {
  EXPECT_EQ(Add(Packet(3, 1, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
  EXPECT_EQ(Add(Packet(3, 2, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
  // A repeated index is out of order and drops the frame, and later packets are dropped until an
  // index 1 comes.
  EXPECT_EQ(Add(Packet(3, 2, REMOTE_CHUNK_SIZE)), FramePacketResult::Dropped);
  EXPECT_EQ(Add(Packet(3, 3, 5)), FramePacketResult::Dropped);

  EXPECT_EQ(Add(Packet(3, 1, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
  EXPECT_EQ(Add(Packet(3, 3, 5)), FramePacketResult::Dropped) << "index 3 after index 1";
  EXPECT_EQ(Add(Packet(3, 2, REMOTE_CHUNK_SIZE)), FramePacketResult::Dropped) << "the frame was dropped";

  // A new index 1 starts afresh, also in the middle of a frame.
  EXPECT_EQ(Add(Packet(3, 1, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
  // Index 1 restarts with its own count, here 2, so the three-packet frame in progress is given
  // up.
  EXPECT_EQ(Add(Packet(2, 1, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
  EXPECT_EQ(Add(Packet(2, 2, 7)), FramePacketResult::Complete);
  EXPECT_EQ(m_pAssembler->GetFrameLength(), REMOTE_CHUNK_SIZE + 7);
}

TEST_F(FrameAssemblerTest, MalformedPacketsAreRefusedAndDropTheFrame) {
  const struct {
    const char* name;
    Bytes packet;
  } cases[] = {
      {"empty", {}},
      {"header only", Packet(1, 1, 0)},
      {"two bytes", {REMOTE_FRAME, 1}},
      {"control message", {REMOTE_CONTROL, 'o', 1, 2}},
      {"count 0", Packet(0, 1, 10)},
      {"index 0", Packet(2, 0, REMOTE_CHUNK_SIZE)},
      {"index past count", Packet(2, 3, 10)},
      {"count past 29", Packet(30, 1, REMOTE_CHUNK_SIZE)},
      {"short inner packet", Packet(3, 1, REMOTE_CHUNK_SIZE - 1)},
      {"long inner packet", Packet(3, 1, REMOTE_CHUNK_SIZE + 1)},
      {"long last packet", Packet(1, 1, REMOTE_CHUNK_SIZE + 1)},
  };
  for (const auto& c : cases) {
    // A good first packet goes before each case, and the packet after it must also be dropped,
    // which shows the malformed packet discarded the frame and was not just skipped.
    ASSERT_EQ(Add(Packet(3, 1, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
    EXPECT_EQ(Add(c.packet), FramePacketResult::Dropped) << c.name;
    EXPECT_EQ(Add(Packet(3, 2, REMOTE_CHUNK_SIZE)), FramePacketResult::Dropped) << c.name << ": frame kept";
  }
}

TEST_F(FrameAssemblerTest, PacketEndingBeyondTheBufferIsRefused) {
  for (int index = 1; index < 29; ++index)
    ASSERT_EQ(Add(Packet(29, index, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
  // One byte more than the 164 that fill the buffer would end past it.
  EXPECT_EQ(Add(Packet(29, 29, 165)), FramePacketResult::Dropped);
}

TEST_F(FrameAssemblerTest, CountMustStayTheSameWithinAFrame) {
  ASSERT_EQ(Add(Packet(3, 1, REMOTE_CHUNK_SIZE)), FramePacketResult::Collecting);
  // The index follows in order, but the count changes, so the frame is dropped and index 3 finds
  // nothing to continue.
  EXPECT_EQ(Add(Packet(2, 2, 10)), FramePacketResult::Dropped);
  EXPECT_EQ(Add(Packet(3, 3, 10)), FramePacketResult::Dropped);
}

}  // namespace
