// The planes of the camera formats (YUY2, NV12, I420) and RGB24 as frames carry them
// packed, plane after plane, rows without padding.
#pragma once

#include <qlwin/types.h>

#include <vector>

struct PlaneShape {
  size_t rowBytes;
  size_t rows;
};

// The planes of a packed frame; empty for a subtype that is no camera format or RGB24.
std::vector<PlaneShape> PlaneShapes(const GUID& subtype, LONG width, LONG height);
