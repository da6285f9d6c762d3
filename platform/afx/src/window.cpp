// Window creation and destruction, hierarchy, geometry, visibility, state and text.
#include "mailbox_binding.h"
#include "modal_windows.h"
#include "window_object.h"
#include "window_surface.h"
#include "window_widget.h"
#include "display_text.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace qlafx;

namespace qlafx {

Bitmap* windowSurface(HWND window) { return isLiveWindow(window) ? window->surface.get() : nullptr; }

QPoint screenOrigin(HWND window) {
  QPoint origin = window->rect.topLeft();
  for (HWND p = window->isChild() ? window->parent : nullptr; p; p = p->isChild() ? p->parent : nullptr)
    origin += p->rect.topLeft();
  return origin;
}

void resizeSurface(HWND window) {
  const int width = std::max(0, window->rect.width());
  const int height = std::max(0, window->rect.height());
  if (window->surface && window->surface->width() == width && window->surface->height() == height) return;
  auto surface = std::make_unique<Bitmap>(width, height, 32, false, true);
  // A new surface starts in the window's background colour, keeping what fits.
  const COLORREF background =
      GetSysColor(window->windowClass->backgroundColour >= 0 ? window->windowClass->backgroundColour : COLOR_BTNFACE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) surface->setPixel(x, y, background);
  if (window->surface) {
    const int w = std::min(width, window->surface->width());
    const int h = std::min(height, window->surface->height());
    for (int y = 0; y < h; ++y) std::memcpy(surface->row(y), window->surface->row(y), static_cast<size_t>(w) * 4);
  }
  window->surface = std::move(surface);
  InvalidateRect(window, nullptr, TRUE);
}

namespace {

thread_local CWnd* objectForNextWindow = nullptr;

HWND topLevelOf(HWND window) {
  while (window && window->isChild()) window = window->parent;
  return window;
}

void applyGeometry(HWND window) {
  if (!window->widget) return;
  window->widget->setGeometry(window->rect);
  resizeSurface(window);
}

// The window that the window system is told owns an owned window: its owner, or a
// window of the same owner that covers the whole screen (a full-screen picture), which a
// window manager may keep above all of its owner's other windows.
QWindow* windowSystemOwner(HWND window) {
  HWND over = window->owner;
  const QRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  for (HWND other : topLevelWindows())
    if (other != window && other->owner == window->owner && (other->style & WS_VISIBLE) && other->rect.contains(screen))
      over = other;
  if (!over->widget) return nullptr;
  over->widget->winId();
  return over->widget->windowHandle();
}

bool shownOnScreen(HWND window) { return window->widget && window->widget->isVisible(); }

void setVisible(HWND window, bool visible);

// Owned windows shown while their owner was off the screen come to the screen with it.
void showOwnedWindows(HWND owner) {
  for (HWND other : topLevelWindows())
    if (other->owner == owner && (other->style & WS_VISIBLE) && !shownOnScreen(other)) setVisible(other, true);
}

// A window manager reads the owner of a window when it maps it, and an owner that it
// does not manage yet is no owner. So an owned window shown before its owner waits, and
// the window system sees it once its owner is there: mapped once, never withdrawn and
// mapped again, which a busy window manager may finish by withdrawing it for good.
void setVisible(HWND window, bool visible) {
  const bool wasShown = shownOnScreen(window);
  if (visible)
    window->style |= WS_VISIBLE;
  else
    window->style &= ~WS_VISIBLE;
  const bool onScreen = visible && (window->isChild() || !window->owner || shownOnScreen(window->owner));
  if (onScreen && !wasShown && window->owner && window->widget) {
    window->widget->winId();
    window->widget->windowHandle()->setTransientParent(windowSystemOwner(window));
  }
  if (window->widget) window->widget->setVisible(onScreen);
  if (onScreen && !wasShown && !window->isChild()) showOwnedWindows(window);
  if (visible) InvalidateRect(window, nullptr, TRUE);
}

// The top-level window goes to the top; the modal windows that hold it stay above it.
void raise(HWND window) {
  raiseTopLevel(window);
  if (!window->widget) return;
  window->widget->raise();
  if (modalWindowAbove(window->widget)) keepModalWindowsOnTop();
}

}  // namespace

void setObjectForNextWindow(CWnd* object) { objectForNextWindow = object; }

BOOL setEnabled(HWND window, bool enable) {
  if (!isLiveWindow(window)) return FALSE;
  const BOOL wasDisabled = (window->style & WS_DISABLED) != 0;
  if (enable == !wasDisabled) return wasDisabled;
  if (enable) {
    window->style &= ~WS_DISABLED;
  } else {
    window->style |= WS_DISABLED;
    releaseCaptureOf(window);
    HWND focus = GetFocus();
    if (focus == window || IsChild(window, focus)) SetFocus(nullptr);
  }
  SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
  InvalidateRect(window, nullptr, TRUE);
  return wasDisabled;
}

}  // namespace qlafx

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height,
                    HWND parent, UINT_PTR id, HINSTANCE, LPVOID param) {
  CWnd* object = std::exchange(objectForNextWindow, nullptr);
  const WindowClass* windowClass = findWindowClass(className);
  if (!windowClass) return nullptr;
  if ((style & WS_CHILD) && !isLiveWindow(parent)) return nullptr;
  if (parent && !isLiveWindow(parent)) return nullptr;
  ensureApplication();

  auto* window = new HWND__;
  window->windowClass = windowClass;
  window->classState = windowClass->makeState ? windowClass->makeState() : nullptr;
  window->text = text ? text : "";
  window->style = style & ~WS_VISIBLE;
  window->exStyle = exStyle;
  window->id = (style & WS_CHILD) ? id : 0;
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  window->rect = QRect(x, y, std::max(0, width), std::max(0, height));
  QWidget* parentWidget = nullptr;
  if (style & WS_CHILD) {
    window->parent = parent;
    parent->children.push_back(window);
    parentWidget = parent->widget;
  } else {
    window->owner = topLevelOf(parent);
  }
  // An owned window is the toolkit's child window of its owner, which the window
  // system learns as the owner (transient-for): it stays above the owner and is
  // minimised and restored with it.
  if (window->owner) parentWidget = window->owner->widget;
  window->widget = new WindowWidget(window, parentWidget);
  if (!(style & WS_CHILD)) {
    // A window with a caption has the window system's title bar and frame; the others
    // draw their whole face themselves.
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    window->widget->setWindowFlags(caption ? (window->owner ? Qt::Dialog : Qt::Window) | kTitleBarFlags
                                           : (window->owner ? Qt::Tool : Qt::Window) | Qt::FramelessWindowHint);
    window->widget->setWindowTitle(displayString(window->text.c_str()));
  }
  window->widget->setGeometry(window->rect);
  resizeSurface(window);
  registerWindow(window);
  updateWindowMailbox(window);
  if (object) attachObject(window, object);

  CREATESTRUCT create{param, nullptr, reinterpret_cast<HANDLE>(id), parent, height,    width,
                      y,     x,       static_cast<LONG>(style),     text,   className, exStyle};
  if (SendMessage(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
  return window;
}

BOOL DestroyWindow(HWND window) {
  if (!isLiveWindow(window) || window->destroying) return FALSE;
  if (!onUserInterfaceThread()) return FALSE;
  window->destroying = true;
  releaseCaptureOf(window);
  if (window->widget) window->widget->hide();
  deliver(window, WM_DESTROY, 0, 0);

  // Children, and the top-level windows this one owns, go with it.
  for (HWND child : std::vector<HWND>(window->children)) DestroyWindow(child);
  // An owned window takes the windows it owns with it, so some in the list may be gone.
  for (HWND other : topLevelWindows())
    if (isLiveWindow(other) && other->owner == window) DestroyWindow(other);

  for (auto& timer : window->timers) {
    timer.second->stop();
    timer.second.release()->deleteLater();
  }
  window->timers.clear();
  forgetWindowInput(window);
  deliver(window, WM_NCDESTROY, 0, 0);
  detachObject(window);
  closeWindowMailbox(window);
  unregisterWindow(window);
  if (window->parent) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
  if (window->widget) {
    // The widget may be inside one of its own event handlers: it goes later.
    window->widget->window = nullptr;
    window->widget->setParent(nullptr);
    window->widget->deleteLater();
  }
  if (window->shapeHandle) DeleteObject(window->shapeHandle);
  delete window;
  return TRUE;
}

HWND GetParent(HWND window) {
  if (!isLiveWindow(window)) return nullptr;
  return window->isChild() ? window->parent : window->owner;
}

HWND GetWindow(HWND window, UINT relation) {
  if (!isLiveWindow(window)) return nullptr;
  return relation == GW_OWNER ? window->owner : nullptr;
}

HWND GetAncestorTopLevel(HWND window) { return isLiveWindow(window) ? qlafx::topLevelOf(window) : nullptr; }

HWND GetDlgItem(HWND dialog, int id) {
  if (!isLiveWindow(dialog)) return nullptr;
  for (HWND child : dialog->children)
    if (child->id == static_cast<UINT_PTR>(id)) return child;
  return nullptr;
}

int GetDlgCtrlID(HWND window) { return isLiveWindow(window) ? static_cast<int>(window->id) : 0; }

BOOL IsChild(HWND parent, HWND window) {
  if (!isLiveWindow(parent) || !isLiveWindow(window)) return FALSE;
  for (HWND p = window->isChild() ? window->parent : nullptr; p; p = p->isChild() ? p->parent : nullptr)
    if (p == parent) return TRUE;
  return FALSE;
}

BOOL ShowWindow(HWND window, int command) {
  if (!isLiveWindow(window)) return FALSE;
  const BOOL wasVisible = (window->style & WS_VISIBLE) != 0;
  switch (command) {
    case SW_HIDE: setVisible(window, false); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      // A request: whether the window is minimised is the window system's answer.
      window->style |= WS_VISIBLE;
      if (window->widget && !window->isChild()) window->widget->showMinimized();
      break;
    default:
      if ((command == SW_RESTORE || command == SW_SHOWNORMAL) && window->widget && !window->isChild() &&
          window->widget->isMinimized())
        window->widget->showNormal();
      setVisible(window, true);
      if (!window->isChild()) {
        raise(window);
        if (command != SW_SHOWNOACTIVATE && command != SW_SHOWNA) SetActiveWindow(window);
      }
      break;
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  for (HWND w = window; w; w = w->isChild() ? w->parent : nullptr) {
    if (!isLiveWindow(w) || !(w->style & WS_VISIBLE)) return FALSE;
  }
  return window != nullptr;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  if (!isLiveWindow(window)) return FALSE;
  const BOOL wasDisabled = setEnabled(window, enable != FALSE);
  // A window disabled while a window it owns is active waits on that one, as on a modal
  // dialog, until it is enabled again.
  if (!window->isChild() && !enable && !wasDisabled) windowDisabled(window);
  if (!window->isChild() && enable && wasDisabled) windowEnabled(window);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) { return isLiveWindow(window) && !(window->style & WS_DISABLED); }

BOOL IsIconic(HWND window) {
  return isLiveWindow(window) && !window->isChild() && window->widget && window->widget->isMinimized();
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!isLiveWindow(window)) return FALSE;
  const QRect old = window->rect;
  QRect next = old;
  if (!(flags & SWP_NOMOVE)) next.moveTopLeft(QPoint(x, y));
  if (!(flags & SWP_NOSIZE)) next.setSize(QSize(std::max(0, width), std::max(0, height)));
  window->rect = next;
  applyGeometry(window);
  if (next.topLeft() != old.topLeft()) SendMessage(window, WM_MOVE, 0, MAKELPARAM(next.x(), next.y()));
  if (next.size() != old.size()) SendMessage(window, WM_SIZE, 0, MAKELPARAM(next.width(), next.height()));
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  if (!(flags & SWP_NOZORDER) && !window->isChild()) raise(window);
  // A child placed after a sibling follows it in the tab order (and lies below it).
  if (!(flags & SWP_NOZORDER) && window->isChild() && isLiveWindow(insertAfter) && insertAfter != window &&
      insertAfter->parent == window->parent) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    siblings.insert(std::find(siblings.begin(), siblings.end(), insertAfter) + 1, window);
  }
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!isLiveWindow(window) || !rect) return FALSE;
  const QPoint origin = screenOrigin(window);
  *rect = RECT{origin.x(), origin.y(), origin.x() + window->rect.width(), origin.y() + window->rect.height()};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!isLiveWindow(window) || !rect) return FALSE;
  *rect = RECT{0, 0, window->rect.width(), window->rect.height()};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!isLiveWindow(window) || !point) return FALSE;
  const QPoint origin = screenOrigin(window);
  point->x += origin.x();
  point->y += origin.y();
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!isLiveWindow(window) || !point) return FALSE;
  const QPoint origin = screenOrigin(window);
  point->x -= origin.x();
  point->y -= origin.y();
  return TRUE;
}

