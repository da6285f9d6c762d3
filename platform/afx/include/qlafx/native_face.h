// Combo boxes and tree views are toolkit widgets inside their windows, and the widget
// covers whatever the window's paint handler draws. A control class that paints its
// whole face itself (over the widget's look, which the class's default WM_PAINT draws
// into the paint context) asks for its window's picture to show in place of the
// widget's. The widget keeps taking input, and its mouse input also reaches the
// window as mouse messages; the window repaints after every input to the widget.
#pragma once

#include <qlafx/window.h>

// FALSE when the window is no combo box or tree view. May be called before or after
// the widget exists (from PreSubclassWindow on).
BOOL SetOwnerPaintedFace(HWND window);
