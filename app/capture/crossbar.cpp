/*
 * Traces and routes the video paths through the crossbars in front of a capture pin. The
 * constructor calls BuildChains, which recurses upstream once per crossbar and keeps the path it
 * is building as links on the stack. Whenever a path reaches a crossbar input that no further
 * crossbar feeds, StoreChain copies it into an owned array that holds one reference per crossbar.
 * GetInputCount, GetInputName and RouteInput index those arrays, and FreeChains releases them.
 */
#include "crossbar.h"

#include <qlcom/com_ptr.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct ConnectorName {
  LONG type;
  const char* name;
};

const ConnectorName kConnectorNames[] = {
    {PhysConn_Video_Tuner, "Video Tuner"},
    {PhysConn_Video_Composite, "Video Composite"},
    {PhysConn_Video_SVideo, "Video SVideo"},
    {PhysConn_Video_RGB, "Video RGB"},
    {PhysConn_Video_YRYBY, "Video YRYBY"},
    {PhysConn_Video_SerialDigital, "Video SerialDigital"},
    {PhysConn_Video_ParallelDigital, "Video ParallelDigital"},
    {PhysConn_Video_SCSI, "Video SCSI"},
    {PhysConn_Video_AUX, "Video AUX"},
    {PhysConn_Video_1394, "Video 1394"},
    {PhysConn_Video_USB, "Video USB"},
    {PhysConn_Video_VideoDecoder, "Video Decoder"},
    {PhysConn_Video_VideoEncoder, "Video Encoder"},
    {PhysConn_Audio_Tuner, "Audio Tuner"},
    {PhysConn_Audio_Line, "Audio Line"},
    {PhysConn_Audio_Mic, "Audio Mic"},
    {PhysConn_Audio_AESDigital, "Audio AESDigital"},
    {PhysConn_Audio_SPDIFDigital, "Audio SPDIFDigital"},
    {PhysConn_Audio_SCSI, "Audio SCSI"},
    {PhysConn_Audio_AUX, "Audio AUX"},
    {PhysConn_Audio_1394, "Audio 1394"},
    {PhysConn_Audio_USB, "Audio USB"},
    {PhysConn_Audio_AudioDecoder, "Audio Decoder"},
};

// The crossbar's pins in its order: inputs first, then outputs.
HRESULT CrossbarPins(IAMCrossbar* pCrossbar, std::vector<CComPtr<IPin>>* pPins, LONG* pInputs) {
  LONG outputs = 0;
  HRESULT hr = pCrossbar->get_PinCounts(&outputs, pInputs);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFilter> pFilter;
  hr = pCrossbar->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr)) return hr;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return E_FAIL;
  CComPtr<IPin> pPin;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) pPins->push_back(pPin);
  return S_OK;
}

}  // namespace

CCrossbar::CCrossbar(IPin* pStartPin) : m_pStartPin(pStartPin), m_RootLink() {
  // A failed trace leaves no paths.
  if (FAILED(BuildChains(m_pStartPin, &m_RootLink, 0))) FreeChains();
}

CCrossbar::~CCrossbar() { FreeChains(); }

const char* CCrossbar::StringFromPinType(LONG type) {
  for (const ConnectorName& entry : kConnectorNames) {
    if (entry.type == type) return entry.name;
  }
  return "Unknown";
}

HRESULT CCrossbar::GetInputCount(int* pCount) {
  if (pCount == nullptr) return E_POINTER;
  *pCount = int(m_RoutingList.size());
  return S_OK;
}

HRESULT CCrossbar::GetInputName(int n, char* pBuffer, int size) {
  if (n < 0 || size_t(n) >= m_RoutingList.size() || pBuffer == nullptr || size <= 0) return E_FAIL;
  // Element 0 is the most upstream crossbar, whose input is the physical connector, so its type
  // names the path.
  const char* pName = StringFromPinType(m_RoutingList[size_t(n)][0].nInputType);
  // With size 6, "Video Tuner" (11 characters) becomes "Video" and a terminating zero.
  const size_t length = std::min(std::strlen(pName), size_t(size) - 1);
  std::memcpy(pBuffer, pName, length);
  pBuffer[length] = '\0';
  return S_OK;
}

HRESULT CCrossbar::RouteInput(int n) {
  if (n < 0 || size_t(n) >= m_RoutingList.size()) return E_FAIL;
  const ROUTING_LINK* pChain = m_RoutingList[size_t(n)].get();
  HRESULT hr = S_OK;
  // Every link is routed, even after one that failed.
  for (LONG i = 0; i <= pChain[0].nDepth; ++i) {
    const ROUTING_LINK& link = pChain[i];
    // hr ends as the depth-0 link's video route; audio is routed only when both related pins
    // exist, and its results are not kept.
    hr = link.pCrossbar->Route(link.nVideoOut, link.nVideoIn);
    if (link.nAudioOut != -1 && link.nAudioIn != -1) link.pCrossbar->Route(link.nAudioOut, link.nAudioIn);
  }
  m_nCurrentInput = n;
  return hr;
}

