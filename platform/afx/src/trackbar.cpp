// The trackbar class: a range, a position and a thumb that the mouse drags, the
// wheel and the keys move. Changes are reported to the parent as WM_HSCROLL
// (horizontal) or WM_VSCROLL (vertical) with the trackbar codes.
//
// Geometry: the thumb is kThumbLength pixels along the axis and spans the control
// across it less kThumbInset on each side; its centre runs from kChannelMargin to
// the length less kChannelMargin.
#include <qlafx/common_controls.h>

#include "window_classes.h"

#include <algorithm>

namespace qlafx {
namespace {

constexpr int kThumbLength = 11;
constexpr int kThumbInset = 2;
constexpr int kChannelMargin = 8;

struct TrackbarState : ClassState {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  int pageSize = 20;
  int lineSize = 1;
  bool dragging = false;
  // Set between a press off the thumb and its release.
  bool paging = false;
  int dragOffset = 0;  // cursor minus thumb centre along the axis
  // Wheel delta not yet making a full notch, carried to the next message.
  int wheelRemainder = 0;
};

bool vertical(HWND window) { return (window->style & TBS_VERT) != 0; }
int axisLength(HWND window) { return vertical(window) ? window->rect.height() : window->rect.width(); }
int crossLength(HWND window) { return vertical(window) ? window->rect.width() : window->rect.height(); }
int alongAxis(HWND window, LPARAM lParam) { return vertical(window) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam); }

int channelStart() { return kChannelMargin; }
// Never before the start, so a control shorter than both margins has an empty channel.
int channelEnd(HWND window) { return std::max(channelStart(), axisLength(window) - kChannelMargin); }

// Maps the position linearly onto the channel: with a width of 116 the channel runs 8..108, so
// position 25 in 0..100 lands at 8 + 25 * 100 / 100 = 33. An empty or inverted range puts the
// thumb at the start, and the 64-bit product cannot overflow.
int thumbCentre(HWND window, const TrackbarState& s) {
  const int span = s.maximum - s.minimum;
  if (span <= 0) return channelStart();
  return channelStart() + static_cast<int>(static_cast<long long>(s.position - s.minimum) *
                                           (channelEnd(window) - channelStart()) / span);
}

RECT thumbRect(HWND window, const TrackbarState& s) {
  // kThumbLength / 2 is 5, so a centre of 33 gives a thumb spanning 28..39.
  const int start = thumbCentre(window, s) - kThumbLength / 2;
  // The far edge never falls before the inset, even when the control is thinner than two insets.
  const int crossEnd = std::max(kThumbInset, crossLength(window) - kThumbInset);
  if (vertical(window)) return RECT{kThumbInset, start, crossEnd, start + kThumbLength};
  return RECT{start, kThumbInset, start + kThumbLength, crossEnd};
}

RECT channelRect(HWND window) {
  // The channel is 4 pixels thick, centred across the control.
  const int middle = crossLength(window) / 2;
  if (vertical(window)) return RECT{middle - 2, channelStart(), middle + 2, channelEnd(window)};
  return RECT{channelStart(), middle - 2, channelEnd(window), middle + 2};
}

// Inverse of thumbCentre, rounded to the nearest value and clamped to the channel: with a channel
// length of 100 and a range of 0..10, a point 47 past the start gives (470 + 50) / 100 = 5.
int positionAt(HWND window, const TrackbarState& s, int axisPoint) {
  const int length = channelEnd(window) - channelStart();
  if (length <= 0) return s.minimum;
  const long long offset = std::clamp(axisPoint - channelStart(), 0, length);
  return s.minimum + static_cast<int>((offset * (s.maximum - s.minimum) + length / 2) / length);
}

// Without a parent, nothing is sent. The position travels in the high word only for thumb track
// and thumb position, and lParam carries the trackbar's own handle.
void notify(HWND window, UINT code, int position) {
  if (!window->parent) return;
  const WPARAM wParam =
      MAKEWPARAM(static_cast<int>(code), (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? position : 0);
  SendMessage(window->parent, vertical(window) ? WM_VSCROLL : WM_HSCROLL, wParam, reinterpret_cast<LPARAM>(window));
}

// Clamps to the range (treating an inverted one as just the minimum) and repaints only on a
// change, returning whether one happened.
bool setPosition(HWND window, TrackbarState& s, int position) {
  position = std::clamp(position, s.minimum, std::max(s.minimum, s.maximum));
  if (position == s.position) return false;
  s.position = position;
  InvalidateRect(window, nullptr, TRUE);
  return true;
}

// Both notifications are sent even when the position is already at an end and does not move.
void step(HWND window, TrackbarState& s, int delta, UINT code) {
  setPosition(window, s, s.position + delta);
  notify(window, code, s.position);
  notify(window, TB_ENDTRACK, s.position);
}

void paint(HWND window, const TrackbarState& s) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  const RECT channel = channelRect(window);
  FillRect(dc, &channel, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &channel, shadow);
  const RECT thumb = thumbRect(window, s);
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(dc, &thumb, shadow);
  DeleteObject(shadow);
  EndPaint(window, &paint);
}

LRESULT trackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = stateOf<TrackbarState>(window);
  if (!s) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: paint(window, *s); return 0;
    // Painting fills the whole client area, so erasing is skipped to avoid flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Focus lets the keys reach the control; capture keeps moves and the release coming after
      // the cursor leaves it.
      if (GetFocus() != window) SetFocus(window);
      SetCapture(window);
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT thumb = thumbRect(window, *s);
      if (PtInRect(&thumb, p)) {
        s->dragging = true;
        // The offset keeps the thumb from jumping its centre to the cursor when dragging starts.
        s->dragOffset = alongAxis(window, lParam) - thumbCentre(window, *s);
        InvalidateRect(window, nullptr, TRUE);
      } else {
        s->paging = true;
        const bool before = alongAxis(window, lParam) < thumbCentre(window, *s);
        // A press beside the thumb moves one page toward the press, once; holding the button does
        // not repeat it.
        setPosition(window, *s, s->position + (before ? -s->pageSize : s->pageSize));
        notify(window, before ? TB_PAGEUP : TB_PAGEDOWN, s->position);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      // Thumb tracking is reported only when the dragged position actually changes.
      if (s->dragging && setPosition(window, *s, positionAt(window, *s, alongAxis(window, lParam) - s->dragOffset)))
        notify(window, TB_THUMBTRACK, s->position);
      return 0;
    case WM_LBUTTONUP:
      // A release without a press on this control is ignored.
      if (!s->dragging && !s->paging) return 0;
      // A drag also reports its final position; both drags and pages then end with TB_ENDTRACK.
      if (s->dragging) notify(window, TB_THUMBPOSITION, s->position);
      s->dragging = s->paging = false;
      notify(window, TB_ENDTRACK, s->position);
      if (GetCapture() == window) ReleaseCapture();
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    // Losing capture ends a drag or page quietly, with no notifications.
    case WM_CAPTURECHANGED: s->dragging = s->paging = false; return 0;
    case WM_MOUSEWHEEL: {
      // Deltas of 60 and then 60 make no notch, then one, leaving 0. Integer division truncates
      // toward zero, so negative remainders carry the same way.
      s->wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
      const int notches = s->wheelRemainder / WHEEL_DELTA;
      s->wheelRemainder -= notches * WHEEL_DELTA;
      // Turning the wheel away from the user moves toward the minimum.
      if (notches) step(window, *s, -notches * s->lineSize, notches > 0 ? TB_LINEUP : TB_LINEDOWN);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT:
        case VK_UP: step(window, *s, -s->lineSize, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: step(window, *s, s->lineSize, TB_LINEDOWN); break;
        case VK_PRIOR: step(window, *s, -s->pageSize, TB_PAGEUP); break;
        case VK_NEXT: step(window, *s, s->pageSize, TB_PAGEDOWN); break;
        // Home and End step by the distance to the ends, so they always reach them.
        case VK_HOME: step(window, *s, s->minimum - s->position, TB_TOP); break;
        case VK_END: step(window, *s, s->maximum - s->position, TB_BOTTOM); break;
        default: break;
      }
      return 0;
    case TBM_GETPOS: return s->position;
    case TBM_GETRANGEMIN: return s->minimum;
    case TBM_GETRANGEMAX: return s->maximum;
    case TBM_SETPOS:
      // Setting the position sends no notification; wParam asks for a repaint.
      s->position = std::clamp(static_cast<int>(lParam), s->minimum, std::max(s->minimum, s->maximum));
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      // The low word is the minimum and the high word the maximum, each as a signed 16-bit value,
      // so a low word of 0xFFFF means -1.
      s->minimum = static_cast<SHORT>(LOWORD(lParam));
      s->maximum = static_cast<SHORT>(HIWORD(lParam));
      s->position = std::clamp(s->position, s->minimum, std::max(s->minimum, s->maximum));
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    // Either bound is set from the full lParam, and the position is clamped back into the new
    // range.
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (message == TBM_SETRANGEMIN ? s->minimum : s->maximum) = static_cast<int>(lParam);
      s->position = std::clamp(s->position, s->minimum, std::max(s->minimum, s->maximum));
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    // Returns the previous size.
    case TBM_SETPAGESIZE: return std::exchange(s->pageSize, static_cast<int>(lParam));
    case TBM_GETPAGESIZE: return s->pageSize;
    case TBM_SETLINESIZE: return std::exchange(s->lineSize, static_cast<int>(lParam));
    case TBM_GETLINESIZE: return s->lineSize;
    case TBM_GETTHUMBRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = thumbRect(window, *s);
      return 0;
    case TBM_GETCHANNELRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = channelRect(window);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

const WindowClass& trackbarWindowClass() {
  static const WindowClass windowClass{TRACKBAR_CLASS, &trackbarProc,
                                       [] { return std::unique_ptr<ClassState>(new TrackbarState); }, COLOR_BTNFACE};
  return windowClass;
}

}  // namespace qlafx
