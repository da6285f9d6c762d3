// The dialog class and the dialog manager: keyboard handling of dialogs, ending them.
#include "window_classes.h"

#include <algorithm>

namespace qlafx {
namespace {

LRESULT dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProc(window, message, wParam, lParam);
}

bool belongsTo(HWND dialog, HWND window) { return window == dialog || IsChild(dialog, window); }

void focusNextTabStop(HWND dialog, bool backward) {
  std::vector<HWND> stops;
  // Tab order is child order; only visible, enabled children with WS_TABSTOP count.
  for (HWND child : dialog->children)
    if ((child->style & WS_TABSTOP) && IsWindowVisible(child) && IsWindowEnabled(child)) stops.push_back(child);
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), GetFocus());
  size_t index = it == stops.end() ? 0 : static_cast<size_t>(it - stops.begin());
  // Focus outside the stops lands on the first one; otherwise it moves one step and wraps, so with
  // 3 stops forward from index 2 goes to 0 and backward from 0 goes to 2.
  if (it != stops.end()) index = backward ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
  SetFocus(stops[index]);
}

// Enter presses the visible default push button, else IDOK.
int defaultButton(HWND dialog) {
  // The first matching child in child order wins.
  for (HWND child : dialog->children)
    if (child->windowClass == &buttonWindowClass() && (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
        (child->style & WS_VISIBLE))
      return static_cast<int>(child->id);
  return IDOK;
}

}  // namespace

const WindowClass& dialogWindowClass() {
  static const WindowClass windowClass{WC_DIALOG, &dialogProc, nullptr, COLOR_BTNFACE};
  return windowClass;
}

}  // namespace qlafx

using namespace qlafx;

LRESULT DefDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // Closing becomes a Cancel click carrying the Cancel control's handle, so the dialog ends
    // through its command handling.
    SendMessage(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

BOOL IsDialogMessage(HWND dialog, MSG* message) {
  if (!isLiveWindow(dialog) || !message || !belongsTo(dialog, message->hwnd)) return FALSE;
  const bool keyDown = message->message == WM_KEYDOWN;
  const bool character = message->message == WM_CHAR;
  if (!keyDown && !character) return FALSE;
  // A control that wants every key gets it.
  if (message->hwnd != dialog && (SendMessage(message->hwnd, WM_GETDLGCODE, message->wParam, 0) & DLGC_WANTALLKEYS))
    return FALSE;
  const WPARAM key = message->wParam;
  // Enter, Escape and Tab characters are swallowed so the focused control does not also receive
  // them; only their key-down does any work.
  if (character) return key == '\r' || key == 0x1B || key == '\t';
  if (key == static_cast<WPARAM>(VK_RETURN) || key == static_cast<WPARAM>(VK_ESCAPE)) {
    const int id = key == static_cast<WPARAM>(VK_RETURN) ? defaultButton(dialog) : IDCANCEL;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return TRUE;
  }
  if (key == static_cast<WPARAM>(VK_TAB)) {
    // Tab moves focus forward.
    focusNextTabStop(dialog, false);
    return TRUE;
  }
  return FALSE;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!isLiveWindow(dialog)) return FALSE;
  // The dialog is only marked and hidden here; it is not destroyed, and the result stays in
  // dialogResult for whatever reads it.
  dialog->dialogEnded = true;
  dialog->dialogResult = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}
