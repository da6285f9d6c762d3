// Small pin walks shared by the graph objects.
#pragma once

#include <qlcom/com_ptr.h>
#include <qlmedia/media_interfaces.h>

#include <vector>

// The filter's pins in its order; empty when it cannot enumerate them.
std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* pFilter);

// The filter that owns the pin, with a reference; NULL when the pin cannot say.
CComPtr<IBaseFilter> FilterOfPin(IPin* pPin);

PIN_DIRECTION DirectionOf(IPin* pPin);

// The pin's peer, or NULL when it is not connected.
CComPtr<IPin> PeerOf(IPin* pPin);

// Breaks every connection of the filter's pins, on both sides.
void DisconnectFilter(IBaseFilter* pFilter);

// The first pin of that direction, optionally only an unconnected one; NULL when none.
CComPtr<IPin> FirstPin(IBaseFilter* pFilter, PIN_DIRECTION dir, bool bUnconnectedOnly);
