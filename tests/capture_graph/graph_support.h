// Small walks over filters for the suites: a filter's pins by direction.
#pragma once

#include <qlcom/com_ptr.h>
#include <qlmedia/media_interfaces.h>

// The first pin of the filter with that direction; NULL when it has none.
inline CComPtr<IPin> PinOf(IBaseFilter* pFilter, PIN_DIRECTION wanted) {
  CComPtr<IEnumPins> pins;
  if (FAILED(pFilter->EnumPins(&pins))) return CComPtr<IPin>();
  IPin* next = nullptr;
  while (pins->Next(1, &next, nullptr) == S_OK) {
    CComPtr<IPin> pin(next);
    next->Release();
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return pin;
  }
  return CComPtr<IPin>();
}

template <class T>
CComPtr<T> CreateFilter(REFCLSID clsid, REFIID riid) {
  CComPtr<T> object;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, reinterpret_cast<void**>(&object));
  return object;
}
