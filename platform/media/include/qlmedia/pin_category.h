// Pin categories: what a capture filter's pin is for (capture, preview, video port,
// analog video in), read through the pin's IKsPropertySet.
#pragma once

#include <qlcom/unknown.h>

inline constexpr IID IID_IKsPropertySet = {
    0xe5ab5284, 0x0dbb, 0x4ccd, {0x94, 0x23, 0xfc, 0xaf, 0x7a, 0x2b, 0x49, 0x63}};

// The property set of pins, and its one property here: the category, a GUID.
inline constexpr GUID AMPROPSETID_Pin = {0xd4bb49ba, 0x7f3e, 0x40e4, {0x89, 0x2d, 0x3f, 0xd7, 0x9c, 0x48, 0x64, 0xc4}};
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;

inline constexpr GUID PIN_CATEGORY_CAPTURE = {
    0xe203cf6a, 0xfbec, 0x4487, {0xbe, 0x7c, 0x10, 0xd3, 0x6d, 0x3a, 0x41, 0x45}};
inline constexpr GUID PIN_CATEGORY_PREVIEW = {
    0x088ce61c, 0xd04e, 0x4402, {0x92, 0xdc, 0xb7, 0x67, 0xd9, 0x97, 0xf9, 0x1b}};
inline constexpr GUID PIN_CATEGORY_VIDEOPORT = {
    0x3bb7d443, 0x5773, 0x419f, {0xb5, 0xe4, 0x0d, 0x18, 0x10, 0x06, 0x0c, 0x97}};
inline constexpr GUID PIN_CATEGORY_ANALOGVIDEOIN = {
    0x28a9b05b, 0xdd2b, 0x44b8, {0xa4, 0xa9, 0x1e, 0x69, 0x80, 0x21, 0x3c, 0xfe}};

// QuerySupported answers a combination of these.
constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

struct IKsPropertySet : public IUnknown {
  virtual HRESULT Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                      DWORD cbPropData) = 0;
  virtual HRESULT Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                      DWORD cbPropData, DWORD* pcbReturned) = 0;
  virtual HRESULT QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) = 0;
};

// IKsPropertySet of a pin with a fixed category: the category can be read, nothing set.
// A pin derives from it beside its other interfaces; its DECLARE_IUNKNOWN answers for
// this interface's IUnknown too.
class CPinCategoryProperty : public IKsPropertySet {
 public:
  explicit CPinCategoryProperty(const GUID& category) : m_category(category) {}
  virtual ~CPinCategoryProperty() = default;

  HRESULT Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
              DWORD cbPropData) override;
  HRESULT Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
              DWORD cbPropData, DWORD* pcbReturned) override;
  HRESULT QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

  const GUID& Category() const { return m_category; }

 private:
  const GUID m_category;
};
