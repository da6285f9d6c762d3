// Puts a frame together from its packets, as the viewer receives them.
//
// A packet with index 1 starts a new frame; every further packet must carry the next
// index and the same count. A packet out of order, of the wrong size or that would end
// beyond the frame buffer drops the frame being collected; nothing is acknowledged for it,
// and the viewer's acknowledgement timer restarts the flow.
#pragma once

#include "remote/remote_protocol.h"

enum class FramePacketResult {
  Collecting,  // the packet was taken; the frame is not complete yet
  Complete,    // the packet completed the frame: GetFrame and GetFrameLength hold it
  Dropped,     // the packet was refused and the frame being collected is dropped
};

class CFrameAssembler {
 public:
  // Takes one frame packet: its 3-byte header and its data, nLength bytes in all.
  FramePacketResult AddPacket(const BYTE* pPacket, int nLength);

  // The last frame completed; valid until the next call of AddPacket.
  const BYTE* GetFrame() const { return m_FrameBuf; }
  int GetFrameLength() const { return m_nFrameLength; }

 private:
  FramePacketResult Drop();

  BYTE m_FrameBuf[REMOTE_BUFFER_SIZE];  // packet k at offset (k - 1) x REMOTE_CHUNK_SIZE
  int m_nFragments = 0;                 // packets of the current frame received in order; 0 when none
  int m_nCount = 0;                     // packets of the current frame
  int m_nFrameLength = 0;
};
