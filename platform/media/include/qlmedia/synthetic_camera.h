// Synthetic cameras: deterministic capture devices that draw a scripted scene, for
// tests, CI and machines without a camera. They are named in the environment variable
// QUORBEL_TEST_CAMERAS and listed by the system device enumerator after the real ones.
//
// Syntax: cameras separated by ";", each a friendly name optionally followed by ":"
// and options "key=value" separated by ",". Names may repeat; they cannot hold ";" or
// ":"; blanks around names, keys and values are dropped. Example:
//
//   QUORBEL_TEST_CAMERAS="Desk Camera;Door Camera:inputs=tuner/tuner+composite/line+svideo,pace=fast"
//
// Options (defaults in brackets):
//   formats=F+F...  formats in order, each WxH or WxH/FOURCC, FOURCC one of RGB24,
//                   YUY2 (or YUYV), NV12, I420, MJPG [176x144, 320x240, 352x288,
//                   640x480, 704x576, all RGB24]
//   fps=N           frames per second, 1 to 240 [30]
//   pace=P          "realtime" (one frame every 1/fps s) or "fast" (as fast as
//                   frames are taken) [realtime]
//   seed=N          seed of the noise [1]
//   noise=N         noise amplitude, 0 to 64, added to every pixel [8]
//   background=RRGGBB  background colour [406080]
//   object=RRGGBB   colour of the moving square [E0E0E0]
//   size=N          side of the square in percent of the frame height, 1 to 100 [25]
//   speed=N         pixels the square moves right per frame, 0 to 1000 [4]
//   inputs=I+I...   crossbar video inputs in order, each a connector optionally with
//                   "/" and the audio connector that goes with it. Video connectors:
//                   tuner, composite, svideo, rgb, yryby, serial, parallel, scsi, aux,
//                   1394, usb, decoder, encoder; audio: tuner, line, mic, aes, spdif,
//                   scsi, aux, 1394, usb, decoder. Fewer than two video inputs: no
//                   crossbar [none]
//   pins=P+P...     output pins: capture, preview, videoport [capture]
//
// The scene of frame n (counted from the start of capture): the background, rotated
// once per routed video input index (input k shows the colour with red moved to green,
// green to blue, blue to red, k times); a square of the object colour, centred
// vertically, whose left edge is at (n * speed) mod (width + side) - side; noise in
// [-noise, noise] from the seed, the frame number and the pixel, the same on all three
// channels; then the controls: Brightness (-64 to 64, added to every channel),
// Horizontal Flip (mirrors the picture) and Power Line Frequency (a menu with no
// effect on the picture).
#pragma once

#include <qlmedia/capture_device.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SyntheticCameraConfig {
  std::string name;
  std::vector<DeviceFormat> formats;
  bool bRealTime = true;
  uint32_t seed = 1;
  int noise = 8;
  BYTE background[3] = {0x40, 0x60, 0x80};  // red, green, blue
  BYTE object[3] = {0xE0, 0xE0, 0xE0};
  int objectSize = 25;  // percent of the frame height
  int speed = 4;        // pixels per frame
  std::vector<DeviceInput> inputs;
  std::vector<GUID> pins;
};

// The cameras that the text names. A camera with an error is left out, and the error
// is described in pErrors when given.
std::vector<SyntheticCameraConfig> ParseTestCameras(const std::string& text, std::vector<std::string>* pErrors);

// What the scene depends on besides the camera and the frame number.
struct SceneSettings {
  int videoInput = 0;  // index among the video inputs
  LONG brightness = 0;
  bool bMirror = false;
};

// Draws frame n as top-down rows of blue, green, red (width * 3 bytes each).
void RenderScene(const SyntheticCameraConfig& camera, const SceneSettings& settings, LONG width, LONG height,
                 int64_t frameNumber, BYTE* pBgr);

std::shared_ptr<CCaptureDevice> CreateSyntheticCamera(const SyntheticCameraConfig& camera);
