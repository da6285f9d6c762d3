// The contract with the companion program Plimsett, as the main window sees it: the
// companion's window title and program file, and the codes that travel as wParam of
// WM_PANELCMD in both directions.
#pragma once

#include "panel_commands.h"

constexpr char COMPANION_WINDOW_TITLE[] = "Plimsett";
// In the working folder.
constexpr char COMPANION_PROGRAM_FILE[] = "plimsett";

// To the companion.
constexpr WPARAM ALARM_BEGIN = 0x630;  // lParam: the alarm code, 1604 to 1612
constexpr WPARAM ALARM_END = 0x631;    // lParam 0
// From the companion: action commands; lParam is not read.
constexpr WPARAM ALARM_SNAPSHOT = 0x632;
constexpr WPARAM ALARM_MAIL = 0x633;
constexpr WPARAM ALARM_MAIL_ATTACH = 0x634;
constexpr WPARAM ALARM_CLIP_START = 0x635;
constexpr WPARAM ALARM_CLIP_STOP = 0x636;
constexpr WPARAM ALARM_SOUND_START = 0x637;
constexpr WPARAM ALARM_SOUND_STOP = 0x638;
constexpr WPARAM ALARM_SNAPSHOT_BURST = 0x639;
// To the companion when the program closes; lParam 0.
constexpr WPARAM APP_CLOSING = 0x63A;
