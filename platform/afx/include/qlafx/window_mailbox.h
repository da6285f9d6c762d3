// Windows of other processes. A top-level window with a title has a mailbox (see
// qlwin/mailbox.h) under that title while it lives, so other processes of the user can
// find it by its title and post to it. A window of another process is seen here as a
// handle that IsWindow (while its mailbox answers), CWnd::FromHandle and PostMessage
// accept; posting to it sends one record and never blocks. A record received joins the
// window's ordinary posted-message queue, behind what is already waiting there.
//
// Messages below WM_USER carry pointers and handles of the sender's own process, so a
// window never takes them from outside; its owner may narrow what it takes further.
#pragma once

#include <qlafx/window.h>

// The top-level window whose title is exactly windowName: a window of this process
// first, else one of another process. A class name limits the search to this process's
// windows of that class, since a window of another process shows no class.
HWND FindWindow(LPCSTR className, LPCSTR windowName);

// From now on the window takes from other processes only this message with a wParam
// from firstWParam to lastWParam; everything else from outside is dropped.
BOOL SetOutsideMessageFilter(HWND window, UINT message, WPARAM firstWParam, WPARAM lastWParam);

// TRUE when the window holds its mailbox (its title is not taken by a live window of
// another process).
BOOL HasWindowMailbox(HWND window);
