/*
 * Scopes environment variables and looks up video input devices for the tests. CScopedEnv records
 * a variable's previous value when constructed and restores or removes it when destroyed. The
 * moniker helpers walk the system device enumerator's video input category, and BindCamera
 * enumerates afresh on each call, so it sees whatever environment is in force at that moment. A
 * missing enumerator, a missing camera index or a failed bind is reported through ADD_FAILURE and
 * gives an empty result rather than throwing.
 */
#include "test_cameras.h"

#include <qlmedia/property_bag.h>

#include <gtest/gtest.h>

#include <cstdlib>

CScopedEnv::CScopedEnv(const char* pName, const char* pValue) : m_name(pName) {
  const char* pOld = std::getenv(pName);
  m_bHadValue = pOld != nullptr;
  // The old value is copied now, because the pointer from getenv may no longer be valid after
  // setenv or unsetenv.
  if (pOld != nullptr) m_oldValue = pOld;
  if (pValue != nullptr) {
    setenv(pName, pValue, 1);
  } else {
    unsetenv(pName);
  }
}

CScopedEnv::~CScopedEnv() {
  if (m_bHadValue) {
    setenv(m_name.c_str(), m_oldValue.c_str(), 1);
  } else {
    unsetenv(m_name.c_str());
  }
}

std::vector<CComPtr<IMoniker>> VideoInputMonikers() {
  std::vector<CComPtr<IMoniker>> monikers;
  CComPtr<ICreateDevEnum> pDevEnum;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&pDevEnum)))) {
    ADD_FAILURE() << "no system device enumerator";
    return monikers;
  }
  CComPtr<IEnumMoniker> pEnum;
  // An empty category gives S_FALSE, so any result but S_OK returns the empty list without a
  // failure.
  if (pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0) != S_OK) return monikers;
  IMoniker* pMoniker = nullptr;
  while (pEnum->Next(1, &pMoniker, nullptr) == S_OK) {
    monikers.emplace_back(pMoniker);
    // emplace_back takes its own reference, so the one Next handed out is released.
    pMoniker->Release();
  }
  return monikers;
}

std::u16string FriendlyName(IMoniker* pMoniker) {
  CComPtr<IPropertyBag> pBag;
  if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)))) {
    return u"<no bag>";
  }
  VARIANT var;
  VariantInit(&var);
  // A failed Read leaves the variant unfilled, so there is nothing to clear.
  if (FAILED(pBag->Read(u"FriendlyName", &var, nullptr))) return u"<no name>";
  std::u16string name(var.bstrVal, SysStringLen(var.bstrVal));
  VariantClear(&var);
  return name;
}

CComPtr<IBaseFilter> BindCamera(size_t index) {
  const std::vector<CComPtr<IMoniker>> monikers = VideoInputMonikers();
  CComPtr<IBaseFilter> pFilter;
  if (index >= monikers.size()) {
    ADD_FAILURE() << "no camera " << index;
    return pFilter;
  }
  const HRESULT hr =
      monikers[index]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  if (FAILED(hr)) ADD_FAILURE() << "camera " << index << " does not bind: " << std::hex << hr;
  return pFilter;
}
