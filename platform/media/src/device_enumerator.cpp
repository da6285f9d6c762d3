/*
 * Serves the system device enumerator for the video input category only. It lists V4L2 devices
 * unless QUORBEL_V4L2 is "0", followed by synthetic cameras described in QUORBEL_TEST_CAMERAS.
 * Each device becomes a moniker holding its friendly name and an opener. Binding the moniker to
 * storage gives a property bag with FriendlyName, and binding it to an object opens the device and
 * wraps it in a capture source. The list is rebuilt on every CreateClassEnumerator call, so the
 * enumerator object registered at static initialization holds no device state of its own.
 */
#include <qlmedia/device_enum.h>

#include <qlcom/builtin_class.h>
#include <qlcom/com_ptr.h>
#include <qlmedia/capture_source.h>
#include <qlmedia/property_bag.h>
#include <qlmedia/synthetic_camera.h>
#include <qlwin/codepage.h>

#include "interface_enum.h"
#include "v4l2_camera.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// The name shown to callers plus a deferred opener, so no device is opened until its moniker is
// bound.
struct VideoDevice {
  std::u16string friendlyName;
  std::function<HRESULT(std::shared_ptr<CCaptureDevice>*)> open;
};

std::u16string Utf16(const std::string& text) {
  // Passing -1 makes the measured length include the terminator. For "cam" that is 4, and the
  // result is resized to 3.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  // A failed or invalid conversion yields an empty string rather than an error.
  if (length <= 0) return std::u16string();
  std::u16string wide(size_t(length), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(size_t(length) - 1);
  return wide;
}

// Errors in QUORBEL_TEST_CAMERAS are told once for each text of the variable.
void ReportCameraErrors(const std::string& text, const std::vector<std::string>& errors) {
  // Function statics shared by every thread; the lock makes the compare-and-remember step on
  // reported atomic.
  static std::mutex mutex;
  static std::string reported;
  std::lock_guard<std::mutex> lock(mutex);
  // An error-free text returns before reported changes, so the remembered text stays the last one
  // that had errors. Repeated enumerations with the same faulty text print only once.
  if (errors.empty() || text == reported) return;
  reported = text;
  for (const std::string& error : errors) std::fprintf(stderr, "QUORBEL_TEST_CAMERAS: %s\n", error.c_str());
}

std::vector<VideoDevice> ListVideoDevices() {
  std::vector<VideoDevice> devices;
  const char* pV4l2 = std::getenv("QUORBEL_V4L2");
  // Listing is on when the variable is unset or holds anything other than exactly "0".
  if (pV4l2 == nullptr || std::strcmp(pV4l2, "0") != 0) {
    for (const V4l2DeviceInfo& info : ListV4l2Devices()) {
      // The path is copied so the opener stays valid after info goes away.
      const std::string path = info.path;
      devices.push_back(
          {Utf16(info.cardName), [path](std::shared_ptr<CCaptureDevice>* pp) { return OpenV4l2Camera(path, pp); }});
    }
  }
  // Synthetic cameras are appended after the V4L2 devices and follow them in enumeration order.
  if (const char* pCameras = std::getenv("QUORBEL_TEST_CAMERAS")) {
    std::vector<std::string> errors;
    for (const SyntheticCameraConfig& camera : ParseTestCameras(pCameras, &errors)) {
      // The config is captured by value. Each bind builds a fresh synthetic camera, and this
      // opener always reports S_OK.
      devices.push_back({Utf16(camera.name), [camera](std::shared_ptr<CCaptureDevice>* pp) {
                           *pp = CreateSyntheticCamera(camera);
                           return S_OK;
                         }});
    }
    // Reported after listing, and only when the parse produced errors.
    ReportCameraErrors(pCameras, errors);
  }
  return devices;
}

class CPropertyBag final : public CComUnknown, public IPropertyBag {
 public:
  explicit CPropertyBag(std::vector<std::pair<std::u16string, std::u16string>> values)
      : CComUnknown(nullptr), m_values(std::move(values)) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IPropertyBag)) return GetInterface(static_cast<IPropertyBag*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // Only names held in m_values are found; an unknown name gives E_INVALIDARG. The VARIANT must be
  // empty or already a BSTR, otherwise DISP_E_TYPEMISMATCH; on success it holds a newly allocated
  // BSTR copy.
  HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) override {
    if (pszPropName == nullptr || pVar == nullptr) return E_POINTER;
    for (const auto& [name, value] : m_values) {
      // The first entry whose name equals pszPropName wins.
      if (name != pszPropName) continue;
      if (pVar->vt != VT_EMPTY && pVar->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      const BSTR bstr = SysAllocString(value.c_str());
      if (bstr == nullptr) return E_OUTOFMEMORY;
      pVar->vt = VT_BSTR;
      pVar->bstrVal = bstr;
      return S_OK;
    }
    return E_INVALIDARG;
  }

 private:
  const std::vector<std::pair<std::u16string, std::u16string>> m_values;
};

