/*
 * Tests that CRemoteMessageReader cuts a byte stream into whole messages however the stream is
 * split into reads. Controls are a kind byte and a letter, logins come from BuildLoginMessage, and
 * frame packets come from BuildFramePacket. ReadAll appends each read and drains NextMessage, and
 * the result must equal the messages sent. A last frame packet shorter than a chunk is taken to
 * the end of its read, so the tests keep its data inside one read. Frames read back are also fed
 * to CFrameAssembler to check that they reassemble.
 */
#include "remote/frame_assembler.h"
#include "remote/remote_message_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using Messages = std::vector<Bytes>;

Bytes Control(BYTE letter) { return {REMOTE_CONTROL, letter}; }

Bytes Login(const std::string& user, const std::string& password, int sizeCode) {
  REMOTE_LOGIN login;
  login.strUser = CString(user);
  login.strPassword = CString(password);
  login.nSizeCode = sizeCode;
  // The message is built into a buffer of REMOTE_LOGIN_MAX_SIZE, then cut to the length
  // BuildLoginMessage returns.
  Bytes message(REMOTE_LOGIN_MAX_SIZE);
  message.resize(static_cast<size_t>(BuildLoginMessage(login, message.data())));
  return message;
}

Bytes PatternFrame(int length, int seed) {
  Bytes frame(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) frame[static_cast<size_t>(i)] = static_cast<BYTE>(i * 13 + seed);
  return frame;
}

Messages FramePackets(const Bytes& frame) {
  const int length = static_cast<int>(frame.size());
  Messages packets;
  // Packets are numbered from 1, and each is cut to the length BuildFramePacket returns.
  for (int index = 1; index <= GetFramePacketCount(length); ++index) {
    Bytes packet(REMOTE_PACKET_SIZE);
    packet.resize(static_cast<size_t>(BuildFramePacket(frame.data(), length, index, packet.data())));
    packets.push_back(packet);
  }
  return packets;
}

Bytes Join(const Messages& messages) {
  Bytes out;
  for (const Bytes& m : messages) out.insert(out.end(), m.begin(), m.end());
  return out;
}

// Feeds the reads one by one, taking every message after each read.
Messages ReadAll(const Messages& reads) {
  // One reader serves every read, so a message cut across reads is held until the rest of it
  // arrives.
  CRemoteMessageReader reader;
  Messages messages;
  for (const Bytes& read : reads) {
    reader.Append(read.data(), static_cast<int>(read.size()));
    const BYTE* message = nullptr;
    int length = 0;
    while (reader.NextMessage(message, length)) messages.emplace_back(message, message + length);
  }
  return messages;
}

// The stream cut into reads at the given offsets.
Messages Cut(const Bytes& stream, const std::vector<size_t>& cuts) {
  Messages reads;
  size_t start = 0;
  for (const size_t cut : cuts) {
    reads.emplace_back(stream.begin() + static_cast<long>(start), stream.begin() + static_cast<long>(cut));
    start = cut;
  }
  reads.emplace_back(stream.begin() + static_cast<long>(start), stream.end());
  return reads;
}

TEST(RemoteMessageReaderTest, ViewerMessagesSurviveEverySplitAndMerge) {
  // Empty and 255-character fields, the size code 7 and the letter 'x' must all still come out as
  // whole messages.
  const Messages sent = {Login("admin", "Secret", STREAM_QCIF),
                         Control(REMOTE_CMD_START),
                         Control(REMOTE_CMD_ACK),
                         Login("", "", 7),
                         Login(std::string(255, 'u'), std::string(255, 'p'), STREAM_CIF),
                         Control('x'),
                         Control(REMOTE_CMD_STOP)};
  const Bytes stream = Join(sent);
  EXPECT_EQ(ReadAll({stream}), sent) << "all in one read";
  // The stream is read with every single cut, then with every pair of cuts within the first 40
  // bytes, then one byte per read.
  for (size_t cut = 1; cut < stream.size(); ++cut) ASSERT_EQ(ReadAll(Cut(stream, {cut})), sent) << "cut at " << cut;
  for (size_t a = 1; a < 40; ++a)
    for (size_t b = a + 1; b < 40; ++b) ASSERT_EQ(ReadAll(Cut(stream, {a, b})), sent) << "cuts at " << a << ", " << b;
  Messages bytes;
  for (const BYTE b : stream) bytes.push_back({b});
  EXPECT_EQ(ReadAll(bytes), sent) << "one byte a read";
}

