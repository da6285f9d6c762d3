// The source filter of a capture device.
//
// Pins: one output pin for each category the device offers ("Capture", "Preview",
// "VP"), each with IKsPropertySet telling its category; the capture and preview pins
// also have IAMStreamConfig over the device's formats. A device with two or more video
// inputs adds the input pin "Analog Video In" (PIN_CATEGORY_ANALOGVIDEOIN) and the
// ICaptureUpstream interface that makes its crossbar. A device with controls offers
// them through IVideoDeviceControls and names their property page through
// ISpecifyPropertyPages (video_controls.h).
//
// Pausing from stopped opens the device in the format of the connected capture or
// preview pin and starts the filter's streaming thread; frames are read and delivered
// only while the filter runs, each to every connected capture and preview pin, stamped
// with stream times from the frame count. Stop ends the thread before it returns.
#pragma once

#include <qlmedia/capture_device.h>
#include <qlmedia/media_interfaces.h>

#include <memory>

inline constexpr CLSID CLSID_VideoCaptureSource = {
    0x08b8ada1, 0x947f, 0x4798, {0x82, 0x51, 0xef, 0x88, 0x2d, 0xe6, 0x24, 0xb8}};

// The filter, with one reference through riid.
HRESULT CreateCaptureSource(std::shared_ptr<CCaptureDevice> pDevice, REFIID riid, void** ppv);
