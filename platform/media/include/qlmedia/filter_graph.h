// The filter graph: the object that holds filters under unique names, connects their
// pins, and moves them all between stopped, paused and running.
//
// Create it with CoCreateInstance(CLSID_FilterGraph, ..., IID_IGraphBuilder) and query
// IMediaControl from it, and IMediaEventEx, IMediaEventSink and IMediaPosition
// (media_events.h). The graph holds a reference to each of its filters; the
// filters hold none to the graph. When the graph goes it stops, disconnects and
// releases every filter.
//
// State changes go downstream first: a renderer is ready before its source delivers,
// and stopped before its source is. Stop returns only when every filter has stopped,
// and a filter's Stop returns only when no sample it carries is still in flight, so no
// sample reaches any filter of the graph after Stop returns.
#pragma once

#include <qlmedia/media_interfaces.h>

inline constexpr CLSID CLSID_FilterGraph = {
    0xde75fe55, 0xa386, 0x42fc, {0xab, 0xfe, 0xc0, 0x67, 0x5e, 0xeb, 0x5d, 0x0e}};
inline constexpr IID IID_IGraphBuilder = {0xd024a1c3, 0xcf78, 0x4610, {0x92, 0x15, 0x4c, 0xe3, 0x62, 0xdb, 0xe6, 0x64}};
inline constexpr IID IID_IMediaControl = {0xc1be50bd, 0xf8ec, 0x4cc2, {0x84, 0xa9, 0x5c, 0x25, 0x12, 0x84, 0xdd, 0x6e}};

// IFilterGraph, as the graph implements it:
//  - AddFilter: a NULL or empty name becomes "Filter"; a name in use gets a number
//    (" 0001", " 0002", ...) and the result VFW_S_DUPLICATE_NAME. A filter already in
//    the graph: E_INVALIDARG.
//  - RemoveFilter: only while stopped (VFW_E_NOT_STOPPED); disconnects the filter's
//    pins from their peers first. A filter not in the graph: VFW_E_NOT_FOUND.
//  - EnumFilters: the filters in the order they were added.
//  - ConnectDirect: both pins' filters must be in the graph (VFW_E_NOT_IN_GRAPH), the
//    graph stopped; the output pin's Connect decides.
//  - Disconnect: one side only, while stopped.
struct IGraphBuilder : public IFilterGraph {
  // Connects an output pin to an input pin: directly when they agree on a type,
  // otherwise through a converter filter that the graph adds between them (camera
  // formats to RGB24). VFW_E_CANNOT_CONNECT when neither works; a converter that did
  // not help is removed again.
  virtual HRESULT Connect(IPin* ppinOut, IPin* ppinIn) = 0;
  // Adds the filters that play a sound file and connects them (audio_playback.h); no
  // play lists. The failure of loading or connecting leaves the graph as it was.
  virtual HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
};

// A FILTER_STATE as a number.
using OAFilterState = LONG;

struct IMediaControl : public IUnknown {
  // From stopped, pauses first. On a failure the filters already changed go back to
  // stopped and the failure is returned.
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  // Returns once every filter has stopped and every streaming thread has ended.
  virtual HRESULT Stop() = 0;
  // The graph's state; VFW_S_STATE_INTERMEDIATE or a failure when a filter reports
  // one within the time-out.
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
};
