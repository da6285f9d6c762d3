// The remote-monitoring wire protocol: constants, the control, login and frame packet
// layouts, and cutting a coded frame into packets. Messages carry no length field; a
// conforming peer writes each one with one send call.
#pragma once

#include <qlafx/cstring.h>
#include <qlwin/types.h>

#include <chrono>

constexpr UINT REMOTE_PORT = 6001;

// How long a viewer waits for its login's answer before it takes the connect as failed.
// A server holds a login after failed ones for at most half of it, which leaves the rest
// for rebuilding its capture graph and for the network: a correct login is always
// answered in time.
constexpr std::chrono::seconds REMOTE_LOGIN_ANSWER_LIMIT{10};

// The largest read taken as one message, and the frame buffer of both ends.
constexpr int REMOTE_BUFFER_SIZE = 40960;
// Picture bytes in every frame packet but the last of a frame.
constexpr int REMOTE_CHUNK_SIZE = 1457;
constexpr int REMOTE_FRAME_HEADER_SIZE = 3;
constexpr int REMOTE_PACKET_SIZE = REMOTE_FRAME_HEADER_SIZE + REMOTE_CHUNK_SIZE;
// The most packets a frame of REMOTE_BUFFER_SIZE bytes takes.
constexpr int REMOTE_MAX_PACKETS = (REMOTE_BUFFER_SIZE + REMOTE_CHUNK_SIZE - 1) / REMOTE_CHUNK_SIZE;

// The first byte of a message tells its kind.
constexpr BYTE REMOTE_CONTROL = 0x0B;
constexpr BYTE REMOTE_FRAME = 0x0D;

// Command letters of control messages.
constexpr BYTE REMOTE_CMD_HELLO = 'e';
constexpr BYTE REMOTE_CMD_LOGIN = 'g';
constexpr BYTE REMOTE_CMD_START = 'i';
constexpr BYTE REMOTE_CMD_REJECT = 'k';
constexpr BYTE REMOTE_CMD_STOP = 'm';
constexpr BYTE REMOTE_CMD_ACK = 'o';

constexpr int REMOTE_CONTROL_SIZE = 2;
// Login: 0x0B, 'g', u, user name, p, password, size code.
constexpr int REMOTE_LOGIN_FIELD_MAX = 255;
constexpr int REMOTE_LOGIN_MAX_SIZE = 2 * REMOTE_LOGIN_FIELD_MAX + 5;

// Size codes of the login and of the stream.
constexpr int STREAM_CIF = 0;   // 352 x 288
constexpr int STREAM_QCIF = 1;  // 176 x 144

struct REMOTE_LOGIN {
  CString strUser;
  CString strPassword;
  int nSizeCode = STREAM_CIF;
};

// Writes the 2-byte control message with this command letter; returns its length.
int BuildControlMessage(BYTE nCommand, BYTE* pMessage);

// Writes the login message into pMessage (REMOTE_LOGIN_MAX_SIZE bytes) and returns its
// length, u + p + 5; 0 when a field is longer than 255 bytes or the size code is not a
// byte.
int BuildLoginMessage(const REMOTE_LOGIN& login, BYTE* pMessage);

// Reads a login message from the nLength bytes received. FALSE, with login untouched,
// when the bytes are not a login or end before its size code. Bytes after the size code
// belong to later messages and are not looked at.
BOOL ParseLoginMessage(const BYTE* pMessage, int nLength, REMOTE_LOGIN& login);

// The number of packets that carry a frame of nFrameLength bytes, 1 to
// REMOTE_MAX_PACKETS; 0 when the length is not 1 to REMOTE_BUFFER_SIZE (such a frame is
// never sent).
int GetFramePacketCount(int nFrameLength);

// Writes packet nIndex (1 to the packet count) of the frame into pPacket
// (REMOTE_PACKET_SIZE bytes) and returns its length; 0 for an index or a frame length
// out of range.
int BuildFramePacket(const BYTE* pFrame, int nFrameLength, int nIndex, BYTE* pPacket);
