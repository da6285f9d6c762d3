// What tests drive windows with: input sent through the layer's own routing, as the
// window system would deliver it, and the picture of a window as it shows.
#pragma once

#include <qlafx/window.h>

// Mouse input at a point on the screen.
void SimulateMouseMove(POINT screenPoint);
void SimulateMouseDown(POINT screenPoint, bool rightButton = false);
void SimulateMouseUp(POINT screenPoint, bool rightButton = false);
void SimulateMouseDoubleClick(POINT screenPoint, bool rightButton = false);
void SimulateMouseWheel(POINT screenPoint, int delta);
// A key pressed and released, with the character it types (0 for none).
void SimulateKey(int virtualKey, char character = 0);
// Types the printable text key by key, each with the virtual key that types it.
void SimulateTyping(const char* text);
// The window manager's close of a shown top-level window (its close button, a task bar's
// Close, a close asked of the window manager), delivered as the window system delivers it.
void SimulateWindowManagerClose(HWND window);

// The window and its children as they show, after every pending paint, as a new
// 32-bit bitmap that the caller deletes.
HBITMAP GrabWindow(HWND window);
// Writes a bitmap as a PNG file; FALSE when it cannot.
BOOL SaveBitmapAsPng(HBITMAP bitmap, const char* path);

// The period in milliseconds of the window's running timer of that number; 0 when none
// runs under it.
UINT GetTimerPeriod(HWND window, UINT_PTR id);
