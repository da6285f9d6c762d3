// The user-interface thread's event loop.
#pragma once

#include <qlafx/gdi.h>

// Handles every message, timer tick and repaint that is waiting, then returns.
void PumpWaitingMessages();
// Runs until PostQuitMessage; returns its exit code.
int RunMessageLoop();
// A request to quit ends every open loop. Each modal loop ends as cancelled, innermost
// first: a dialog's as if the window system closed the dialog, a message box's as if
// its box was closed. Then RunMessageLoop returns exitCode. The request stays until
// RunMessageLoop takes it, so a modal loop opened meanwhile ends at once. Safe from any
// thread.
void PostQuitMessage(int exitCode);
// TRUE while a loop runs inside the window's own modal loop, or, when the window runs
// none, while any loop runs: closing the window must wait until those have ended.
BOOL IsModalLoopAbove(HWND window);
