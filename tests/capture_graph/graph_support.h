// Small walks over filters for the suites: a filter's pins by direction.
#pragma once

#include <qlcom/com_ptr.h>
#include <qlmedia/media_interfaces.h>
#include <test_filters.h>

template <class T>
CComPtr<T> CreateFilter(REFCLSID clsid, REFIID riid) {
  CComPtr<T> object;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, reinterpret_cast<void**>(&object));
  return object;
}
