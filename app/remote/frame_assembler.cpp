/*
 * Takes frame packets in order and fills the frame buffer. Each packet's kind, count, index and
 * data size are checked, and its data is copied to offset (index - 1) x REMOTE_CHUNK_SIZE. The
 * frame is complete when the last index arrives. Every refusal goes through Drop, which forgets
 * the partial frame.
 */
#include "remote/frame_assembler.h"

#include <cstring>

FramePacketResult CFrameAssembler::AddPacket(const BYTE* pPacket, int nLength) {
  if (nLength <= REMOTE_FRAME_HEADER_SIZE || pPacket[0] != REMOTE_FRAME) return Drop();
  const int nCount = pPacket[1];
  const int nIndex = pPacket[2];
  const int nData = nLength - REMOTE_FRAME_HEADER_SIZE;
  const int nOffset = (nIndex - 1) * REMOTE_CHUNK_SIZE;
  if (nCount < 1 || nCount > REMOTE_MAX_PACKETS || nIndex < 1 || nIndex > nCount) return Drop();
  // Every packet but the last carries exactly one chunk; the last one the rest.
  if (nIndex < nCount ? nData != REMOTE_CHUNK_SIZE : nData > REMOTE_CHUNK_SIZE) return Drop();
  if (nOffset + nData > REMOTE_BUFFER_SIZE) return Drop();

  // A packet with index 1 always restarts collection, even in the middle of a frame. Any other
  // packet must follow the last one taken and repeat its count.
  if (nIndex == 1) {
    m_nFragments = 0;
    m_nCount = nCount;
  } else if (nIndex != m_nFragments + 1 || nCount != m_nCount) {
    return Drop();
  }
  std::memcpy(m_FrameBuf + nOffset, pPacket + REMOTE_FRAME_HEADER_SIZE, static_cast<size_t>(nData));
  m_nFragments = nIndex;
  if (nIndex < nCount) return FramePacketResult::Collecting;
  m_nFrameLength = nOffset + nData;
  m_nFragments = 0;
  return FramePacketResult::Complete;
}

FramePacketResult CFrameAssembler::Drop() {
  m_nFragments = 0;
  return FramePacketResult::Dropped;
}
