/*
 * Implements ICaptureGraphBuilder2, registered as the builtin class for
 * CLSID_CaptureGraphBuilder2, over a graph that SetFiltergraph gives once. PinFits chooses pins by
 * direction, connection, the pin category read through IKsPropertySet, and the major types
 * offered. FindInterface and FindPin first let a filter with ICaptureUpstream gain a crossbar on
 * its open analog input. RenderStream joins a source output through an optional intermediate
 * filter to a sink.
 */
#include <qlmedia/capture_graph_builder.h>

#include <qlcom/builtin_class.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/graph_errors.h>
#include <qlmedia/pin_category.h>

#include "pin_list.h"

#include <new>

namespace {

constexpr WCHAR kCrossbarName[] = u"Analog Crossbar";

bool HasCategory(IPin* pPin, const GUID& category) {
  CComPtr<IKsPropertySet> pProperties;
  // A pin without IKsPropertySet, or one that can't report a category, counts as having no
  // category.
  if (FAILED(pPin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&pProperties)))) return false;
  GUID pinCategory = GUID_NULL;
  DWORD cbReturned = 0;
  if (FAILED(pProperties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &pinCategory, sizeof pinCategory,
                              &cbReturned))) {
    return false;
  }
  return IsEqualGUID(pinCategory, category);
}

bool HasMajorType(IPin* pPin, const GUID& majortype) {
  CComPtr<IEnumMediaTypes> pEnum;
  if (FAILED(pPin->EnumMediaTypes(&pEnum)) || !pEnum) return false;
  AM_MEDIA_TYPE* pmt = nullptr;
  bool bFound = false;
  // The loop stops at the first offered type with the wanted major type, and each type read is
  // freed.
  while (!bFound && pEnum->Next(1, &pmt, nullptr) == S_OK) {
    bFound = IsEqualGUID(pmt->majortype, majortype);
    DeleteMediaType(pmt);
  }
  return bFound;
}

bool PinFits(IPin* pPin, PIN_DIRECTION dir, const GUID* pCategory, const GUID* pType, BOOL fUnconnected) {
  if (DirectionOf(pPin) != dir) return false;
  // A null category or null type matches any pin.
  if (fUnconnected && PeerOf(pPin)) return false;
  if (pCategory != nullptr && !HasCategory(pPin, *pCategory)) return false;
  return pType == nullptr || HasMajorType(pPin, *pType);
}

class CCaptureGraphBuilder final : public CComUnknown, public ICaptureGraphBuilder2 {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CCaptureGraphBuilder(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_ICaptureGraphBuilder2)) {
      return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
    }
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT SetFiltergraph(IGraphBuilder* pfg) override {
    if (pfg == nullptr) return E_POINTER;
    if (m_pGraph) return E_UNEXPECTED;
    m_pGraph = pfg;
    return S_OK;
  }

  HRESULT GetFiltergraph(IGraphBuilder** ppfg) override {
    if (ppfg == nullptr) return E_POINTER;
    *ppfg = m_pGraph;
    if (!m_pGraph) return E_UNEXPECTED;
    m_pGraph->AddRef();
    return S_OK;
  }

  HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid, void** ppint) override;
  HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType, BOOL fUnconnected,
                  int num, IPin** ppPin) override;
  HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pIntermediate,
                       IBaseFilter* pSink) override;

 private:
  explicit CCaptureGraphBuilder(LPUNKNOWN pUnkOuter) : CComUnknown(pUnkOuter) {}

  // Puts the crossbar in front of a capture filter whose analog input is still open.
  void AddUpstreamFilters(IBaseFilter* pFilter);

  CComPtr<IGraphBuilder> m_pGraph;
};

