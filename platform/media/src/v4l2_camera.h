// V4L2 capture devices through libv4l2, which also converts the camera's own formats
// to 24-bit BGR.
#pragma once

#include <qlmedia/capture_device.h>

#include <memory>
#include <string>
#include <vector>

struct V4l2DeviceInfo {
  std::string path;      // /dev/videoN
  std::string cardName;  // the driver's name for the device, UTF-8
};

// Every /dev/videoN that offers single-planar video capture, by N.
std::vector<V4l2DeviceInfo> ListV4l2Devices();

// Reads the device's formats, inputs and controls; the device stays closed until Start.
HRESULT OpenV4l2Camera(const std::string& path, std::shared_ptr<CCaptureDevice>* ppDevice);
