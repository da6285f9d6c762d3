// The mouse cursor's shape. SetCursor shows a shape until the mouse next moves: each
// move puts the arrow back, as a window's default cursor handling does, so a window
// that wants another shape sets it again on every move.
#pragma once

#include <qlafx/cwnd.h>

// The system's shapes, for LoadCursor with no instance.
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(32512);
inline const LPCSTR IDC_SIZEALL = reinterpret_cast<LPCSTR>(32646);

// A system shape; NULL for an instance (no cursor resources exist) or an unknown name.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// Shows the shape (NULL: no cursor) and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