HWND WindowFromPoint(POINT point) { return hitTest(QPoint(point.x, point.y)); }

LONG GetWindowLong(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtr(window, index)); }

LONG SetWindowLong(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtr(window, index, value));
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
  if (!isLiveWindow(window)) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(window->style | (IsIconic(window) ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
    case GWL_ID: return static_cast<LONG_PTR>(window->id);
    case GWLP_USERDATA: return window->userData;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  if (!isLiveWindow(window)) return 0;
  const LONG_PTR old = GetWindowLongPtr(window, index);
  switch (index) {
    case GWL_STYLE: {
      // Visibility and the enabled state change only through their own calls, and the
      // minimised state is the window system's.
      const DWORD keep = window->style & (WS_VISIBLE | WS_DISABLED);
      window->style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE)) | keep;
      break;
    }
    case GWL_EXSTYLE: window->exStyle = static_cast<DWORD>(value); break;
    case GWL_ID: window->id = static_cast<UINT_PTR>(value); break;
    case GWLP_USERDATA: window->userData = value; break;
    default: return 0;
  }
  return old;
}

BOOL SetWindowText(HWND window, LPCSTR text) {
  return isLiveWindow(window) && SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
  if (!isLiveWindow(window)) return 0;
  return static_cast<int>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
  return isLiveWindow(window) ? static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

int GetSystemMetrics(int index) {
  ensureApplication();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(800, 600);
  switch (index) {
    case SM_CXSCREEN: return size.width();
    case SM_CYSCREEN: return size.height();
    case SM_CXHTHUMB: return 17;
    default: return 0;
  }
}
