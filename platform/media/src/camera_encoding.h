// A picture in a camera format, as the synthetic cameras deliver it: top-down blue, green,
// red rows (width * 3 bytes each) into a packed YUY2, NV12 or I420 frame of studio-range
// BT.601, through libyuv. Internal to the layer.
#pragma once

#include <qlwin/types.h>

#include <vector>

// False for a subtype that is none of the three. scratch holds work rows between calls.
bool EncodeCameraFrame(const GUID& subtype, const BYTE* pBgr, LONG width, LONG height, BYTE* pFrame,
                       std::vector<BYTE>& scratch);
