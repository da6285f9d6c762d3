// Reads a peer's byte stream: the input is a run of reads, each a length byte and that
// many bytes. Every message must parse within its bytes, and every frame that completes
// must survive being cut into packets and put together again.
#include "remote/frame_assembler.h"
#include "remote/remote_message_reader.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckLogin(const BYTE* message, int length) {
  REMOTE_LOGIN login;
  if (!ParseLoginMessage(message, length, login)) return;
  BYTE rebuilt[REMOTE_LOGIN_MAX_SIZE];
  const int rebuiltLength = BuildLoginMessage(login, rebuilt);
  Check(rebuiltLength > 0 && rebuiltLength <= length &&
        std::memcmp(rebuilt, message, static_cast<size_t>(rebuiltLength)) == 0);
}

void CheckFrame(const BYTE* frame, int length) {
  Check(length >= 1 && length <= REMOTE_BUFFER_SIZE);
  const auto again = std::make_unique<CFrameAssembler>();
  const int count = GetFramePacketCount(length);
  FramePacketResult result = FramePacketResult::Dropped;
  for (int index = 1; index <= count; ++index) {
    BYTE packet[REMOTE_PACKET_SIZE];
    result = again->AddPacket(packet, BuildFramePacket(frame, length, index, packet));
    Check(result == (index < count ? FramePacketResult::Collecting : FramePacketResult::Complete));
  }
  Check(again->GetFrameLength() == length && std::memcmp(again->GetFrame(), frame, static_cast<size_t>(length)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CRemoteMessageReader reader;
  const auto assembler = std::make_unique<CFrameAssembler>();
  size_t offset = 0;
  while (offset < size) {
    const size_t length = std::min<size_t>(data[offset], size - offset - 1);
    ++offset;
    reader.Append(data + offset, static_cast<int>(length));
    offset += length;
    const BYTE* message = nullptr;
    int messageLength = 0;
    while (reader.NextMessage(message, messageLength)) {
      Check(messageLength >= 1);
      if (message[0] == REMOTE_CONTROL) {
        CheckLogin(message, messageLength);
      } else if (message[0] == REMOTE_FRAME &&
                 assembler->AddPacket(message, messageLength) == FramePacketResult::Complete) {
        CheckFrame(assembler->GetFrame(), assembler->GetFrameLength());
      }
    }
  }
  return 0;
}
