/*
 * Implements the connection side of a filter's pin: one peer and one media type, set by
 * SetConnection and dropped by ClearConnection under the filter's recursive lock, and changed only
 * while the filter is stopped. An output pin's Connect agrees a type through AgreeMediaType and
 * TryMediaTypes. AttemptConnection then checks that type locally before the peer's
 * ReceiveConnection runs the same checks on the input side. Subclasses shape all this through the
 * virtual hooks, whose defaults here offer no types and do no extra work around connecting.
 */
#include <qlmedia/base_pin.h>

#include <qlmedia/base_filter.h>
#include <qlmedia/enumerators.h>
#include <qlmedia/media_errors.h>

#include <vector>

// A complete type is tried as it is, with no enumeration; it must have its major type, subtype and
// format type all set.
BOOL IsCompleteMediaType(const AM_MEDIA_TYPE* pmt) {
  return !IsEqualGUID(pmt->majortype, GUID_NULL) && !IsEqualGUID(pmt->subtype, GUID_NULL) &&
         !IsEqualGUID(pmt->formattype, GUID_NULL);
}

CBasePin::CBasePin(CBaseFilter* pFilter, std::recursive_mutex* pLock, HRESULT* phr, LPCWSTR pName, PIN_DIRECTION dir)
    : CComUnknown(nullptr), m_pFilter(pFilter), m_pLock(pLock), m_pName(pName != nullptr ? pName : u""), m_dir(dir) {
  if (phr != nullptr) *phr = S_OK;
}

CBasePin::~CBasePin() {
  if (m_Connected != nullptr) m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualGUID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
  return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The pin has no count of its own, because its references go to the owning filter, so a pin lives
// as long as its filter.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

BOOL CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (pReceivePin == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  if (m_dir != PINDIR_OUTPUT) return E_UNEXPECTED;
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // The copy is passed only when the caller gave a type. Otherwise AgreeMediaType gets null and
  // every offered type is a candidate.
  const CMediaType wanted = pmt != nullptr ? CMediaType(*pmt) : CMediaType();
  return AgreeMediaType(pReceivePin, pmt != nullptr ? &wanted : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  if (pmt != nullptr && IsCompleteMediaType(pmt)) return AttemptConnection(pReceivePin, pmt);
  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  // The receiving pin's types are tried before this pin's own. A failure other than "no acceptable
  // types" is kept, so a real error from one source isn't hidden when the other source has nothing
  // to offer.
  for (IPin* pSource : {pReceivePin, static_cast<IPin*>(this)}) {
    IEnumMediaTypes* pEnum = nullptr;
    if (FAILED(pSource->EnumMediaTypes(&pEnum)) || pEnum == nullptr) continue;
    const HRESULT hr = TryMediaTypes(pReceivePin, pmt, pEnum);
    pEnum->Release();
    if (SUCCEEDED(hr)) return S_OK;
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES) hrFailure = hr;
  }
  return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  AM_MEDIA_TYPE* pOffered = nullptr;
  // Each offered type is copied and freed at once. A partial pattern skips the types it doesn't
  // match. A type refusal keeps the search going, and the last other failure is what comes back
  // when nothing connects.
  while (pEnum->Next(1, &pOffered, nullptr) == S_OK) {
    const CMediaType offered(*pOffered);
    DeleteMediaType(pOffered);
    if (pmt != nullptr && !pmt->MatchesPartial(&offered)) continue;
    const HRESULT hr = AttemptConnection(pReceivePin, &offered);
    if (SUCCEEDED(hr)) return S_OK;
    if (hr != VFW_E_TYPE_NOT_ACCEPTED) hrFailure = hr;
  }
  return hrFailure;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  // The local checks come first, so a refused direction or type never reaches the peer. Every
  // failure path calls BreakConnect to undo whatever CheckConnect set up.
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  if (CheckMediaType(pmt) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The connection is recorded before ReceiveConnection, so this pin already has its peer and type
  // while the peer decides. If the peer refuses, or CompleteConnect fails after the peer accepted,
  // the peer is disconnected and the state here is cleared.
  SetConnection(pReceivePin, pmt);
  hr = pReceivePin->ReceiveConnection(this, pmt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr)) return S_OK;
    pReceivePin->Disconnect();
  }
  ClearConnection();
  BreakConnect();
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  // This is the input side of AttemptConnection: the same checks in the same order, but the peer
  // is not called back. A CompleteConnect failure undoes only this pin's state.
  if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  if (m_dir != PINDIR_INPUT) return E_UNEXPECTED;
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  const CMediaType offered(*pmt);
  if (CheckMediaType(&offered) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  SetConnection(pConnector, &offered);
  hr = CompleteConnect(pConnector);
  if (FAILED(hr)) {
    ClearConnection();
    BreakConnect();
  }
  return hr;
}

HRESULT CBasePin::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // Only this side is cleared, and the peer stays connected until it is disconnected too.
  if (m_Connected == nullptr) return S_FALSE;
  BreakConnect();
  ClearConnection();
  return S_OK;
}

void CBasePin::SetConnection(IPin* pPeer, const CMediaType* pmt) {
  pPeer->AddRef();
  m_Connected = pPeer;
  SetMediaType(pmt);
}

void CBasePin::ClearConnection() {
  if (m_Connected != nullptr) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  m_mt = CMediaType();
}

HRESULT CBasePin::ConnectedTo(IPin** ppPin) {
  if (ppPin == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  *ppPin = m_Connected;
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(*m_pLock);
  if (m_Connected == nullptr) {
    *pmt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (pInfo == nullptr) return E_POINTER;
  // The caller owns the filter reference added here. A name longer than MAX_PIN_NAME - 1
  // characters is cut at that length, which leaves room for the terminator.
  pInfo->pFilter = m_pFilter;
  m_pFilter->AddRef();
  pInfo->dir = m_dir;
  const size_t n = m_pName.size() < size_t(MAX_PIN_NAME - 1) ? m_pName.size() : size_t(MAX_PIN_NAME - 1);
  m_pName.copy(pInfo->achName, n);
  pInfo->achName[n] = 0;
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (pPinDir == nullptr) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (pmt == nullptr) return E_POINTER;
  const CMediaType offered(*pmt);
  // Any answer from CheckMediaType other than S_OK, errors included, becomes S_FALSE.
  return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  std::vector<CMediaType> types;
  {
    // The list is a snapshot taken under the lock, so later changes don't reach the enumerator.
    // GetMediaType is asked for position 0, 1, 2 and so on until it returns anything but S_OK.
    std::lock_guard<std::recursive_mutex> lock(*m_pLock);
    CMediaType mt;
    for (int i = 0; GetMediaType(i, &mt) == S_OK; ++i) types.push_back(mt);
  }
  *ppEnum = new CEnumMediaTypes(std::move(types));
  (*ppEnum)->AddRef();
  return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  m_mt = *pmt;
  return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir;
  const HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  // Two inputs or two outputs can't connect. A peer that can't report its direction is refused
  // with its own error.
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() { return S_OK; }
