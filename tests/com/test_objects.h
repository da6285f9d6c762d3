// Small objects for the object-model tests: one with two interfaces that can be
// aggregated, and one that aggregates it.
#pragma once

#include <qlcom/builtin_class.h>
#include <qlcom/com.h>
#include <qlcom/com_unknown.h>

#include <atomic>
#include <new>

namespace comtest {

// The three interface IDs differ only in their last byte.
constexpr IID IID_ITestA = {0x1C0E0001, 0x5A5A, 0x4B4B, {0x80, 0, 0, 0, 0, 0, 0, 0xA1}};
constexpr IID IID_ITestB = {0x1C0E0001, 0x5A5A, 0x4B4B, {0x80, 0, 0, 0, 0, 0, 0, 0xB2}};
constexpr IID IID_ITestOuter = {0x1C0E0001, 0x5A5A, 0x4B4B, {0x80, 0, 0, 0, 0, 0, 0, 0xC3}};
constexpr CLSID CLSID_TestInner = {0x1C0E0002, 0x5A5A, 0x4B4B, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_Unregistered = {0x1C0E0002, 0x5A5A, 0x4B4B, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

struct ITestA : public IUnknown {
  STDMETHOD_(int, GetA)() PURE;
};
struct ITestB : public IUnknown {
  STDMETHOD_(int, GetB)() PURE;
};
struct ITestOuter : public IUnknown {
  STDMETHOD_(int, GetOuter)() PURE;
};

// Both classes share this counter: each constructor adds one and each destructor takes one away,
// so zero means every test object has been freed. Being inline, it is a single counter across
// every file that includes this header.
inline std::atomic<int> g_liveObjects{0};

// An object with two interfaces, created stand-alone or aggregated.
class CTestInner final : public CComUnknown, public ITestA, public ITestB {
 public:
  explicit CTestInner(IUnknown* pUnkOuter) : CComUnknown(pUnkOuter) { ++g_liveObjects; }
  ~CTestInner() override { --g_liveObjects; }

  // Hands a nothrow allocation, with the outer unknown, to QueryNew, which answers riid through
  // ppv. g_testInnerClass at the end of this file registers this function for CLSID_TestInner.
  static HRESULT Create(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CTestInner(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_ITestA)) return GetInterface(static_cast<ITestA*>(this), ppv);
    if (IsEqualIID(riid, IID_ITestB)) return GetInterface(static_cast<ITestB*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(int) GetA() override { return 1; }
  STDMETHODIMP_(int) GetB() override { return 2; }
};

// Aggregates a CTestInner and exposes its ITestA as its own; ITestB stays hidden.
class CTestOuter final : public CComUnknown, public ITestOuter {
 public:
  CTestOuter() : CComUnknown(nullptr) {
    ++g_liveObjects;
    // Aggregates the inner object with this object's owner as its outer and asks for IID_IUnknown,
    // as COM requires of an aggregating outer. The result is kept in m_hrInner so tests can check
    // it.
    m_hrInner = CoCreateInstance(CLSID_TestInner, GetOwner(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&m_pInner));
  }
  ~CTestOuter() override {
    if (m_pInner) m_pInner->Release();
    --g_liveObjects;
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_ITestOuter)) return GetInterface(static_cast<ITestOuter*>(this), ppv);
    // ITestA is answered by the inner object only when it was created; otherwise the request falls
    // through to the base.
    if (IsEqualIID(riid, IID_ITestA) && m_pInner) return m_pInner->QueryInterface(riid, ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(int) GetOuter() override { return 3; }

  HRESULT m_hrInner = E_FAIL;

 private:
  IUnknown* m_pInner = nullptr;
};

inline const CBuiltinClass g_testInnerClass(CLSID_TestInner, &CTestInner::Create);

// The current reference count, read by an AddRef/Release pair.
inline ULONG RefCount(IUnknown* p) {
  // Returns the count left after Release, which equals the count before the call: with one holder,
  // AddRef makes 2 and Release returns 1.
  p->AddRef();
  return p->Release();
}

}  // namespace comtest
