// Reading and writing the controls of a dialog by identifier.
#pragma once

#include <qlafx/window.h>

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
// The number in decimal.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The decimal number the control's text holds (leading blanks, a '-' when signed,
// then only digits); 0 with translated FALSE when it holds none or it does not fit.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
