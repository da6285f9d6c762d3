// The system device enumerator: the capture devices of the machine, each named by a
// moniker that gives its property bag ("FriendlyName") and binds its source filter.
//
// The video input category lists, in this order:
//  - V4L2 capture devices: every /dev/videoN that offers video capture, by N; the
//    friendly name is the driver's card name. Left out when QUORBEL_V4L2 is "0".
//  - The synthetic cameras named in QUORBEL_TEST_CAMERAS (synthetic_camera.h).
// The list is read afresh by every CreateClassEnumerator.
#pragma once

#include <qlmedia/media_interfaces.h>

inline constexpr CLSID CLSID_SystemDeviceEnum = {
    0xc876edc1, 0x25f6, 0x46bb, {0xbe, 0xc2, 0x9e, 0x4a, 0x4e, 0x74, 0x06, 0xba}};
inline constexpr CLSID CLSID_VideoInputDeviceCategory = {
    0x376f7681, 0xf942, 0x4215, {0xaa, 0xaf, 0x72, 0x57, 0x2f, 0xd1, 0xfb, 0xee}};

inline constexpr IID IID_ICreateDevEnum = {
    0xd050993d, 0xaae4, 0x44e2, {0xb5, 0x0e, 0xed, 0xe5, 0xc3, 0xc1, 0x66, 0x26}};
inline constexpr IID IID_IEnumMoniker = {0x9aa8ce00, 0x35d9, 0x4d9b, {0xbb, 0xec, 0x8e, 0x00, 0x06, 0xf4, 0xdf, 0x0a}};
inline constexpr IID IID_IMoniker = {0x8c34472d, 0xf582, 0x4d2c, {0x9c, 0x19, 0xb2, 0x1d, 0xda, 0x0b, 0xb2, 0xea}};

struct IBindCtx;

// The name of one device.
struct IMoniker : public IUnknown {
  // IID_IBaseFilter: a new source filter over the device. pbc and pmkToLeft are not used.
  virtual HRESULT BindToObject(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) = 0;
  // IID_IPropertyBag: the device's properties.
  virtual HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) = 0;
};

struct IEnumMoniker : public IUnknown {
  virtual HRESULT Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** ppenum) = 0;
};

struct ICreateDevEnum : public IUnknown {
  // S_OK with an enumerator of the category's devices; S_FALSE and no enumerator when
  // the category has none (also for a category that is not known). dwFlags is not used.
  virtual HRESULT CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD dwFlags) = 0;
};
