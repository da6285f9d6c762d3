// What the drawing code needs of a window. Internal to the layer.
#pragma once

#include "gdi_objects.h"

namespace qlafx {

// The window's off-screen image, or null when the handle is not a live window.
Bitmap* windowSurface(HWND window);

}  // namespace qlafx
