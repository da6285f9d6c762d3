/*
 * Plays a file through a media graph of its own. Open builds the graph, takes its control,
 * position and event interfaces, and registers the owner window for graph events. Run, Stop and
 * SetPosition then act through those interfaces, and each returns E_FAIL while its interface is
 * missing. HandleEvents drains the event queue and restarts the sound from zero when it ends,
 * which makes it loop.
 */
#include "sound_player.h"

#include <qlcom/com.h>
#include <qlwin/codepage.h>

// COM is started here and ended in the destructor, so the player must be created and deleted on
// the same thread.
CSoundPlayer::CSoundPlayer() { CoInitialize(nullptr); }

// Every interface is released before CoUninitialize, while COM is still running on this thread.
CSoundPlayer::~CSoundPlayer() {
  if (m_pMediaControl) m_pMediaControl->Stop();
  m_pMediaEvent.Release();
  m_pMediaPosition.Release();
  m_pMediaControl.Release();
  m_pGraph.Release();
  CoUninitialize();
}

void CSoundPlayer::SetOwner(CWnd* pOwner) { m_pOwner = pOwner; }

HRESULT CSoundPlayer::Open(const char* path) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph));
  if (FAILED(hr)) return hr;
  WCHAR wideName[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, path, -1, wideName, MAX_PATH);
  m_pGraph->RenderFile(wideName, nullptr);
  m_pGraph.QueryInterface(IID_IMediaControl, &m_pMediaControl);
  hr = m_pGraph.QueryInterface(IID_IMediaPosition, &m_pMediaPosition);
  if (SUCCEEDED(m_pGraph.QueryInterface(IID_IMediaEventEx, &m_pMediaEvent))) {
    const HWND hwnd = m_pOwner != nullptr ? m_pOwner->GetSafeHwnd() : nullptr;
    m_pMediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), WM_GRAPHNOTIFY, 0);
  }
  return hr;
}

HRESULT CSoundPlayer::Run() {
  if (!m_pMediaControl) return E_FAIL;
  return m_pMediaControl->Run();
}

HRESULT CSoundPlayer::Stop() {
  if (!m_pMediaControl) return E_FAIL;
  return m_pMediaControl->Stop();
}

HRESULT CSoundPlayer::SetPosition(double seconds) {
  if (!m_pMediaPosition) return E_FAIL;
  return m_pMediaPosition->put_CurrentPosition(seconds);
}

HRESULT CSoundPlayer::HandleEvents() {
  if (!m_pMediaEvent) return 0;
  long code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  // A time-out of 0 means GetEvent does not wait, so an empty queue returns S_OK at once.
  if (FAILED(m_pMediaEvent->GetEvent(&code, &param1, &param2, 0))) return S_OK;
  HRESULT hr = S_OK;
  do {
    // Each event's parameters are freed whatever its code. Only EC_COMPLETE rewinds the sound and
    // runs it again.
    hr = m_pMediaEvent->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE) {
      SetPosition(0);
      hr = Run();
    }
  } while (SUCCEEDED(m_pMediaEvent->GetEvent(&code, &param1, &param2, 0)));
  return hr;
}
