// What the program and the motion detector filter agree on: the zone record, the
// filter's control interface with its parameter codes, and the identifiers of the
// filter, its property page and the interface.
#pragma once

#include <qlcom/unknown.h>

// One detection zone. Coordinates are frame pixels with row 0 at the top; right and
// bottom are exclusive.
struct MOTION_ZONE {
  LONG bEnabled;  // nonzero: the zone takes part in detection and its target mark is drawn
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
  LONG crColor;     // outline colour, 0x00BBGGRR
  LONG nMode;       // MOTION_MODE_BORDER: the border rule; any other value: the area rule
  LONG nThreshold;  // a pixel moves when its grey values differ by more than this
};
static_assert(sizeof(MOTION_ZONE) == 32, "MOTION_ZONE is eight 32-bit fields");

// A zone table always travels whole: this many records, 192 bytes.
constexpr int MOTION_ZONE_COUNT = 6;

// Macros with the same values as the image-analysis library's header, so that either
// header may come first.
#define MOTION_MODE_AREA 1
#define MOTION_MODE_BORDER 2

// Parameter codes of IMotionControl::GetParam and SetParam.
constexpr int MOTION_PARAM_ZONES = 1;     // the MOTION_ZONE_COUNT zone records
constexpr int MOTION_PARAM_INTERVAL = 2;  // sampling interval in frames; SetParam takes it in the pointer itself
constexpr int MOTION_PARAM_SNAPSHOT = 3;  // rejected
constexpr int MOTION_PARAM_ALARM = 4;     // GetParam only: 1 when any zone is in alarm

// {C3F1DEEA-1771-4924-B975-1F0BD6BDEC2E}
inline constexpr CLSID CLSID_MotionFilter = {
    0xC3F1DEEA, 0x1771, 0x4924, {0xB9, 0x75, 0x1F, 0x0B, 0xD6, 0xBD, 0xEC, 0x2E}};
// {17BEE2B0-C8D8-4626-9F87-46189B6052F7}
inline constexpr CLSID CLSID_MotionFilterProperties = {
    0x17BEE2B0, 0xC8D8, 0x4626, {0x9F, 0x87, 0x46, 0x18, 0x9B, 0x60, 0x52, 0xF7}};
// {6A82957E-B889-4E7A-9E81-8C5F6009D09B}
inline constexpr IID IID_IMotionControl = {
    0x6A82957E, 0xB889, 0x4E7A, {0x9E, 0x81, 0x8C, 0x5F, 0x60, 0x09, 0xD0, 0x9B}};

// The filter's name in a graph.
inline constexpr char MOTION_FILTER_NAME[] = "Tessaro Motion Detector";

// The filter's control interface. Its QueryInterface, AddRef and Release act on the filter.
struct IMotionControl : public IUnknown {
  STDMETHOD(GetParam)(int nType, void* pValue) PURE;
  STDMETHOD(SetParam)(int nType, void* pValue) PURE;

 protected:
  ~IMotionControl() = default;
};