HRESULT CCrossbar::BuildChains(IPin* pStartPin, ROUTING_LINK* pLink, LONG depth) {
  // Only the first call treats a missing crossbar as a failure; deeper calls return S_FALSE so
  // their caller knows the path ends at its own input.
  const HRESULT hrNoCrossbar = depth == 0 ? E_FAIL : S_FALSE;
  CComPtr<IPin> pPeer;
  if (pStartPin == nullptr || FAILED(pStartPin->ConnectedTo(&pPeer)) || !pPeer) return hrNoCrossbar;
  PIN_INFO info{};
  if (FAILED(pPeer->QueryPinInfo(&info)) || info.pFilter == nullptr) return hrNoCrossbar;
  // QueryPinInfo added a reference to the filter; it is released once pFilter holds the filter.
  CComPtr<IBaseFilter> pFilter(info.pFilter);
  info.pFilter->Release();
  CComPtr<IAMCrossbar> pCrossbar;
  if (FAILED(pFilter.QueryInterface(IID_IAMCrossbar, &pCrossbar))) return hrNoCrossbar;

  LONG outputs = 0;
  LONG inputs = 0;
  LONG output = -1;
  LONG outputRelated = -1;
  LONG outputType = 0;
  HRESULT hr = pCrossbar->get_PinCounts(&outputs, &inputs);
  // The path leaves this crossbar through the output connected to the start pin, taken as a
  // crossbar output index.
  if (SUCCEEDED(hr)) hr = IndexOfPin(pCrossbar, pPeer, FALSE, &output);
  if (SUCCEEDED(hr)) hr = pCrossbar->get_CrossbarPinInfo(FALSE, output, &outputRelated, &outputType);
  if (FAILED(hr)) return hr;

  for (LONG i = 0; i < inputs; ++i) {
    LONG inputRelated = -1;
    LONG inputType = 0;
    if (FAILED(pCrossbar->get_CrossbarPinInfo(TRUE, i, &inputRelated, &inputType))) continue;
    // Audio inputs, and inputs the crossbar cannot route to that output, start no path.
    if (IsAudioConnector(inputType) || pCrossbar->CanRoute(output, i) != S_OK) continue;
    pLink->nVideoIn = i;
    pLink->nVideoOut = output;
    pLink->nAudioIn = inputRelated;
    pLink->nAudioOut = outputRelated;
    pLink->pCrossbar = pCrossbar;
    pLink->nInputType = inputType;
    pLink->nOutputType = outputType;
    pLink->nDepth = depth;
    // The next link upstream lives only in this frame, linked both ways so StoreChain can walk
    // from it back down to depth 0.
    ROUTING_LINK upstream{};
    upstream.pDownstream = pLink;
    pLink->pUpstream = &upstream;
    CComPtr<IPin> pInput;
    // S_OK from the deeper call means it stored its paths itself; a failure there, or no pin at
    // index i, drops this input.
    if (SUCCEEDED(PinAtIndex(pCrossbar, i, TRUE, &pInput)) && BuildChains(pInput, &upstream, depth + 1) == S_FALSE) {
      // Nothing feeds this input through a crossbar: the path is complete here.
      StoreChain(pLink);
    }
    // No link keeps pointing at the finished frame; the same link is then refilled for the next
    // input.
    pLink->pUpstream = nullptr;
  }
  return S_OK;
}

HRESULT CCrossbar::StoreChain(const ROUTING_LINK* pLink) {
  // pLink is the most upstream link, so the path has nDepth + 1 links.
  const LONG length = pLink->nDepth + 1;
  std::unique_ptr<ROUTING_LINK[]> pChain(new (std::nothrow) ROUTING_LINK[size_t(length)]);
  // Out of memory drops only this path; BuildChains goes on with the next input.
  if (!pChain) return E_FAIL;
  const ROUTING_LINK* pFrom = pLink;
  // Copied from upstream to downstream and relinked within the array, away from the stack frames;
  // each crossbar gains the reference the stored path holds.
  for (LONG i = 0; i < length; ++i, pFrom = pFrom->pDownstream) {
    pChain[i] = *pFrom;
    pChain[i].pCrossbar->AddRef();
    pChain[i].pUpstream = i > 0 ? &pChain[i - 1] : nullptr;
    pChain[i].pDownstream = i + 1 < length ? &pChain[i + 1] : nullptr;
  }
  m_RoutingList.push_back(std::move(pChain));
  return S_OK;
}

void CCrossbar::FreeChains() {
  for (std::unique_ptr<ROUTING_LINK[]>& pChain : m_RoutingList) {
    // Releases the one reference per link taken in StoreChain.
    for (LONG i = 0; i <= pChain[0].nDepth; ++i) pChain[i].pCrossbar->Release();
  }
  m_RoutingList.clear();
}

HRESULT CCrossbar::PinAtIndex(IAMCrossbar* pCrossbar, LONG index, BOOL bInput, IPin** ppPin) {
  std::vector<CComPtr<IPin>> pins;
  LONG inputs = 0;
  const HRESULT hr = CrossbarPins(pCrossbar, &pins, &inputs);
  if (FAILED(hr)) return hr;
  // Inputs are enumeration positions and outputs follow them: with 3 inputs, output 1 is position
  // 4.
  const LONG position = bInput ? index : inputs + index;
  if (index < 0 || position >= LONG(pins.size())) return E_FAIL;
  *ppPin = pins[size_t(position)];
  (*ppPin)->AddRef();
  return S_OK;
}

HRESULT CCrossbar::IndexOfPin(IAMCrossbar* pCrossbar, IPin* pPin, BOOL bInput, LONG* pIndex) {
  std::vector<CComPtr<IPin>> pins;
  LONG inputs = 0;
  const HRESULT hr = CrossbarPins(pCrossbar, &pins, &inputs);
  if (FAILED(hr)) return hr;
  for (size_t position = 0; position < pins.size(); ++position) {
    if (pins[position].p() != pPin) continue;
    *pIndex = bInput ? LONG(position) : LONG(position) - inputs;
    return S_OK;
  }
  return E_FAIL;
}
