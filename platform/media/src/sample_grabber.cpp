/*
 * Implements an in-place transform filter that passes samples downstream unchanged and shows them
 * to an optional client callback. The owner writes the settings (callback, one-shot mode,
 * buffering) under m_csSettings. Transform copies those settings at the start of each sample and
 * calls the callback without holding the lock. The accepted input type is a separate partial
 * match: SetMediaType sets it under the filter lock and CheckInputType tests against it. The class
 * is registered with its factory as a built-in class.
 */
#include <qlmedia/sample_grabber.h>

#include <qlcom/builtin_class.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/media_errors.h>
#include <qlmedia/trans_in_place.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// These are the values of WhichMethodToCallback: 0 calls SampleCB with the sample itself, 1 calls
// BufferCB with the sample's bytes.
constexpr LONG kCallSample = 0;
constexpr LONG kCallBuffer = 1;
// Reference times count 100-ns units, so dividing by 1e7 gives seconds; for example, a start of
// 25,000,000 becomes 2.5.
constexpr double kUnitsPerSecond = 1e7;

class CSampleGrabber final : public CTransInPlaceFilter, public ISampleGrabber {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    HRESULT hr = S_OK;
    auto* pGrabber = new (std::nothrow) CSampleGrabber(pUnkOuter, &hr);
    // With nothrow allocation a null pGrabber skips the delete and goes on to QueryNew. Only an
    // object that was built but whose base reported failure is deleted here.
    if (pGrabber != nullptr && FAILED(hr)) {
      delete pGrabber;
      return hr;
    }
    return QueryNew(pGrabber, riid, ppv);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_ISampleGrabber)) return GetInterface(static_cast<ISampleGrabber*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT SetOneShot(BOOL OneShot) override {
    std::lock_guard<std::mutex> lock(m_csSettings);
    m_bOneShot = OneShot != FALSE;
    // Any call re-arms the shot, so the next sample is taken even if one was already taken.
    m_bShotTaken = false;
    return S_OK;
  }

  HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) override {
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    m_bRestricted = pType != nullptr;
    // A null type clears the restriction, and CheckInputType then accepts any input.
    m_mtAccept = m_bRestricted ? CMediaType(*pType) : CMediaType();
    return S_OK;
  }

  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) override {
    if (pType == nullptr) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    if (!m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(pType, &m_pInput->CurrentMediaType());
  }

  HRESULT SetBufferSamples(BOOL BufferThem) override {
    std::lock_guard<std::mutex> lock(m_csSettings);
    m_bBufferSamples = BufferThem != FALSE;
    return S_OK;
  }

  HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) override {
    // A null callback is accepted with any method value, since it only clears the callback.
    if (pCallback != nullptr && WhichMethodToCallback != kCallSample && WhichMethodToCallback != kCallBuffer) {
      return E_INVALIDARG;
    }
    bool bReadsBuffer = false;
    if (pCallback != nullptr) {
      void* pReader = nullptr;
      // The reference from the probe is released at once; only whether the interface exists is
      // kept.
      bReadsBuffer = SUCCEEDED(pCallback->QueryInterface(IID_ISampleGrabberCBReadsBuffer, &pReader));
      if (bReadsBuffer) static_cast<IUnknown*>(pReader)->Release();
    }
    CComPtr<ISampleGrabberCB> pOld;
    std::lock_guard<std::mutex> lock(m_csSettings);
    pOld = m_pCallback;  // released after the lock, in case it was the last reference
    m_pCallback = pCallback;
    m_nCallbackMethod = WhichMethodToCallback;
    m_bCallbackReadsBuffer = bReadsBuffer;
    return S_OK;
  }

  HRESULT Stop() override {
    const HRESULT hr = CTransInPlaceFilter::Stop();
    std::lock_guard<std::mutex> lock(m_csSettings);
    // Stopping re-arms one-shot mode for the next run.
    m_bShotTaken = false;
    return hr;
  }

  HRESULT CheckInputType(const CMediaType* mtIn) override {
    if (!m_bRestricted) return S_OK;
    return m_mtAccept.MatchesPartial(mtIn) ? S_OK : S_FALSE;
  }

  // Runs on the streaming thread under the receive lock.
  HRESULT Transform(IMediaSample* pSample) override {
    CComPtr<ISampleGrabberCB> pCallback;
    LONG nMethod = kCallBuffer;
    bool bKeepBuffer = true;
    bool bReadsBuffer = false;
    {
      std::lock_guard<std::mutex> lock(m_csSettings);
      // In one-shot mode every sample after the first returns S_FALSE until SetOneShot or Stop
      // clears m_bShotTaken. The first sample counts as the shot even when no callback is set.
      if (m_bOneShot && m_bShotTaken) return S_FALSE;
      m_bShotTaken = true;
      pCallback = m_pCallback;
      nMethod = m_nCallbackMethod;
      bKeepBuffer = m_bBufferSamples;
      bReadsBuffer = m_bCallbackReadsBuffer;
    }
    if (!pCallback) return S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // When GetTime returns anything other than exactly S_OK, the callback gets time 0.
    const double time = pSample->GetTime(&start, &end) == S_OK ? double(start) / kUnitsPerSecond : 0.0;
    if (nMethod == kCallSample) {
      pCallback->SampleCB(time, pSample);
      return S_OK;
    }
    BYTE* pData = nullptr;
    const HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr)) return hr;
    const LONG cbData = pSample->GetActualDataLength();
    // The sample goes on downstream unchanged, as the callback only reads it.
    if (bReadsBuffer) {
      pCallback->BufferCB(time, pData, cbData);
      return S_OK;
    }
    // The callback gets a private copy, sized to this sample, so a write by the callback cannot
    // reach the sample that goes downstream.
    m_Buffer.resize(size_t(cbData));
    if (cbData > 0) std::memcpy(m_Buffer.data(), pData, size_t(cbData));
    pCallback->BufferCB(time, m_Buffer.data(), cbData);
    // With buffering off, swapping in an empty vector frees the copy's memory after the call. With
    // buffering on, the last copy stays in m_Buffer.
    if (!bKeepBuffer) std::vector<BYTE>().swap(m_Buffer);
    return S_OK;
  }

 private:
  CSampleGrabber(LPUNKNOWN pUnkOuter, HRESULT* phr) : CTransInPlaceFilter(pUnkOuter, CLSID_SampleGrabber, phr, false) {}

  // Under the filter lock: the partial type set, when one is.
  bool m_bRestricted = false;
  CMediaType m_mtAccept;

  // Settings that the streaming thread reads while the owner may change them.
  std::mutex m_csSettings;
  CComPtr<ISampleGrabberCB> m_pCallback;
  LONG m_nCallbackMethod = kCallBuffer;
  bool m_bOneShot = false;
  bool m_bShotTaken = false;
  bool m_bBufferSamples = false;
  bool m_bCallbackReadsBuffer = false;  // the callback takes the sample's own data

  std::vector<BYTE> m_Buffer;  // streaming thread only: the copy the buffer callback gets
};

// This static object ties CLSID_SampleGrabber to CreateInstance.
const CBuiltinClass g_sampleGrabberClass(CLSID_SampleGrabber, &CSampleGrabber::CreateInstance);

}  // namespace
