/*
 * Builds a crossbar filter from caller-supplied lists of input and output connectors, an initial
 * routing table and an optional route hook. The filter exposes one pin per connector, with inputs
 * first and outputs after them. Those pins only negotiate an analog audio or video major type,
 * chosen from the connector's physical type, and no samples pass through them. Route checks the
 * pair through CanRoute, lets the hook refuse the change, and only then records it in the table
 * that get_IsRoutedTo reads; both hold the filter lock while doing so. CreateCrossbarFilter
 * allocates the filter and hands back the requested interface.
 */
#include <qlmedia/crossbar_filter.h>

#include <qlmedia/base_filter.h>
#include <qlmedia/media_errors.h>

#include <memory>
#include <new>
#include <string>

namespace {

// Audio connectors map to analog audio; every other physical type maps to analog video.
const GUID& AnalogTypeOf(LONG physicalType) {
  return IsAudioConnector(physicalType) ? MEDIATYPE_AnalogAudio : MEDIATYPE_AnalogVideo;
}

// CheckMediaType compares only the major type, so a type with no format block is enough for two
// pins of the same kind to agree.
CMediaType AnalogMediaType(LONG physicalType) {
  CMediaType mt(AnalogTypeOf(physicalType));
  mt.SetFormatType(&FORMAT_None);
  return mt;
}

class CCrossbarFilter;

// A pin of the crossbar: it only connects, no samples pass it.
class CCrossbarPin final : public CBasePin {
 public:
  CCrossbarPin(CBaseFilter* pFilter, std::recursive_mutex* pLock, const std::u16string& name, PIN_DIRECTION dir,
               LONG physicalType)
      : CBasePin(pFilter, pLock, nullptr, name.c_str(), dir), m_physicalType(physicalType) {}

  // Subtype and format are not looked at. S_FALSE, not an error code, is how rejection is
  // reported.
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return IsEqualGUID(pmt->majortype, AnalogTypeOf(m_physicalType)) ? S_OK : S_FALSE;
  }
  // Exactly one type is offered, at position 0. Any other position, negative ones included,
  // reports the end of the list.
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = AnalogMediaType(m_physicalType);
    return S_OK;
  }
  // Stream and flush notifications are accepted and ignored because these pins carry no data.
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

 private:
  // Fixed at construction; it decides the pin's only acceptable major type.
  const LONG m_physicalType;
};