void CCaptureGraphBuilder::AddUpstreamFilters(IBaseFilter* pFilter) {
  CComPtr<ICaptureUpstream> pUpstream;
  if (!m_pGraph || FAILED(pFilter->QueryInterface(IID_ICaptureUpstream, reinterpret_cast<void**>(&pUpstream)))) {
    return;
  }
  CComPtr<IPin> pAnalogIn;
  // When several inputs fit, the last one in pin order wins.
  for (const CComPtr<IPin>& pPin : PinsOf(pFilter)) {
    if (PinFits(pPin, PINDIR_INPUT, &PIN_CATEGORY_ANALOGVIDEOIN, nullptr, TRUE)) pAnalogIn = pPin;
  }
  CComPtr<IBaseFilter> pCrossbar;
  if (!pAnalogIn || FAILED(pUpstream->CreateCrossbar(&pCrossbar))) return;
  if (FAILED(m_pGraph->AddFilter(pCrossbar, kCrossbarName))) return;
  const CComPtr<IPin> pVideoOut = FirstPin(pCrossbar, PINDIR_OUTPUT, true);
  // A crossbar that can't connect straight to that input is taken out of the graph again. Failures
  // here are silent, and the callers go on without a crossbar.
  if (!pVideoOut || FAILED(m_pGraph->ConnectDirect(pVideoOut, pAnalogIn, nullptr))) m_pGraph->RemoveFilter(pCrossbar);
}

HRESULT CCaptureGraphBuilder::FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf, REFIID riid,
                                            void** ppint) {
  if (ppint == nullptr || pf == nullptr) return E_POINTER;
  *ppint = nullptr;
  AddUpstreamFilters(pf);
  // With a category, only the first output pin of that category is asked for the interface,
  // connected or not. Without a category, the filter is asked first, then each of its pins.
  if (pCategory != nullptr) {
    CComPtr<IPin> pPin;
    const HRESULT hr = FindPin(pf, PINDIR_OUTPUT, pCategory, pType, FALSE, 0, &pPin);
    if (FAILED(hr)) return hr;
    return pPin->QueryInterface(riid, ppint);
  }
  if (SUCCEEDED(pf->QueryInterface(riid, ppint))) return S_OK;
  for (const CComPtr<IPin>& pPin : PinsOf(pf)) {
    if (SUCCEEDED(pPin->QueryInterface(riid, ppint))) return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CCaptureGraphBuilder::FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory, const GUID* pType,
                                      BOOL fUnconnected, int num, IPin** ppPin) {
  if (ppPin == nullptr || pSource == nullptr) return E_POINTER;
  *ppPin = nullptr;
  CComPtr<IPin> pPin;
  // A pin given as the source must itself fit, and only as number 0.
  if (SUCCEEDED(pSource->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pPin)))) {
    if (num != 0 || !PinFits(pPin, pindir, pCategory, pType, fUnconnected)) return E_FAIL;
    *ppPin = pPin.Detach();
    return S_OK;
  }
  CComPtr<IBaseFilter> pFilter;
  if (FAILED(pSource->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)))) return E_NOINTERFACE;
  AddUpstreamFilters(pFilter);
  for (const CComPtr<IPin>& pCandidate : PinsOf(pFilter)) {
    // num counts fitting pins only, so num 1 skips the first fitting pin and returns the second.
    if (!PinFits(pCandidate, pindir, pCategory, pType, fUnconnected) || num-- > 0) continue;
    *ppPin = pCandidate;
    (*ppPin)->AddRef();
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CCaptureGraphBuilder::RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                           IBaseFilter* pIntermediate, IBaseFilter* pSink) {
  if (pSource == nullptr) return E_POINTER;
  if (!m_pGraph) return E_UNEXPECTED;
  CComPtr<IPin> pOut;
  // The source's output pin must still be unconnected.
  HRESULT hr = FindPin(pSource, PINDIR_OUTPUT, pCategory, pType, TRUE, 0, &pOut);
  if (FAILED(hr)) return hr;
  // A null intermediate or sink is skipped. After each link the stream goes on from that filter's
  // output as FirstPin gives it, which is null when the filter has none.
  for (IBaseFilter* pNext : {pIntermediate, pSink}) {
    if (pNext == nullptr) continue;
    const CComPtr<IPin> pIn = FirstPin(pNext, PINDIR_INPUT, true);
    // An intermediate without an output leaves the sink nothing to connect to.
    if (!pOut || !pIn) return VFW_E_CANNOT_CONNECT;
    hr = m_pGraph->Connect(pOut, pIn);
    if (FAILED(hr)) return hr;
    pOut = FirstPin(pNext, PINDIR_OUTPUT, true);
  }
  // Without a sink the stream must end where it is: no renderer is chosen here.
  return pSink == nullptr && pOut ? VFW_E_CANNOT_RENDER : S_OK;
}

const CBuiltinClass g_captureGraphBuilderClass(CLSID_CaptureGraphBuilder2, &CCaptureGraphBuilder::CreateInstance);

}  // namespace
