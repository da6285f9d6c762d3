/*
 * Pins the remote protocol's wire format byte for byte: the constants both ends share, two-byte
 * control messages, login messages built and parsed, and frames cut into numbered packets. One
 * table of login cases feeds the build, parse and truncation tests, so a single list fixes the
 * layout in both directions. Parsing runs on exact heap copies, so a read past the received bytes
 * shows up under the address sanitizer. Every builder writes into a buffer with a trailing 0xEE
 * guard byte, which catches writes past its message.
 */
#include "remote/remote_protocol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Joins byte runs in order; expected wire images are written as header, text and length pieces.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A frame whose every byte tells its offset apart from its neighbours'.
Bytes PatternFrame(int length) {
  Bytes frame(static_cast<size_t>(length));
  // i * 7 makes each byte differ from its neighbour's by 7 modulo 256, so offsets 0, 1, 2 give 0,
  // 7, 14. Adding i / 251 shifts the pattern once every 251 bytes.
  for (int i = 0; i < length; ++i) frame[static_cast<size_t>(i)] = static_cast<BYTE>(i * 7 + i / 251);
  return frame;
}

TEST(RemoteProtocolTest, ConstantsMatchTheWire) {
  EXPECT_EQ(REMOTE_PORT, 6001u);
  EXPECT_EQ(REMOTE_PACKET_SIZE, 1460);
  EXPECT_EQ(REMOTE_MAX_PACKETS, 29);
  // 515 is 255 user bytes plus 255 password bytes, plus 5 bytes for kind, letter, two lengths and
  // size code.
  EXPECT_EQ(REMOTE_LOGIN_MAX_SIZE, 515);
  // With REMOTE_CHUNK_SIZE data bytes a packet, 28 full packets leave 164 bytes for the 29th. The
  // packet test's case of 40960 bytes giving 29 packets and 164 last bytes is this same figure.
  EXPECT_EQ(REMOTE_BUFFER_SIZE - (REMOTE_MAX_PACKETS - 1) * REMOTE_CHUNK_SIZE, 164);
}

