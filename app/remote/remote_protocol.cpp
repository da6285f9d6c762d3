/*
 * Builds and parses the control and login layouts and cuts a coded frame into numbered packets.
 * Each packet carries REMOTE_CHUNK_SIZE data bytes, and the last one takes the remainder. The
 * receiving end checks the same count, index and size rules.
 */
#include "remote/remote_protocol.h"

#include <cstring>

int BuildControlMessage(BYTE nCommand, BYTE* pMessage) {
  pMessage[0] = REMOTE_CONTROL;
  pMessage[1] = nCommand;
  return REMOTE_CONTROL_SIZE;
}

int BuildLoginMessage(const REMOTE_LOGIN& login, BYTE* pMessage) {
  const int u = login.strUser.GetLength();
  const int p = login.strPassword.GetLength();
  if (u > REMOTE_LOGIN_FIELD_MAX || p > REMOTE_LOGIN_FIELD_MAX || login.nSizeCode < 0 || login.nSizeCode > 0xFF)
    return 0;
  BYTE* pOut = pMessage;
  *pOut++ = REMOTE_CONTROL;
  *pOut++ = REMOTE_CMD_LOGIN;
  *pOut++ = static_cast<BYTE>(u);
  std::memcpy(pOut, login.strUser.str().data(), static_cast<size_t>(u));
  pOut += u;
  *pOut++ = static_cast<BYTE>(p);
  std::memcpy(pOut, login.strPassword.str().data(), static_cast<size_t>(p));
  pOut += p;
  *pOut++ = static_cast<BYTE>(login.nSizeCode);
  return static_cast<int>(pOut - pMessage);
}

BOOL ParseLoginMessage(const BYTE* pMessage, int nLength, REMOTE_LOGIN& login) {
  // Five bytes is the shortest login: both fields are empty, leaving the two length bytes and the
  // size code.
  if (nLength < 5 || pMessage[0] != REMOTE_CONTROL || pMessage[1] != REMOTE_CMD_LOGIN) return FALSE;
  const int u = pMessage[2];
  // The password's length byte, the password and the size code must all have arrived.
  if (3 + u + 1 > nLength) return FALSE;
  const int p = pMessage[3 + u];
  if (4 + u + p + 1 > nLength) return FALSE;
  login.strUser = CString(reinterpret_cast<const char*>(pMessage + 3), u);
  login.strPassword = CString(reinterpret_cast<const char*>(pMessage + 4 + u), p);
  login.nSizeCode = pMessage[4 + u + p];
  return TRUE;
}

int GetFramePacketCount(int nFrameLength) {
  if (nFrameLength < 1 || nFrameLength > REMOTE_BUFFER_SIZE) return 0;
  // Rounds up: 3000 bytes need (3000 + 1456) / 1457 = 3 packets.
  return (nFrameLength + REMOTE_CHUNK_SIZE - 1) / REMOTE_CHUNK_SIZE;
}

int BuildFramePacket(const BYTE* pFrame, int nFrameLength, int nIndex, BYTE* pPacket) {
  const int nCount = GetFramePacketCount(nFrameLength);
  if (nIndex < 1 || nIndex > nCount) return 0;
  const int nOffset = (nIndex - 1) * REMOTE_CHUNK_SIZE;
  // For a 3000-byte frame, packets 1 and 2 carry 1457 bytes each and packet 3 carries the
  // remaining 86, which makes 89 bytes with its header.
  const int nData = nIndex < nCount ? REMOTE_CHUNK_SIZE : nFrameLength - nOffset;
  pPacket[0] = REMOTE_FRAME;
  pPacket[1] = static_cast<BYTE>(nCount);
  pPacket[2] = static_cast<BYTE>(nIndex);
  std::memcpy(pPacket + REMOTE_FRAME_HEADER_SIZE, pFrame + nOffset, static_cast<size_t>(nData));
  return REMOTE_FRAME_HEADER_SIZE + nData;
}
