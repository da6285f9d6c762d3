// Enumerators of a filter's pins and of a pin's media types. Each takes a snapshot of
// its items when it is made, as the filter or pin stands then.
#pragma once

#include <qlmedia/media_interfaces.h>

#include <atomic>
#include <vector>

// A snapshot enumerator whose Traits give the interface's IID, the out-parameter type, and how an
// item is held, dropped and handed out. Items are held once on construction and dropped once on
// destruction.
template <class Interface, class Item, class Traits>
class CSnapshotEnum : public Interface {
 public:
  // position lets Clone start the copy where the original stands; each item is held again for the
  // new object.
  explicit CSnapshotEnum(std::vector<Item> items, size_t position = 0)
      : m_items(std::move(items)), m_position(position) {
    for (Item& item : m_items) Traits::Hold(item);
  }
  CSnapshotEnum(const CSnapshotEnum&) = delete;
  CSnapshotEnum& operator=(const CSnapshotEnum&) = delete;
  virtual ~CSnapshotEnum() {
    for (Item& item : m_items) Traits::Drop(item);
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, Traits::iid)) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 0, so whoever makes the object takes the first reference, as Clone does.
  ULONG AddRef() override { return ++m_cRef; }
  ULONG Release() override {
    const ULONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return cRef;
  }

  // Skip moves to the end at most: with 3 items at position 1, Skip(2) gives S_OK at 3, and
  // Skip(5) also stops at 3 but returns S_FALSE.
  HRESULT Skip(ULONG count) override {
    const size_t left = m_items.size() - m_position;
    m_position += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = new CSnapshotEnum(m_items, m_position);
    (*ppEnum)->AddRef();
    return S_OK;
  }
  // Items handed out before a HandOut failure stay with the caller; the position moves past them
  // and pcFetched counts them. With 2 items left, Next(3) fetches 2 and returns S_FALSE.
  HRESULT Next(ULONG count, typename Traits::Out* ppItems, ULONG* pcFetched) override {
    if (ppItems == nullptr) return E_POINTER;
    if (count > 1 && pcFetched == nullptr) return E_INVALIDARG;
    ULONG fetched = 0;
    HRESULT hr = S_OK;
    while (fetched < count && m_position < m_items.size()) {
      hr = Traits::HandOut(m_items[m_position], &ppItems[fetched]);
      if (FAILED(hr)) break;
      ++m_position;
      ++fetched;
    }
    if (pcFetched != nullptr) *pcFetched = fetched;
    if (FAILED(hr)) return hr;
    return fetched == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<Item> m_items;
  size_t m_position;
  std::atomic<ULONG> m_cRef{0};
};

struct PinEnumTraits {
  using Out = IPin*;
  static constexpr const IID& iid = IID_IEnumPins;
  static void Hold(IPin* pin) { pin->AddRef(); }
  static void Drop(IPin* pin) { pin->Release(); }
  // The caller gets its own reference to the pin, beyond the one the snapshot holds.
  static HRESULT HandOut(IPin* pin, IPin** ppPin) {
    Hold(pin);
    *ppPin = pin;
    return S_OK;
  }
};

struct MediaTypeEnumTraits {
  using Out = AM_MEDIA_TYPE*;
  static constexpr const IID& iid = IID_IEnumMediaTypes;
  static void Hold(CMediaType&) {}
  static void Drop(CMediaType&) {}
  // Each call makes a new copy that the enumerator does not keep; a null copy gives E_OUTOFMEMORY,
  // and Next stops there.
  static HRESULT HandOut(const CMediaType& mt, AM_MEDIA_TYPE** ppmt) {
    *ppmt = CreateMediaType(&mt);
    return *ppmt != nullptr ? S_OK : E_OUTOFMEMORY;
  }
};

using CEnumPins = CSnapshotEnum<IEnumPins, IPin*, PinEnumTraits>;
using CEnumMediaTypes = CSnapshotEnum<IEnumMediaTypes, CMediaType, MediaTypeEnumTraits>;
