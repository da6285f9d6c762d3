// Sending and posting messages, and the default window procedure.
#include "display_text.h"
#include "mailbox_binding.h"
#include "posted_queue.h"
#include "window_object.h"
#include "window_widget.h"

#include <algorithm>
#include <cstring>

using namespace qlafx;

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Delivered at once, and only on the user interface thread; elsewhere, or for a dead handle, the
  // result is 0.
  if (!isLiveWindow(window) || !onUserInterfaceThread()) return 0;
  return deliver(window, message, wParam, lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A window of another process is never live here, so it is checked first.
  if (isForeignWindow(window)) return postToForeignWindow(window, message, wParam, lParam);
  if (!isLiveWindow(window)) return FALSE;
  MSG posted{window, message, wParam, lParam, 0, POINT{0, 0}};
  // The posted message carries the cursor position the input layer last recorded.
  GetCursorPos(&posted.pt);
  return postToQueue(posted) ? TRUE : FALSE;
}

LRESULT CallClassDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isLiveWindow(window)) return 0;
  // The procedure of the window's class, not the window's own.
  return window->windowClass->defaultProc(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isLiveWindow(window)) return 0;
  switch (message) {
    case WM_SETTEXT: {
      // A null text clears the title.
      window->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // Only a top-level window shows its text as the widget's title; the mailbox follows every
      // change.
      if (!window->isChild() && window->widget) window->widget->setWindowTitle(displayString(window->text.c_str()));
      updateWindowMailbox(window);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      const int size = static_cast<int>(wParam);
      if (!buffer || size <= 0) return 0;
      // Leaves room for the terminator: a 5-byte buffer and the text "hello world" get "hell" and
      // a return of 4.
      const int count = std::min<int>(size - 1, static_cast<int>(window->text.size()));
      std::memcpy(buffer, window->text.data(), static_cast<size_t>(count));
      buffer[count] = '\0';
      return count;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      const int colour = window->windowClass->backgroundColour;
      // A negative class colour means no background: 0 reports nothing erased.
      if (colour < 0) return 0;
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(colour));
      return 1;
    }
    case WM_SETFONT:
      window->font = reinterpret_cast<HFONT>(wParam);
      // A nonzero low word of lParam asks for the whole window to be repainted with its new font.
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(window->font);
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETICON: return reinterpret_cast<LRESULT>(setWindowIcon(window, wParam, reinterpret_cast<HICON>(lParam)));
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? window->bigIcon : window->smallIcon);
    case WM_NCHITTEST: return HTCLIENT;
    case WM_NCLBUTTONDOWN:
      // A press on the caption becomes a move command, which starts the caption move below.
      if (wParam == static_cast<WPARAM>(HTCAPTION)) SendMessage(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are dropped before it is matched.
      switch (wParam & 0xFFF0) {
        case SC_MOVE: startCaptionMove(window); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_MOUSEWHEEL:
      // Unhandled wheel turns go on to the parent.
      if (window->isChild()) return SendMessage(window->parent, message, wParam, lParam);
      return 0;
    default: return 0;
  }
}
