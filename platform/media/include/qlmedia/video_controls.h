// The controls of a capture device (brightness, flips, power-line frequency ...) as its
// source filter offers them, and the property page that shows them: a slider for each
// number, a check box for each switch and a list for each menu. A change reaches the
// device at once; Apply and OK keep it, and closing the frame without them puts back
// the values the device had when the page was given the filter.
#pragma once

#include <qlmedia/capture_device.h>
#include <qlcom/unknown.h>

#include <vector>

inline constexpr IID IID_IVideoDeviceControls = {
    0xf96d1a3e, 0x3b20, 0x43e8, {0x9c, 0x6b, 0xc6, 0x1d, 0x91, 0xad, 0x93, 0x8b}};
inline constexpr CLSID CLSID_VideoControlsPage = {
    0x87c88924, 0x8116, 0x4fd1, {0x92, 0x6d, 0xb1, 0xe1, 0x21, 0xa7, 0xd9, 0x5b}};

// The page's dialog template; the controls of control i are IDC_VIDEO_CONTROL + i (the
// slider, check box or list), IDC_VIDEO_CONTROL_LABEL + i (its name) and, for sliders,
// IDC_VIDEO_CONTROL_VALUE + i (the number).
constexpr UINT IDD_VIDEO_CONTROLS_PAGE = 0x7F20;
constexpr int IDC_VIDEO_CONTROL = 0x3200;
constexpr int IDC_VIDEO_CONTROL_LABEL = 0x3400;
constexpr int IDC_VIDEO_CONTROL_VALUE = 0x3600;

// Offered by a capture source whose device has controls, beside ISpecifyPropertyPages.
struct IVideoDeviceControls : public IUnknown {
  // The device's controls; the list lives as long as the object.
  virtual const std::vector<DeviceControl>& Controls() = 0;
  virtual HRESULT GetControl(DWORD id, LONG* pValue) = 0;
  virtual HRESULT SetControl(DWORD id, LONG value) = 0;
};
