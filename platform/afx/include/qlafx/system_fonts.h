// The desktop's parameters: the fonts it uses for its own parts and its work area; and
// which font families are installed.
#pragma once

#include <qlafx/gdi.h>

constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;

struct NONCLIENTMETRICS {
  UINT cbSize;
  LOGFONT lfCaptionFont;
  LOGFONT lfMenuFont;
  LOGFONT lfStatusFont;
  LOGFONT lfMessageFont;
};

// SPI_GETNONCLIENTMETRICS, into a NONCLIENTMETRICS whose cbSize is set: the desktop's
// fonts, with the default character set. SPI_GETWORKAREA, into a RECT: the primary
// screen less the desktop's own panels and bars, in screen coordinates.
BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);

using FONTENUMPROC = int (*)(const LOGFONT* lpelfe, const TEXTMETRIC* lpntme, DWORD FontType, LPARAM lParam);

// Calls the procedure once for each installed family whose name equals the LOGFONT's
// face name without regard to case (every family for an empty name), until it returns
// 0; returns the procedure's last result, or 1 when it was never called.
int EnumFontFamiliesEx(HDC hdc, LOGFONT* lpLogfont, FONTENUMPROC lpProc, LPARAM lParam, DWORD dwFlags);
