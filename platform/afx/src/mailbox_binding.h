// The window side of the mailboxes, for the window code of the layer. Internal.
#pragma once

#include <qlafx/window.h>

namespace qlafx {

// Binds, renames or drops the mailbox of a window after its title is set.
void updateWindowMailbox(HWND window);
// Drops the mailbox as the window is destroyed.
void closeWindowMailbox(HWND window);

// Handles of windows of other processes; safe from any thread.
bool isForeignWindow(HWND window);
bool foreignWindowAnswers(HWND window);
BOOL postToForeignWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qlafx
