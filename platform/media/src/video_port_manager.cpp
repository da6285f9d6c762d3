/*
 * Defines a video filter whose only pin is an input that accepts nothing but video of subtype
 * MEDIASUBTYPE_VPVideo, and pairs CLSID_VideoPortManager with CreateInstance through
 * g_videoPortManagerClass; the filter creates its pin when it is constructed.
 */
#include <qlmedia/video_port_manager.h>

#include <qlcom/builtin_class.h>
#include <qlmedia/base_filter.h>
#include <qlmedia/input_pin.h>

#include <memory>
#include <new>

namespace {

class CVideoPortManager final : public CBaseFilter {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CVideoPortManager(pUnkOuter), riid, ppv);
  }

  int GetPinCount() override { return 1; }
  // Index 0 is the only pin; every other index gives null.
  CBasePin* GetPin(int n) override { return n == 0 ? m_pInput.get() : nullptr; }

 private:
  class CInputPin final : public CBaseInputPin {
   public:
    // The pin is built with its owning filter and uses that filter's m_csFilter as its lock.
    CInputPin(CVideoPortManager* pFilter, HRESULT* phr)
        : CBaseInputPin(pFilter, &pFilter->m_csFilter, phr, u"VP Input") {}

    HRESULT CheckMediaType(const CMediaType* pmt) override {
      // Any other major type or subtype is refused with S_FALSE.
      return IsEqualGUID(*pmt->Type(), MEDIATYPE_Video) && IsEqualGUID(*pmt->Subtype(), MEDIASUBTYPE_VPVideo) ? S_OK
                                                                                                              : S_FALSE;
    }
  };

  explicit CVideoPortManager(LPUNKNOWN pUnkOuter) : CBaseFilter(pUnkOuter, CLSID_VideoPortManager) {
    HRESULT hr = S_OK;
    m_pInput = std::make_unique<CInputPin>(this, &hr);
  }

  std::unique_ptr<CInputPin> m_pInput;
};

const CBuiltinClass g_videoPortManagerClass(CLSID_VideoPortManager, &CVideoPortManager::CreateInstance);

}  // namespace
