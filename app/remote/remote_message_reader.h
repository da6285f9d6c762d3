// Cuts the bytes that a connection delivers into whole messages.
//
// Control messages, logins and every frame packet but the last of a frame have a length
// that their first bytes tell, so they are put together across reads and taken apart
// when one read holds several. The last packet of a frame carries no length: its data
// runs to the end of the read that brought it (the header alone waits for the next
// read), at most REMOTE_CHUNK_SIZE bytes and never past the frame buffer. A conforming
// sender writes it with one send call and sends nothing more until the viewer
// acknowledges the frame, so the end of the read is the end of the packet.
//
// A message whose first byte is neither kind, or a frame packet whose count or index is
// out of range, spoils the rest of the read: those bytes are dropped, and the next read
// starts afresh.
#pragma once

#include "remote/remote_protocol.h"

#include <vector>

class CRemoteMessageReader {
 public:
  // Adds the bytes of one read.
  void Append(const BYTE* pData, int nLength);

  // Hands out the next whole message; FALSE when the bytes so far hold none. The
  // message's bytes stay valid until the next call of either method.
  BOOL NextMessage(const BYTE*& pMessage, int& nLength);

 private:
  // The length of the message at the start of the pending bytes; 0 while more bytes are
  // needed, -1 when the bytes cannot start a message.
  int PendingMessageLength() const;

  std::vector<BYTE> m_Bytes;
  size_t m_nStart = 0;  // the first byte not yet handed out
};
