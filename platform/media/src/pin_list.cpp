/*
 * Small pin walks over a filter's enumerator and a pin's queries, all returning CComPtr so callers
 * own their references. PinsOf feeds DisconnectFilter and FirstPin, and PeerOf tells them whether
 * a pin is connected.
 */
#include "pin_list.h"

std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* pFilter) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> pEnum;
  if (pFilter == nullptr || FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return pins;
  IPin* pPin = nullptr;
  while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
    // The CComPtr takes its own reference, so the one Next handed out is dropped.
    pins.emplace_back(pPin);
    pPin->Release();
  }
  return pins;
}

CComPtr<IBaseFilter> FilterOfPin(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info))) return nullptr;
  CComPtr<IBaseFilter> pFilter(info.pFilter);
  // QueryPinInfo hands back the filter with a reference that the CComPtr has now duplicated, so
  // that reference is released.
  if (info.pFilter != nullptr) info.pFilter->Release();
  return pFilter;
}

PIN_DIRECTION DirectionOf(IPin* pPin) {
  PIN_DIRECTION dir = PINDIR_INPUT;
  // If the query fails, the pin is treated as an input.
  pPin->QueryDirection(&dir);
  return dir;
}

CComPtr<IPin> PeerOf(IPin* pPin) {
  CComPtr<IPin> pPeer;
  if (FAILED(pPin->ConnectedTo(&pPeer))) return nullptr;
  return pPeer;
}

void DisconnectFilter(IBaseFilter* pFilter) {
  for (const CComPtr<IPin>& pPin : PinsOf(pFilter)) {
    const CComPtr<IPin> pPeer = PeerOf(pPin);
    if (!pPeer) continue;
    // The peer is disconnected before this pin, breaking the link from both ends.
    pPeer->Disconnect();
    pPin->Disconnect();
  }
}

CComPtr<IPin> FirstPin(IBaseFilter* pFilter, PIN_DIRECTION dir, bool bUnconnectedOnly) {
  for (const CComPtr<IPin>& pPin : PinsOf(pFilter)) {
    if (DirectionOf(pPin) != dir) continue;
    if (bUnconnectedOnly && PeerOf(pPin)) continue;
    return pPin;
  }
  return nullptr;
}
