// Icons: a picture in several sizes that a top-level window gives the window system as
// its own, which a desktop shows in its task bar, window lists and switcher. Icons come
// from icon files (.ico) only; the layer has no icon resources. User-interface thread
// only.
#pragma once

#include <qlafx/window.h>

struct HICON__;
using HICON = HICON__*;

constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_LOADFROMFILE = 0x0010;

// The wParam of WM_SETICON.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Only IMAGE_ICON with LR_LOADFROMFILE: the icon file at the path, with every size it
// holds (the desktop picks the size it shows, so cx and cy are not used). NULL when the
// file cannot be read as an icon. The caller destroys the icon with DestroyIcon.
HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);
