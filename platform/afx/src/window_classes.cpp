// Finding a window class by name, and the generic class.
#include "window_classes.h"

#include <strings.h>

namespace qlafx {

// Windows of this class have no class state, and DefWindowProc handles all their messages.
const WindowClass& genericWindowClass() {
  static const WindowClass windowClass{WC_GENERIC, &DefWindowProc, nullptr, COLOR_BTNFACE};
  return windowClass;
}

// Names match without regard to case, and the first match in the list wins. A null or unknown name
// gives null, which makes CreateWindowEx fail.
const WindowClass* findWindowClass(const char* name) {
  if (!name) return nullptr;
  for (const WindowClass* c : {&genericWindowClass(), &dialogWindowClass(), &buttonWindowClass(), &staticWindowClass(),
                               &trackbarWindowClass(), &tooltipWindowClass(), &editWindowClass(),
                               &comboBoxWindowClass(), &treeViewWindowClass(), &fileDialogWindowClass()})
    if (strcasecmp(c->name.c_str(), name) == 0) return c;
  return nullptr;
}

bool transparentToMouse(HWND window) {
  constexpr DWORD SS_NOTIFY = 0x0100;
  // Only static controls without SS_NOTIFY let the mouse through.
  return window->windowClass == &staticWindowClass() && !(window->style & SS_NOTIFY);
}

}  // namespace qlafx
