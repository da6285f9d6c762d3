// The messages between the window-mailbox tests and their peer process.
#pragma once

#include <qlafx/messages.h>

constexpr UINT PEER_ECHO = WM_APP + 1;
constexpr UINT PEER_ECHOED = WM_APP + 2;
constexpr UINT PEER_REQUEST = WM_APP + 3;
constexpr UINT PEER_REPLY = WM_APP + 4;
constexpr UINT PEER_QUIT = WM_APP + 5;
constexpr UINT PEER_LOCAL = WM_APP + 6;
