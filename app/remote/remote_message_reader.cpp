/*
 * Keeps the bytes of successive reads in one vector with a cursor. NextMessage measures the
 * message at the cursor with PendingMessageLength and hands out a pointer into the vector. Append
 * first erases the bytes already handed out, which is why a message pointer is invalid after the
 * next call.
 */
#include "remote/remote_message_reader.h"

#include <algorithm>

void CRemoteMessageReader::Append(const BYTE* pData, int nLength) {
  m_Bytes.erase(m_Bytes.begin(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_nStart));
  m_nStart = 0;
  if (nLength > 0) m_Bytes.insert(m_Bytes.end(), pData, pData + nLength);
}

BOOL CRemoteMessageReader::NextMessage(const BYTE*& pMessage, int& nLength) {
  if (m_nStart == m_Bytes.size()) return FALSE;
  const int nMessage = PendingMessageLength();
  // Bytes that cannot start a message discard everything pending, not just one message, because
  // nothing tells where the next message begins.
  if (nMessage < 0) {
    m_Bytes.clear();
    m_nStart = 0;
    return FALSE;
  }
  if (nMessage == 0) return FALSE;
  pMessage = m_Bytes.data() + m_nStart;
  nLength = nMessage;
  m_nStart += static_cast<size_t>(nMessage);
  return TRUE;
}

int CRemoteMessageReader::PendingMessageLength() const {
  const BYTE* p = m_Bytes.data() + m_nStart;
  const int nAvailable = static_cast<int>(m_Bytes.size() - m_nStart);
  switch (p[0]) {
    case REMOTE_CONTROL: {
      if (nAvailable < REMOTE_CONTROL_SIZE) return 0;
      if (p[1] != REMOTE_CMD_LOGIN) return REMOTE_CONTROL_SIZE;
      if (nAvailable < 3) return 0;
      const int u = p[2];
      if (nAvailable < 4 + u) return 0;
      // For example, a 3-byte user name and a 4-byte password give 5 + 3 + 4 = 12 bytes.
      const int nLogin = 5 + u + p[3 + u];
      return nAvailable >= nLogin ? nLogin : 0;
    }
    case REMOTE_FRAME: {
      if (nAvailable < REMOTE_FRAME_HEADER_SIZE) return 0;
      const int nCount = p[1];
      const int nIndex = p[2];
      if (nCount < 1 || nCount > REMOTE_MAX_PACKETS || nIndex < 1 || nIndex > nCount) return -1;
      if (nIndex < nCount) return nAvailable >= REMOTE_PACKET_SIZE ? REMOTE_PACKET_SIZE : 0;
      const int nData = nAvailable - REMOTE_FRAME_HEADER_SIZE;
      if (nData == 0) return 0;
      // The last packet may not run past the frame buffer. With a count of 29, (29 - 1) x 1457 =
      // 40796, which leaves 164 bytes. Bytes beyond the limit stay pending as the start of the
      // next message.
      const int nRoom = std::min(REMOTE_CHUNK_SIZE, REMOTE_BUFFER_SIZE - (nCount - 1) * REMOTE_CHUNK_SIZE);
      return REMOTE_FRAME_HEADER_SIZE + std::min(nData, nRoom);
    }
    default: return -1;
  }
}
