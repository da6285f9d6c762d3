// What tests that run a program as a process of its own see and drive of it. Each is
// off unless the test's environment asks for it. Internal.
#pragma once

#include <qlafx/window.h>
#include <qlwin/mailbox.h>

#include <string>

namespace qlafx {

// With QUORBEL_MODAL_LOG naming a file, a line is added to it as each modal loop opens
// and ends: "open " or "end ", then the dialog's title or the box's text. A loop with
// no name (the application's own) is left out.
void logModalLoop(const char* event, const std::string& name);

// With QUORBEL_TEST_INPUT set, a top-level window's mailbox also takes clicks of the
// left button: WM_LBUTTONDOWN and WM_LBUTTONUP with the window's client point in lParam
// (as MAKELPARAM), delivered as the window system delivers a click; and WM_CLOSE, the
// window manager's close of the window. TRUE when the record was such input and has
// been delivered.
bool deliverTestInput(HWND window, const MailboxRecord& record);

}  // namespace qlafx
