// Dialog controls by identifier.
#include <qlafx/dialog_items.h>

#include <qlafx/messages.h>

#include <cctype>
#include <climits>
#include <string>

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) { return SetWindowText(GetDlgItem(dialog, id), text); }

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // A missing item still leaves an empty string in the buffer.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // With isSigned the bits are read as int, so 0xFFFFFFFF is written as -1.
  const std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemText(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  std::string text(static_cast<size_t>(GetWindowTextLength(item)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowText(item, text.data(), static_cast<int>(text.size()))));
  // Leading spaces and tabs are skipped; any later character that is not a digit fails the whole
  // text.
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return 0;
  bool negative = false;
  if (isSigned && text[at] == '-') {
    negative = true;
    ++at;
  }
  // A lone minus sign with no digits fails.
  if (at >= text.size()) return 0;
  unsigned long long value = 0;
  for (; at < text.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return 0;
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    // Checked after each digit: signed text may reach 2147483648 when negative and 2147483647
    // otherwise; unsigned may reach UINT_MAX.
    if (value > (isSigned ? static_cast<unsigned long long>(INT_MAX) + (negative ? 1 : 0) : UINT_MAX)) return 0;
  }
  if (translated) *translated = TRUE;
  // A negative value is returned in two's complement, so "-5" gives 0xFFFFFFFB.
  return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessage(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}
