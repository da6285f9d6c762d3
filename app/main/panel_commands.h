// WM_PANELCMD: the one posted message through which the panels, the preview window, the
// frame callback and the companion program reach the main window. wParam carries a
// source or a command, lParam an action or an argument. Always posted, never sent, so a
// command runs after the handler that caused it has finished.
#pragma once

#include <qlafx/messages.h>

constexpr UINT WM_PANELCMD = WM_USER + 0x208;  // 0x608

// Sources (wParam).
constexpr WPARAM PANEL_DEVICE = 0x609;
constexpr WPARAM PANEL_ALARM = 0x60A;
constexpr WPARAM PANEL_SENSITIVE = 0x60B;
constexpr WPARAM PANEL_MAIL = 0x60C;
constexpr WPARAM PANEL_VIEW = 0x60D;
constexpr WPARAM PANEL_CONNECT = 0x60E;
constexpr WPARAM PANEL_TOOLS = 0x60F;
// Posted by the frame callback when a coded frame waits to be sent; lParam 0.
constexpr WPARAM CMD_SENDFRAME = 0x611;

// Actions (lParam).
constexpr LPARAM ZONE_FULL = 0;
constexpr LPARAM ZONE_AREA1 = 1;
constexpr LPARAM ZONE_AREA5 = 5;
constexpr LPARAM ACT_CANCEL = 0x61C;
constexpr LPARAM ACT_APPLY = 0x61D;
constexpr LPARAM ACT_MOUSEDOWN = 0x61F;
constexpr LPARAM ACT_MOUSEUP = 0x620;
constexpr LPARAM ACT_MOUSEMOVE = 0x621;
constexpr LPARAM ACT_CONNECT = 0x622;
constexpr LPARAM ACT_DISCONNECT = 0x623;
constexpr LPARAM ACT_CLEARZONE = 0x624;
constexpr LPARAM ACT_STARTDETECT = 0x625;
