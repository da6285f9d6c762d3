// The window classes of the layer. Internal.
#pragma once

#include "window_object.h"

namespace qlafx {

const WindowClass& genericWindowClass();
const WindowClass& dialogWindowClass();
const WindowClass& buttonWindowClass();
const WindowClass& staticWindowClass();
const WindowClass& editWindowClass();
const WindowClass& comboBoxWindowClass();
const WindowClass& treeViewWindowClass();
const WindowClass& trackbarWindowClass();
const WindowClass& tooltipWindowClass();
// The common file dialog's own window; it runs the dialog manager for its controls.
const WindowClass& fileDialogWindowClass();

// Whether mouse input over the window falls through to its parent.
bool transparentToMouse(HWND window);

template <typename T>
T* stateOf(HWND window) {
  return isLiveWindow(window) ? dynamic_cast<T*>(window->classState.get()) : nullptr;
}

}  // namespace qlafx