TEST(RemoteProtocolTest, ControlMessagesAreKindAndLetter) {
  const struct {
    BYTE command;
    Bytes wire;
  } cases[] = {
      {REMOTE_CMD_HELLO, {0x0B, 101}},  {REMOTE_CMD_LOGIN, {0x0B, 103}}, {REMOTE_CMD_START, {0x0B, 105}},
      {REMOTE_CMD_REJECT, {0x0B, 107}}, {REMOTE_CMD_STOP, {0x0B, 109}},  {REMOTE_CMD_ACK, {0x0B, 111}},
  };
  for (const auto& c : cases) {
    // Four 0xEE bytes let the check on message[2] catch a write past the two-byte message.
    BYTE message[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(BuildControlMessage(c.command, message), 2);
    EXPECT_EQ(Bytes(message, message + 2), c.wire) << c.command;
    EXPECT_EQ(message[2], 0xEE) << "wrote past the message";
  }
}

// One login with its fields and the exact bytes it must become: kind 0x0B, letter 'g', user length
// and bytes, password length and bytes, then the size code as one byte.
struct LoginCase {
  const char* name;
  std::string user;
  std::string password;
  int sizeCode;
  Bytes wire;
};

std::vector<LoginCase> LoginCases() {
  // 255-byte fields are the largest a one-byte length can state. The raw-bytes case puts NUL, 0xFF
  // and the kind bytes 0x0B and 0x0D inside the fields, which must pass as plain data because the
  // lengths alone bound them.
  const std::string longest(255, 'u');
  const std::string longPassword(255, '\xF0');
  return {
      {"both fields", "admin", "Secret", STREAM_CIF, Concat({{0x0B, 'g', 5}, Text("admin"), {6}, Text("Secret"), {0}})},
      {"empty password", "viewer", "", STREAM_QCIF, Concat({{0x0B, 'g', 6}, Text("viewer"), {0, 1}})},
      {"empty user", "", "pw", STREAM_QCIF, Concat({{0x0B, 'g', 0, 2}, Text("pw"), {1}})},
      {"both empty", "", "", STREAM_CIF, {0x0B, 'g', 0, 0, 0}},
      {"raw bytes",
       std::string("a\0\xFF", 3),
       std::string("\x0B\x0D", 2),
       2,
       {0x0B, 'g', 3, 'a', 0x00, 0xFF, 2, 0x0B, 0x0D, 2}},
      {"longest", longest, longPassword, STREAM_QCIF,
       Concat({{0x0B, 'g', 255}, Text(longest), {255}, Text(longPassword), {1}})},
  };
}

TEST(RemoteProtocolTest, LoginLayoutIsByteExact) {
  for (const LoginCase& c : LoginCases()) {
    REMOTE_LOGIN login;
    login.strUser = CString(c.user);
    login.strPassword = CString(c.password);
    login.nSizeCode = c.sizeCode;
    // One byte more than the largest login, filled with 0xEE, so message[length] stays inside the
    // vector for the overrun check.
    Bytes message(REMOTE_LOGIN_MAX_SIZE + 1, 0xEE);
    const int length = BuildLoginMessage(login, message.data());
    // Five framing bytes plus both fields: "admin" and "Secret" give 5 + 6 + 5 = 16.
    ASSERT_EQ(length, static_cast<int>(c.user.size() + c.password.size() + 5)) << c.name;
    EXPECT_EQ(Bytes(message.begin(), message.begin() + length), c.wire) << c.name;
    EXPECT_EQ(message[static_cast<size_t>(length)], 0xEE) << c.name << ": wrote past the message";
  }
}

TEST(RemoteProtocolTest, LoginThatCannotBeWrittenIsRefused) {
  const struct {
    const char* name;
    size_t user, password;
    int sizeCode;
  } cases[] = {
      {"user of 256 bytes", 256, 1, STREAM_CIF},
      {"password of 256 bytes", 1, 256, STREAM_CIF},
      {"size code beyond a byte", 1, 1, 256},
      {"negative size code", 1, 1, -1},
  };
  for (const auto& c : cases) {
    REMOTE_LOGIN login;
    login.strUser = CString(std::string(c.user, 'u'));
    login.strPassword = CString(std::string(c.password, 'p'));
    login.nSizeCode = c.sizeCode;
    Bytes message(1024, 0xEE);
    // A field longer than a one-byte length can state, or a size code of 256 or below 0, makes the
    // builder return 0 instead of a message.
    EXPECT_EQ(BuildLoginMessage(login, message.data()), 0) << c.name;
  }
}

// The parser gets a heap copy of exactly the bytes received, so that the address
// sanitizer catches any read past them.
BOOL ParseExact(const Bytes& received, REMOTE_LOGIN& login) {
  // Allocating exactly received.size() bytes puts the end of the allocation at the end of the
  // message.
  const auto copy = std::make_unique<BYTE[]>(received.size());
  std::copy(received.begin(), received.end(), copy.get());
  return ParseLoginMessage(copy.get(), static_cast<int>(received.size()), login);
}

TEST(RemoteProtocolTest, LoginReadsBackItsFields) {
  for (const LoginCase& c : LoginCases()) {
    REMOTE_LOGIN login;
    ASSERT_TRUE(ParseExact(c.wire, login)) << c.name;
    EXPECT_EQ(login.strUser.str(), c.user) << c.name;
    EXPECT_EQ(login.strPassword.str(), c.password) << c.name;
    EXPECT_EQ(login.nSizeCode, c.sizeCode) << c.name;

    // A read that merged the login with the next message acts on the login.
    REMOTE_LOGIN merged;
    // Two trailing bytes of another control message must not make the parse fail, because the
    // login's own lengths decide where it ends.
    ASSERT_TRUE(ParseExact(Concat({c.wire, {0x0B, 'o'}}), merged)) << c.name;
    EXPECT_EQ(merged.strUser.str(), c.user) << c.name;
    EXPECT_EQ(merged.nSizeCode, c.sizeCode) << c.name;
  }
}

TEST(RemoteProtocolTest, ShortLoginIsIgnoredWithoutReadingPastIt) {
  for (const LoginCase& c : LoginCases()) {
    // Every proper prefix, from empty to one byte short, is refused and leaves the login's user
    // unchanged.
    for (size_t length = 0; length < c.wire.size(); ++length) {
      REMOTE_LOGIN login;
      login.strUser = "unchanged";
      EXPECT_FALSE(ParseExact(Bytes(c.wire.begin(), c.wire.begin() + static_cast<long>(length)), login))
          << c.name << " cut to " << length;
      EXPECT_EQ(login.strUser, "unchanged");
    }
  }
}

TEST(RemoteProtocolTest, LoginOfAnotherKindIsIgnored) {
  const struct {
    const char* name;
    Bytes wire;
  } cases[] = {
      {"frame packet", {0x0D, 'g', 0, 0, 0}},
      {"other control letter", {0x0B, 'o', 0, 0, 0}},
      {"zero kind", {0x00, 'g', 0, 0, 0}},
      {"user length past the end", {0x0B, 'g', 200, 'a', 'b', 0, 0}},
      {"password length past the end", {0x0B, 'g', 1, 'a', 9, 'b', 0}},
  };
  // A wrong kind byte, a wrong letter, or a length that runs past the bytes received each make the
  // parse fail.
  for (const auto& c : cases) {
    REMOTE_LOGIN login;
    EXPECT_FALSE(ParseExact(c.wire, login)) << c.name;
  }
}

// A frame of n bytes needs n / 1457 packets rounded up, and the last one carries the remainder.
// For example, 2915 = 2 x 1457 + 1 gives 3 packets, the last with 1 byte.
TEST(RemoteProtocolTest, FramesAreCutIntoPacketsOfAtMost1457Bytes) {
  const struct {
    int length;
    int count;
    int lastData;
  } cases[] = {
      {1, 1, 1}, {1000, 1, 1000}, {1457, 1, 1457}, {1458, 2, 1}, {2914, 2, 1457}, {2915, 3, 1}, {40960, 29, 164},
  };
  for (const auto& c : cases) {
    const Bytes frame = PatternFrame(c.length);
    ASSERT_EQ(GetFramePacketCount(c.length), c.count) << c.length;
    Bytes joined;
    for (int index = 1; index <= c.count; ++index) {
      Bytes packet(REMOTE_PACKET_SIZE + 1, 0xEE);
      // Indexes count from 1. Each packet is three header bytes (kind 0x0D, packet count, index)
      // followed by its slice of the frame.
      const int length = BuildFramePacket(frame.data(), c.length, index, packet.data());
      const int data = index < c.count ? REMOTE_CHUNK_SIZE : c.lastData;
      ASSERT_EQ(length, 3 + data) << c.length << " packet " << index;
      EXPECT_EQ(packet[0], 0x0D);
      EXPECT_EQ(packet[1], c.count);
      EXPECT_EQ(packet[2], index);
      const auto first = frame.begin() + (index - 1) * REMOTE_CHUNK_SIZE;
      EXPECT_TRUE(std::equal(first, first + data, packet.begin() + 3)) << c.length << " packet " << index;
      EXPECT_EQ(packet[static_cast<size_t>(length)], 0xEE) << "wrote past the packet";
      // Joining the data parts in index order must give back the frame exactly.
      joined.insert(joined.end(), packet.begin() + 3, packet.begin() + length);
    }
    EXPECT_EQ(joined, frame) << c.length;
  }
}

TEST(RemoteProtocolTest, FramesThatCannotBeSentAreRefused) {
  const Bytes frame = PatternFrame(REMOTE_BUFFER_SIZE + 1);
  BYTE packet[REMOTE_PACKET_SIZE];
  // Empty, negative and larger-than-buffer frames have no packets and build none.
  for (const int length : {0, -1, REMOTE_BUFFER_SIZE + 1, 1 << 20}) {
    EXPECT_EQ(GetFramePacketCount(length), 0) << length;
    EXPECT_EQ(BuildFramePacket(frame.data(), length, 1, packet), 0) << length;
  }
  // A 2914-byte frame has two packets, so only indexes 1 and 2 build; 0, negatives, 3 and 256
  // return 0.
  for (const int index : {0, -1, 3, 256}) EXPECT_EQ(BuildFramePacket(frame.data(), 2914, index, packet), 0) << index;
}

}  // namespace
