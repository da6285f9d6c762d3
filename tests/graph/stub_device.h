// A capture device with one RGB24 format, no inputs and no controls, whose Start
// answers as it is told; it delivers no frames.
#pragma once

#include <qlmedia/capture_device.h>
#include <qlmedia/pin_category.h>
#include <qlmedia/video_types.h>

// Answers every call without a device: input routing and control calls fail with E_INVALIDARG,
// RoutedInput reports -1, Interrupt and Stop do nothing, and ReadFrame returns S_FALSE on every
// call.
class CStubDevice final : public CCaptureDevice {
 public:
  explicit CStubDevice(HRESULT hrStart = S_OK) : m_hrStart(hrStart) {}

  std::vector<GUID> PinCategories() const override { return {PIN_CATEGORY_CAPTURE}; }
  const std::vector<DeviceFormat>& Formats() const override { return m_formats; }
  const std::vector<DeviceInput>& Inputs() const override { return m_inputs; }
  LONG RoutedInput(bool) override { return -1; }
  HRESULT RouteInput(LONG) override { return E_INVALIDARG; }
  const std::vector<DeviceControl>& Controls() const override { return m_controls; }
  HRESULT GetControl(DWORD, LONG*) override { return E_INVALIDARG; }
  HRESULT SetControl(DWORD, LONG) override { return E_INVALIDARG; }
  // Start's result is the only configurable answer, given to the constructor, so a test can make
  // the stream start fail with a chosen HRESULT.
  HRESULT Start(const DeviceFormat&) override { return m_hrStart; }
  HRESULT ReadFrame(BYTE*, LONG, LONG*) override { return S_FALSE; }
  void Interrupt() override {}
  void Stop() override {}

 private:
  const HRESULT m_hrStart;
  // The lists are const members, so Formats, Inputs and Controls return the same references for
  // the object's whole life.
  const std::vector<DeviceFormat> m_formats = {{MEDIASUBTYPE_RGB24, 32, 24, 333333}};
  const std::vector<DeviceInput> m_inputs;
  const std::vector<DeviceControl> m_controls;
};
