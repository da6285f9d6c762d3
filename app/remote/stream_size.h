// The picture size of the remote stream, CIF (the size at start) or QCIF: what the
// viewer asks for and decodes, and what the server codes. The main window holds it; the
// frame callback reads it on the streaming thread.
#pragma once

#include "remote/remote_protocol.h"

#include <atomic>

class CStreamSize {
 public:
  // 352 selects CIF and 176 QCIF; any other width changes nothing and returns FALSE.
  BOOL SetWidth(int nWidth);

  // STREAM_CIF or STREAM_QCIF: the size code of the login.
  int GetSizeCode() const { return m_nSizeCode.load(); }
  int GetWidth() const { return GetSizeCode() == STREAM_QCIF ? 176 : 352; }
  int GetHeight() const { return GetSizeCode() == STREAM_QCIF ? 144 : 288; }
  // The encoder's format code (word 1 of H263EncodeParams): 0 for QCIF, 1 for CIF.
  int GetFormatCode() const { return GetSizeCode() == STREAM_QCIF ? 0 : 1; }

 private:
  std::atomic<int> m_nSizeCode{STREAM_CIF};
};
