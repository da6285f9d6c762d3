// The hand-off of coded frames from the frame callback (streaming thread) to the sender
// (user-interface thread). At most one frame is coded and in flight, and the frame
// buffer has one owner at a time:
//
//   Closed --Open--> Ready --callback--> Coding --> Coded --sender--> Sent --Acknowledge--> Ready
//
// Close, from any state, stops taking frames; a frame being coded meanwhile is dropped.
// An acknowledgement counts only for a frame that has been sent, so a resent one cannot
// let the callback overwrite a frame that waits to be sent.
#pragma once

#include <atomic>

class CFrameHandOff {
 public:
  void Open() { m_nState = READY; }
  void Close() { m_nState = CLOSED; }
  // The callback may take this frame: the buffer is its own until EndCoding.
  bool BeginCoding() { return Move(READY, CODING); }
  // The callback is done; a coded frame waits for the sender, else the next frame may
  // be taken.
  void EndCoding(bool bCoded) { Move(CODING, bCoded ? CODED : READY); }
  // The sender may take the coded frame; after it, the viewer's acknowledgement is awaited.
  bool TakeCoded() { return Move(CODED, SENT); }
  // The sender could not send the frame: the next one may be taken.
  void Resume() { Move(SENT, READY); }
  void Acknowledge() { Move(SENT, READY); }
  // A frame has been sent and its acknowledgement not yet come.
  bool IsAwaitingAck() const { return m_nState == SENT; }

 private:
  enum { CLOSED, READY, CODING, CODED, SENT };
  bool Move(int nFrom, int nTo) { return m_nState.compare_exchange_strong(nFrom, nTo); }
  std::atomic<int> m_nState{CLOSED};
};

extern CFrameHandOff g_FrameHandOff;