class CCrossbarFilter final : public CBaseFilter, public IAMCrossbar {
 public:
  CCrossbarFilter(std::vector<CrossbarPin> inputs, std::vector<CrossbarPin> outputs, std::vector<LONG> routes,
                  CrossbarRouteHook onRoute)
      : CBaseFilter(nullptr, GUID_NULL),
        m_inputs(std::move(inputs)),
        m_outputs(std::move(outputs)),
        m_routes(std::move(routes)),
        m_onRoute(std::move(onRoute)) {
    // Gives the table exactly one entry per output. Outputs with no supplied route get -1, meaning
    // unrouted: 3 outputs with routes {1} become {1, -1, -1}, and extra entries are dropped.
    m_routes.resize(m_outputs.size(), -1);
    // Inputs take pin indexes 0 to inputs-1, and outputs follow. With 2 inputs and 3 outputs,
    // GetPin(2) is "Output 0" and GetPin(4) is "Output 2".
    for (size_t i = 0; i < m_inputs.size(); ++i) {
      m_pins.push_back(std::make_unique<CCrossbarPin>(this, &m_csFilter, u"Input " + Number(i), PINDIR_INPUT,
                                                      m_inputs[i].physicalType));
    }
    for (size_t i = 0; i < m_outputs.size(); ++i) {
      m_pins.push_back(std::make_unique<CCrossbarPin>(this, &m_csFilter, u"Output " + Number(i), PINDIR_OUTPUT,
                                                      m_outputs[i].physicalType));
    }
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Only IAMCrossbar is answered here; every other interface goes to the base filter.
    if (IsEqualGUID(riid, IID_IAMCrossbar)) return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return int(m_pins.size()); }
  // Any out-of-range index, negative included, yields null.
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? m_pins[size_t(n)].get() : nullptr; }

  // The output count comes first in the parameter order, matching IAMCrossbar.
  HRESULT get_PinCounts(LONG* OutputPinCount, LONG* InputPinCount) override {
    if (OutputPinCount == nullptr || InputPinCount == nullptr) return E_POINTER;
    *OutputPinCount = LONG(m_outputs.size());
    *InputPinCount = LONG(m_inputs.size());
    return S_OK;
  }

  HRESULT CanRoute(LONG OutputPinIndex, LONG InputPinIndex) override {
    // Each index is checked against its own list. Either one out of range gives E_INVALIDARG
    // before any kind test.
    if (!IsOutput(OutputPinIndex) || !IsInput(InputPinIndex)) return E_INVALIDARG;
    const CrossbarPin& input = m_inputs[size_t(InputPinIndex)];
    // A route needs both connectors to be audio or both to be non-audio, and the input must be
    // marked routable. S_FALSE means a valid pair that cannot be routed.
    const bool bSameKind =
        IsAudioConnector(input.physicalType) == IsAudioConnector(m_outputs[size_t(OutputPinIndex)].physicalType);
    return bSameKind && input.bRoutable ? S_OK : S_FALSE;
  }

  HRESULT Route(LONG OutputPinIndex, LONG InputPinIndex) override {
    if (!IsOutput(OutputPinIndex)) return E_INVALIDARG;
    // An input of -1 clears the output's route and skips CanRoute. Any other input must get S_OK
    // from CanRoute, so both an out-of-range input and an unroutable pair give E_INVALIDARG.
    if (InputPinIndex != -1 && CanRoute(OutputPinIndex, InputPinIndex) != S_OK) return E_INVALIDARG;
    // The lock covers both the hook and the table write, so concurrent Route calls reach the hook
    // and the table in the same order.
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    if (m_onRoute) {
      const HRESULT hr = m_onRoute(OutputPinIndex, InputPinIndex);
      // A failing hook leaves the recorded route unchanged and its error goes back to the caller.
      if (FAILED(hr)) return hr;
    }
    m_routes[size_t(OutputPinIndex)] = InputPinIndex;
    return S_OK;
  }

  // Writes the stored input index, or -1 for an output with no route.
  HRESULT get_IsRoutedTo(LONG OutputPinIndex, LONG* InputPinIndex) override {
    if (InputPinIndex == nullptr) return E_POINTER;
    if (!IsOutput(OutputPinIndex)) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> lock(m_csFilter);
    *InputPinIndex = m_routes[size_t(OutputPinIndex)];
    return S_OK;
  }

  // IsInputPin picks which list PinIndex counts in. The related index and physical type are copied
  // straight from the caller's descriptor.
  HRESULT get_CrossbarPinInfo(BOOL IsInputPin, LONG PinIndex, LONG* PinIndexRelated, LONG* PhysicalType) override {
    if (PinIndexRelated == nullptr || PhysicalType == nullptr) return E_POINTER;
    if (IsInputPin ? !IsInput(PinIndex) : !IsOutput(PinIndex)) return E_INVALIDARG;
    const CrossbarPin& pin = (IsInputPin ? m_inputs : m_outputs)[size_t(PinIndex)];
    *PinIndexRelated = pin.related;
    *PhysicalType = pin.physicalType;
    return S_OK;
  }

 private:
  // Decimal digits are ASCII, so widening each char gives the UTF-16 form; for example, 12 becomes
  // u"12".
  static std::u16string Number(size_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
  }
  bool IsInput(LONG index) const { return index >= 0 && size_t(index) < m_inputs.size(); }
  bool IsOutput(LONG index) const { return index >= 0 && size_t(index) < m_outputs.size(); }

  const std::vector<CrossbarPin> m_inputs;
  const std::vector<CrossbarPin> m_outputs;
  std::vector<LONG> m_routes;  // guarded by the filter lock
  const CrossbarRouteHook m_onRoute;
  std::vector<std::unique_ptr<CCrossbarPin>> m_pins;
};

}  // namespace

// The vectors and hook are moved into the new filter. QueryNew takes the nothrow allocation and
// fills *ppv with riid.
HRESULT CreateCrossbarFilter(std::vector<CrossbarPin> inputs, std::vector<CrossbarPin> outputs,
                             std::vector<LONG> initialRoutes, CrossbarRouteHook onRoute, REFIID riid, void** ppv) {
  return CComUnknown::QueryNew(new (std::nothrow) CCrossbarFilter(std::move(inputs), std::move(outputs),
                                                                  std::move(initialRoutes), std::move(onRoute)),
                               riid, ppv);
}
