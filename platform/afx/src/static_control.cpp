// The static class: a text label on the dialog's face. Mouse input passes through it
// to the parent unless it asks for notifications.
#include "window_classes.h"

namespace qlafx {
namespace {

LRESULT staticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) {
    // A new text shows at once.
    const LRESULT result = DefWindowProc(window, message, wParam, lParam);
    InvalidateRect(window, nullptr, TRUE);
    return result;
  }
  if (message != WM_PAINT) return DefWindowProc(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!window->text.empty()) {
    RECT client;
    GetClientRect(window, &client);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old =
        SelectObject(dc, window->font ? static_cast<HGDIOBJ>(window->font) : GetStockObject(DEFAULT_GUI_FONT));
    DrawText(dc, window->text.c_str(), -1, &client, (window->style & SS_CENTER) ? DT_CENTER : DT_LEFT);
    SelectObject(dc, old);
  }
  EndPaint(window, &paint);
  return 0;
}

}  // namespace

const WindowClass& staticWindowClass() {
  static const WindowClass windowClass{WC_STATIC, &staticProc, nullptr, COLOR_BTNFACE};
  return windowClass;
}

}  // namespace qlafx