class CDeviceMoniker final : public CComUnknown, public IMoniker {
 public:
  explicit CDeviceMoniker(VideoDevice device) : CComUnknown(nullptr), m_device(std::move(device)) {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IMoniker)) return GetInterface(static_cast<IMoniker*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // The bind context and left moniker are ignored. Every bind runs the opener again, so two binds
  // give two separate capture sources; *ppvResult stays null when opening fails.
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riidResult, void** ppvResult) override {
    if (ppvResult == nullptr) return E_POINTER;
    *ppvResult = nullptr;
    std::shared_ptr<CCaptureDevice> pDevice;
    const HRESULT hr = m_device.open(&pDevice);
    if (FAILED(hr)) return hr;
    return CreateCaptureSource(std::move(pDevice), riidResult, ppvResult);
  }

  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppvObj) override {
    if (ppvObj == nullptr) return E_POINTER;
    *ppvObj = nullptr;
    // Storage binding offers only IPropertyBag, and the bag holds just FriendlyName.
    if (!IsEqualGUID(riid, IID_IPropertyBag)) return E_NOINTERFACE;
    return QueryNew(new (std::nothrow) CPropertyBag({{u"FriendlyName", m_device.friendlyName}}), riid, ppvObj);
  }

 private:
  const VideoDevice m_device;
};

using CEnumMoniker = CInterfaceEnum<IEnumMoniker, IMoniker, IID_IEnumMoniker>;

class CSystemDeviceEnum final : public CComUnknown, public ICreateDevEnum {
 public:
  static HRESULT CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, LPVOID* ppv) {
    return QueryNew(new (std::nothrow) CSystemDeviceEnum(pUnkOuter), riid, ppv);
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_ICreateDevEnum)) return GetInterface(static_cast<ICreateDevEnum*>(this), ppv);
    return CComUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // Flags are ignored. Any category other than video input gets S_FALSE with a null enumerator, as
  // does an empty device list.
  HRESULT CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD) override {
    if (ppEnumMoniker == nullptr) return E_POINTER;
    *ppEnumMoniker = nullptr;
    if (!IsEqualGUID(clsidDeviceClass, CLSID_VideoInputDeviceCategory)) return S_FALSE;
    // held keeps each new moniker under a CComPtr for the length of the call, while monikers is
    // the plain pointer list handed to the enumerator.
    std::vector<CComPtr<IMoniker>> held;
    std::vector<IMoniker*> monikers;
    for (VideoDevice& device : ListVideoDevices()) {
      auto* pMoniker = new (std::nothrow) CDeviceMoniker(std::move(device));
      if (pMoniker == nullptr) return E_OUTOFMEMORY;
      held.emplace_back(pMoniker);
      monikers.push_back(pMoniker);
    }
    if (monikers.empty()) return S_FALSE;
    auto* pEnum = new (std::nothrow) CEnumMoniker(monikers);
    if (pEnum == nullptr) return E_OUTOFMEMORY;
    // The enumerator goes back with one reference, which the caller owns.
    pEnum->AddRef();
    *ppEnumMoniker = pEnum;
    return S_OK;
  }

 private:
  explicit CSystemDeviceEnum(LPUNKNOWN pUnkOuter) : CComUnknown(pUnkOuter) {}
};

// Makes CreateInstance reachable under CLSID_SystemDeviceEnum from static initialization on.
const CBuiltinClass g_systemDeviceEnumClass(CLSID_SystemDeviceEnum, &CSystemDeviceEnum::CreateInstance);

}  // namespace
