// The user-interface thread's event loop.
#pragma once

#include <qlwin/types.h>

// Handles every message, timer tick and repaint that is waiting, then returns.
void PumpWaitingMessages();
// Runs until PostQuitMessage; returns its exit code.
int RunMessageLoop();
void PostQuitMessage(int exitCode);
