// The input of the remote-monitoring fuzzers: a first byte that chooses the connection's
// state, then a run of reads, each a length byte and that many bytes.
#pragma once

#include <qlafx/message_box.h>
#include <qlafx/message_loop.h>
#include <qlwin/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Hands each read to take(bytes, length) while it returns true.
template <class Take>
void ForEachRead(const uint8_t* data, size_t size, Take take) {
  size_t offset = 1;
  while (offset < size) {
    const size_t length = std::min<size_t>(data[offset], size - offset - 1);
    ++offset;
    if (!take(reinterpret_cast<const BYTE*>(data + offset), static_cast<int>(length))) return;
    offset += length;
  }
}

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// No screen, and every box answered at once.
inline void PrepareRemoteFuzzing() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });
}

// Runs one input that holds at least the state byte, then lets the event loop free
// what the closed sockets left to it.
template <class Fuzz>
void RunRemoteInput(const uint8_t* data, size_t size, Fuzz fuzz) {
  if (size < 1) return;
  fuzz(data, size);
  PumpWaitingMessages();
}
