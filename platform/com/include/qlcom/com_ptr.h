// CComPtr: holds one reference to an interface and releases it when it goes.
#pragma once

#include <qlcom/unknown.h>

#include <utility>

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(T* p) : m_p(p) {  // NOLINT: takes a reference of its own, like the original
    if (m_p) m_p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
  CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ~CComPtr() { Release(); }
  CComPtr& operator=(CComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }

  T* operator->() const { return m_p; }
  operator T*() const { return m_p; }  // NOLINT
  // For out-parameters: drops the current reference, then receives a new one.
  T** operator&() {
    Release();
    return &m_p;
  }
  T* p() const { return m_p; }

  void Release() {
    if (m_p) std::exchange(m_p, nullptr)->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(m_p, nullptr); }

  template <class Q>
  HRESULT QueryInterface(REFIID riid, Q** ppq) const {
    return m_p ? m_p->QueryInterface(riid, reinterpret_cast<void**>(ppq)) : E_POINTER;
  }

 private:
  T* m_p = nullptr;
};