// The server's messages: greeting, start and the packets of two frames. The last packet
// of a frame ends a read, as it does on the wire, where the server waits for the
// acknowledgement; every other boundary may fall anywhere.
TEST(RemoteMessageReaderTest, FramesSurviveEverySplitAndMergeBeforeTheirLastPacket) {
  const Bytes first = PatternFrame(2915, 1);   // packets of 1460, 1460 and 4 bytes
  const Bytes second = PatternFrame(1458, 2);  // packets of 1460 and 4 bytes
  Messages sent = {Control(REMOTE_CMD_HELLO), Control(REMOTE_CMD_START)};
  const Messages firstPackets = FramePackets(first);
  sent.insert(sent.end(), firstPackets.begin(), firstPackets.end());
  const size_t firstEnd = Join(sent).size();
  const size_t firstLastPacket = firstEnd - firstPackets.back().size();
  const Messages secondPackets = FramePackets(second);
  sent.insert(sent.end(), secondPackets.begin(), secondPackets.end());
  const Bytes stream = Join(sent);
  const size_t secondLastPacket = stream.size() - secondPackets.back().size();

  // Skips cuts that would fall inside a last packet's data after its 3-byte header. A cut right
  // after that header is allowed, because the header alone waits for its data.
  const auto insideLastData = [&](size_t cut) {
    return (cut > firstLastPacket + 3 && cut < firstEnd) || cut > secondLastPacket + 3;
  };
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    if (insideLastData(cut) || cut == firstEnd) continue;
    // firstEnd is always a cut, as on the wire, and the two offsets are ordered because Cut needs
    // them rising.
    const std::vector<size_t> cuts =
        cut < firstEnd ? std::vector<size_t>{cut, firstEnd} : std::vector<size_t>{firstEnd, cut};
    const Messages received = ReadAll(Cut(stream, cuts));
    ASSERT_EQ(received, sent) << "cut at " << cut;
  }

  CFrameAssembler assembler;
  Messages frames;
  // The two controls take bytes 0 to 3, and the first frame's packets take 4 to 1463, 1464 to 2923
  // and 2924 to 2927. Cut 7 falls just after a header, 1000 inside data, 2925 after the last
  // packet's kind byte, and firstEnd + 1 after the second frame's first kind byte.
  for (const Bytes& message : ReadAll(Cut(stream, {7, 1000, 2925, firstEnd, firstEnd + 1}))) {
    if (message[0] != REMOTE_FRAME) continue;
    if (assembler.AddPacket(message.data(), static_cast<int>(message.size())) == FramePacketResult::Complete)
      frames.emplace_back(assembler.GetFrame(), assembler.GetFrame() + assembler.GetFrameLength());
  }
  EXPECT_EQ(frames, (Messages{first, second}));
}

TEST(RemoteMessageReaderTest, LargestFramesReassemble) {
  // Lengths 1457 and 2914 end on a full chunk, 1458 leaves a 1-byte last packet, and 40960 fills
  // all 29 packets.
  for (const int length : {1, 1000, 1457, 1458, 2914, 40960}) {
    const Bytes frame = PatternFrame(length, length);
    const Messages packets = FramePackets(frame);
    // Every packet but the last merged into one read, the last alone.
    const Bytes inner = Join(Messages(packets.begin(), packets.end() - 1));
    CFrameAssembler assembler;
    FramePacketResult last = FramePacketResult::Dropped;
    for (const Bytes& message : ReadAll({inner, packets.back()}))
      last = assembler.AddPacket(message.data(), static_cast<int>(message.size()));
    ASSERT_EQ(last, FramePacketResult::Complete) << length;
    EXPECT_EQ(Bytes(assembler.GetFrame(), assembler.GetFrame() + assembler.GetFrameLength()), frame) << length;
  }
}

TEST(RemoteMessageReaderTest, EdgesOfTheLastPacketAndOfBadInput) {
  const Bytes full = PatternFrame(2914, 3);  // last packet carries a full chunk
  const Messages fullPackets = FramePackets(full);
  const Bytes largest = PatternFrame(REMOTE_BUFFER_SIZE, 4);
  const Messages largestPackets = FramePackets(largest);
  Bytes lastHeader(fullPackets[1].begin(), fullPackets[1].begin() + 3);
  Bytes lastData(fullPackets[1].begin() + 3, fullPackets[1].end());
  // A one-packet frame with two data bytes, so it is short. The stop placed behind it in the same
  // read becomes part of that packet.
  Bytes shortLast = {REMOTE_FRAME, 1, 1, 0xA1, 0xA2};

  // After a bad kind or header, the reader discards the rest of that read, including good messages
  // behind it, and starts over with the next read.
  const struct {
    const char* name;
    Messages reads;
    Messages expected;
  } cases[] = {
      {"a full last packet ends at its chunk, the stop behind it stays a message",
       {fullPackets[0], Join({fullPackets[1], Control(REMOTE_CMD_STOP)})},
       {fullPackets[0], fullPackets[1], Control(REMOTE_CMD_STOP)}},
      {"the 29th packet ends at the frame buffer's end",
       {Join(Messages(largestPackets.begin(), largestPackets.end() - 1)),
        Join({largestPackets.back(), Control(REMOTE_CMD_STOP)})},
       [&] {
         Messages m = largestPackets;
         m.push_back(Control(REMOTE_CMD_STOP));
         return m;
       }()},
      {"a last packet's header alone waits for its data", {lastHeader, lastData}, {fullPackets[1]}},
      {"a short last packet runs to the end of its read",
       {Join({shortLast, Control(REMOTE_CMD_STOP)})},
       {Join({shortLast, Control(REMOTE_CMD_STOP)})}},
      {"a split control message waits for its letter", {{REMOTE_CONTROL}, {REMOTE_CMD_ACK}}, {Control(REMOTE_CMD_ACK)}},
      {"an unknown kind spoils the rest of its read only",
       {Join({Control(REMOTE_CMD_START), {0x00}, Control(REMOTE_CMD_ACK)}), Control(REMOTE_CMD_STOP)},
       {Control(REMOTE_CMD_START), Control(REMOTE_CMD_STOP)}},
      {"count 0",
       {Join({{REMOTE_FRAME, 0, 1, 9}, Control(REMOTE_CMD_ACK)}), Control(REMOTE_CMD_STOP)},
       {Control(REMOTE_CMD_STOP)}},
      {"count past 29", {Join({{REMOTE_FRAME, 30, 1, 9}, Control(REMOTE_CMD_ACK)})}, {}},
      {"index 0", {Join({{REMOTE_FRAME, 2, 0, 9}, Control(REMOTE_CMD_ACK)})}, {}},
      {"index past count", {Join({{REMOTE_FRAME, 2, 3, 9}, Control(REMOTE_CMD_ACK)})}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.reads), c.expected) << c.name;
}

}  // namespace
