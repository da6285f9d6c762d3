// The loops that run on the user-interface thread, innermost last, and the request to
// quit that ends them. Internal.
#pragma once

#include <qlafx/window.h>

#include <functional>
#include <string>

namespace qlafx {

// Handles events until done() holds or a quit is requested; false when the quit ended
// it. The loop is the dialog's own (NULL: a loop of no window, such as a message box's);
// name (the dialog's title, the box's text; empty for the application's loop) tells it
// in the test log. A loop started
// while a quit waits ends at once.
bool runLoop(HWND dialog, const std::string& name, const std::function<bool()>& done);

}  // namespace qlafx
