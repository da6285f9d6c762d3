/*
 * Builds a two-filter audio chain in the caller's graph. It creates the file source and the
 * renderer in-process, loads the file into the source, and adds both filters. It then connects the
 * source's first output pin to the renderer's first input pin, removing whatever it added if any
 * later step fails.
 */
#include "render_file.h"

#include "pin_list.h"

#include <qlcom/com_ptr.h>
#include <qlmedia/audio_playback.h>

HRESULT RenderMediaFile(IGraphBuilder* pGraph, LPCWSTR pFileName) {
  if (pFileName == nullptr) return E_POINTER;
  CComPtr<IBaseFilter> pSource;
  CComPtr<IBaseFilter> pRenderer;
  HRESULT hr = CoCreateInstance(CLSID_AudioFileSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&pSource));
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_AudioRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&pRenderer));
  }
  // A failure to create either filter returns before the graph is touched, and the CComPtr members
  // release whichever object was made.
  if (FAILED(hr)) return hr;
  CComPtr<IFileSourceFilter> pFileSource;
  hr = pSource.QueryInterface(IID_IFileSourceFilter, &pFileSource);
  if (SUCCEEDED(hr)) hr = pFileSource->Load(pFileName, nullptr);
  if (FAILED(hr)) return hr;
  hr = pGraph->AddFilter(pSource, pFileName);
  if (FAILED(hr)) return hr;
  hr = pGraph->AddFilter(pRenderer, u"Audio Renderer");
  if (SUCCEEDED(hr)) {
    const CComPtr<IPin> pOut = FirstPin(pSource, PINDIR_OUTPUT, true);
    const CComPtr<IPin> pIn = FirstPin(pRenderer, PINDIR_INPUT, true);
    // A missing pin on either side counts as E_FAIL, so Connect is never called with a null pin.
    hr = pOut && pIn ? pGraph->Connect(pOut, pIn) : E_FAIL;
    if (SUCCEEDED(hr)) return hr;
    // Filters are removed in the reverse order of adding. hr keeps the original failure, not the
    // result of RemoveFilter.
    pGraph->RemoveFilter(pRenderer);
  }
  pGraph->RemoveFilter(pSource);
  return hr;
}
