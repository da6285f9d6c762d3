// CSoundPlayer: the alarm sound, played in an endless loop until the player is stopped
// or deleted. It renders the file in a media graph of its own, separate from the camera
// graph; the graph posts WM_GRAPHNOTIFY to the owner window for each of its events, and
// the owner answers with HandleEvents, which rewinds the sound at its end and runs it
// again.
//
// Created, called and deleted on the user-interface thread; the sound plays on the
// graph's own threads. A file that cannot be played gives silence and no events.
#pragma once

#include <qlafx/cwnd.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/filter_graph.h>
#include <qlmedia/media_events.h>

// The message the sound graph posts to the owner window (WM_USER + 13).
constexpr UINT WM_GRAPHNOTIFY = WM_USER + 13;

class CSoundPlayer {
 public:
  CSoundPlayer();
  CSoundPlayer(const CSoundPlayer&) = delete;
  CSoundPlayer& operator=(const CSoundPlayer&) = delete;
  // Stops the sound. A WM_GRAPHNOTIFY already posted may still arrive afterwards.
  virtual ~CSoundPlayer();

  // The window that Open registers for WM_GRAPHNOTIFY; call it before Open.
  void SetOwner(CWnd* pOwner);
  // Builds the graph for the file (a path in the ANSI code page). The result is that of
  // the position interface; a file that cannot be rendered still gives a graph, silent.
  HRESULT Open(const char* path);
  HRESULT Run();
  HRESULT Stop();
  HRESULT SetPosition(double seconds);
  // Fetches every waiting event; at the end of the sound, rewinds and runs it again.
  HRESULT HandleEvents();

 protected:
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IMediaControl> m_pMediaControl;
  CComPtr<IMediaPosition> m_pMediaPosition;
  CComPtr<IMediaEventEx> m_pMediaEvent;
  CWnd* m_pOwner = nullptr;
};
