// The smart tee: one input ("Input") and two outputs ("Capture" and "Preview") that
// each hand on every sample of the input. The preview branch runs on the upstream
// streaming thread; the capture branch on a thread of the tee's own, which takes the
// samples in order from a short queue (when it is full the input waits, so the clip
// loses no frame), so the preview never waits for the clip's encoder and file. Both
// outputs pass the upstream samples themselves, marked read-only, so a filter that
// draws into its samples works on a copy and the other branch never sees its changes.
//
// Create it with CoCreateInstance(CLSID_SmartTee, ..., IID_IBaseFilter).
#pragma once

#include <qlwin/types.h>

inline constexpr CLSID CLSID_SmartTee = {0xcc58e280, 0x8aa1, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
