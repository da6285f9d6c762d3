// The numbers the companion shares with Quorbel Live's main window: window titles and
// the codes of WM_PANELCMD. The companion is a program of its own and keeps its own copy.
#pragma once

#include <qlafx/messages.h>

constexpr const char* COMPANION_TITLE = "Plimsett";
constexpr const char* MAIN_WINDOW_TITLE = "Quorbel Live";

constexpr UINT WM_PANELCMD = 0x608;

// To the companion; ALARM_BEGIN carries the alarm code in lParam.
constexpr WPARAM ALARM_BEGIN = 0x630;
constexpr WPARAM ALARM_END = 0x631;
constexpr WPARAM APP_CLOSING = 0x63A;

// To the main window; lParam is not read.
constexpr WPARAM ALARM_SNAPSHOT = 0x632;
constexpr WPARAM ALARM_MAIL = 0x633;
constexpr WPARAM ALARM_MAIL_ATTACH = 0x634;
constexpr WPARAM ALARM_CLIP_START = 0x635;
constexpr WPARAM ALARM_CLIP_STOP = 0x636;
constexpr WPARAM ALARM_SOUND_START = 0x637;
constexpr WPARAM ALARM_SOUND_STOP = 0x638;
constexpr WPARAM ALARM_SNAPSHOT_BURST = 0x639;

// The alarm code: 1604 + 3 x i(interval in minutes) + i(attachments), i(1) = 0, i(3) = 1, i(5) = 2.
constexpr LPARAM FIRST_ALARM_CODE = 1604;
constexpr LPARAM LAST_ALARM_CODE = 1612;
