// CComUnknown: the reference-counted base of objects that may be aggregated.
//
// Every object has a non-delegating IUnknown of its own, which owns its reference count
// and answers for its interfaces (NonDelegatingQueryInterface). The IUnknown of each of
// its interfaces delegates to the owner (DECLARE_IUNKNOWN): the object itself when it
// stands alone, the outer object when it is aggregated. So all interfaces of an
// aggregate share one identity and one reference count, while the outer object keeps
// the inner one alive through the inner one's own IUnknown.
#pragma once

#include <qlcom/unknown.h>

#include <atomic>

struct INonDelegatingUnknown {
  STDMETHOD(NonDelegatingQueryInterface)(REFIID riid, void** ppv) PURE;
  STDMETHOD_(ULONG, NonDelegatingAddRef)() PURE;
  STDMETHOD_(ULONG, NonDelegatingRelease)() PURE;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Hands out an interface pointer with a reference added.
inline HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}

class CComUnknown : public INonDelegatingUnknown {
 public:
  // pUnkOuter is the controlling unknown of the aggregate, or NULL. The new object holds
  // no reference: the first comes from the first QueryInterface.
  explicit CComUnknown(IUnknown* pUnkOuter);
  virtual ~CComUnknown();
  CComUnknown(const CComUnknown&) = delete;
  CComUnknown& operator=(const CComUnknown&) = delete;

  // The IUnknown that the object's interfaces delegate to.
  IUnknown* GetOwner() const { return m_pUnkOwner; }

  // IID_IUnknown gives the object's own IUnknown; derived classes add their interfaces
  // and pass the rest on to this.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  // Deletes the object when the count reaches 0.
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // Hands out a newly made object, which holds no reference yet, through the interface
  // asked for; the object is deleted when it has no such interface.
  static HRESULT QueryNew(CComUnknown* pNew, REFIID riid, void** ppv);

  // Counts the object among the live objects of the in-process server that made it
  // (pServerObjects), from now until it is deleted; see factory_template.h.
  void CountInServer(std::atomic<LONG>* pServerObjects);

 private:
  // The object's own IUnknown, the one an aggregating object holds.
  class CInnerUnknown final : public IUnknown {
   public:
    explicit CInnerUnknown(CComUnknown* pObject) : m_pObject(pObject) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      return m_pObject->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_pObject->NonDelegatingAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_pObject->NonDelegatingRelease(); }

   private:
    CComUnknown* const m_pObject;
  };

  CInnerUnknown m_innerUnknown;
  IUnknown* const m_pUnkOwner;
  std::atomic<LONG> m_cRef{0};
  std::atomic<LONG>* m_pServerObjects = nullptr;
};

// The IUnknown operations of a class derived from CComUnknown and from interfaces:
// each goes to the owner.
#define DECLARE_IUNKNOWN                                                                                          \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                         \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
