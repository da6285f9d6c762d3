// Graph events and the playing position, as the filter graph offers them to its owner.
//
// A filter reports an event to its graph through IMediaEventSink (queried from the graph
// it has joined), on any thread. The graph queues it and, when a window is registered,
// posts that window the registered message for each event; the owner then fetches the
// events from the queue on its own thread.
#pragma once

#include <qlcom/unknown.h>

inline constexpr IID IID_IMediaEventEx = {0x3c1f8a52, 0x7d09, 0x4b6e, {0x9a, 0x33, 0x1e, 0x58, 0xc4, 0x0b, 0x72, 0x9d}};
inline constexpr IID IID_IMediaEventSink = {
    0x8b47d0e6, 0x2c15, 0x4f8a, {0xb1, 0x6d, 0x54, 0x09, 0xe3, 0x7a, 0x28, 0xc1}};
inline constexpr IID IID_IMediaPosition = {
    0x51e0c7a9, 0x4f62, 0x4d3b, {0x8e, 0x15, 0x7b, 0xa2, 0x03, 0xd9, 0x6c, 0x44}};

// Every stream of the graph has reached its end and has been played out.
constexpr long EC_COMPLETE = 0x01;
// A filter gave up on its stream: playing stops without completion. Parameter 1 is the
// failure code.
constexpr long EC_ERRORABORT = 0x03;
// A filter writing a file could write no more of it and has finished the file with what
// it held whole; what its inputs bring afterwards is dropped. Parameter 1 is the
// failure code of the write (HRESULT_FROM_ERRNO, file_sink.h, for the file system's
// failures), parameter 2 the milliseconds of media the file keeps, or -1 when the file
// could not be finished.
constexpr long EC_FILE_WRITE_FAILED = 0x8001;

// A window handle as the event interface takes it.
using OAHWND = LONG_PTR;
// Media time in seconds.
using REFTIME = double;

struct IMediaEventEx : public IUnknown {
  // The next event; E_ABORT when none comes within the time-out (0: do not wait).
  virtual HRESULT GetEvent(long* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, long msTimeout) = 0;
  virtual HRESULT FreeEventParams(long lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
  // From now on, each event queued posts lMsg to the window, with wParam 0 and lParam
  // lInstanceData; a NULL window posts nothing.
  virtual HRESULT SetNotifyWindow(OAHWND hwnd, long lMsg, LONG_PTR lInstanceData) = 0;
};

struct IMediaEventSink : public IUnknown {
  virtual HRESULT Notify(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

struct IMediaPosition : public IUnknown {
  // Moves every stream of the graph that can seek to the time; a running graph goes on
  // playing from there. E_NOTIMPL when no filter of the graph can seek.
  virtual HRESULT put_CurrentPosition(REFTIME llTime) = 0;
};
