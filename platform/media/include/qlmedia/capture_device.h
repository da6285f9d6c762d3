// A video capture device as its source filter sees it: the formats it delivers, the
// inputs its crossbar routes, its controls, and its frames. Real cameras (V4L2) and the
// synthetic test cameras implement it, so that one source filter serves both.
//
// Formats, inputs and controls are known when the device object is made. Start opens
// the device for capture and Stop releases it. Inputs and controls may be changed from
// any thread at any time, also while frames are read.
#pragma once

#include <qlmedia/video_info.h>

#include <string>
#include <utility>
#include <vector>

// One format: MEDIASUBTYPE_RGB24 (bottom-up DIB rows), _YUY2, _NV12, _I420 or _MJPG.
struct DeviceFormat {
  GUID subtype;
  LONG width;
  LONG height;
  REFERENCE_TIME frameInterval;  // 100 ns units
};

// One crossbar input: video inputs come first, then audio inputs.
struct DeviceInput {
  LONG physicalType;  // PhysicalConnectorType
  LONG related;       // index of the paired input of the other kind, or -1
};

enum class DeviceControlKind { Integer, Boolean, Menu };

struct DeviceControl {
  DWORD id;
  std::string name;  // UTF-8
  DeviceControlKind kind;
  LONG minimum;
  LONG maximum;
  LONG step;
  LONG defaultValue;
  std::vector<std::pair<LONG, std::string>> items;  // a menu's values and their names
};

class CCaptureDevice {
 public:
  virtual ~CCaptureDevice() = default;

  // The categories of the output pins the device offers, in pin order.
  virtual std::vector<GUID> PinCategories() const = 0;
  virtual const std::vector<DeviceFormat>& Formats() const = 0;

  // A device with fewer than two video inputs has no crossbar.
  virtual const std::vector<DeviceInput>& Inputs() const = 0;
  // The input routed now among the video inputs (bAudio FALSE) or the audio inputs,
  // as an index into Inputs(); -1 when there is none.
  virtual LONG RoutedInput(bool bAudio) = 0;
  virtual HRESULT RouteInput(LONG index) = 0;

  virtual const std::vector<DeviceControl>& Controls() const = 0;
  virtual HRESULT GetControl(DWORD id, LONG* pValue) = 0;
  virtual HRESULT SetControl(DWORD id, LONG value) = 0;

  // Opens the device for capture in one of its formats.
  virtual HRESULT Start(const DeviceFormat& format) = 0;
  // Waits for the next frame and copies it into the buffer: S_OK with its length,
  // S_FALSE once Interrupt was called, a failure when the device fails.
  virtual HRESULT ReadFrame(BYTE* pBuffer, LONG cbBuffer, LONG* pcbFrame) = 0;
  // Makes a waiting ReadFrame, and every later one until the next Start, return S_FALSE.
  virtual void Interrupt() = 0;
  virtual void Stop() = 0;
};
