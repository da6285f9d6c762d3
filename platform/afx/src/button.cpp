// The button class: push buttons, check boxes and owner-drawn buttons. A press
// captures the mouse; the release inside the button notifies the parent (BN_CLICKED).
#include "window_classes.h"

namespace qlafx {
namespace {

// Each button window gets its own instance from the class's factory, and buttonProc fetches it
// through stateOf.
struct ButtonState : ClassState {
  bool pushed = false;    // drawn pressed
  bool tracking = false;  // the left button went down on it and is still down
  // Holds a BST_ value and is kept for every button type. Only the check-box styles draw it.
  int check = BST_UNCHECKED;
};

// The type bits choose between push-button, check-box and owner-drawn behaviour.
DWORD buttonType(HWND window) { return window->style & BS_TYPEMASK; }

void drawNative(HWND window, HDC dc, const ButtonState& state) {
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled(window) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_BTNSHADOW));
  // The window's font is used if it has one, else the default GUI font. The previous font is
  // restored before EndPaint.
  HGDIOBJ oldFont = window->font ? SelectObject(dc, window->font) : SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const DWORD type = buttonType(window);
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
    const int size = 13;
    // The 13-pixel box is centred vertically: a client height of 23 gives top 5, so the box spans
    // 5 to 18.
    const int top = (client.bottom - size) / 2;
    RECT box{0, top, size, top + size};
    FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
    FrameRect(dc, &box, frame);
    if (state.check == BST_CHECKED) {
      // The check mark is the box inset by 3 pixels, a 7-by-7 square filled with the frame's
      // brush.
      RECT mark{3, top + 3, size - 3, top + size - 3};
      FillRect(dc, &mark, frame);
    }
    DeleteObject(frame);
    RECT text{size + 4, 0, client.right, client.bottom};
    DrawText(dc, window->text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  } else {
    // Pressing swaps the light and dark one-pixel edges so the button looks sunken. The text is
    // also moved one pixel right and down.
    HBRUSH light = CreateSolidBrush(GetSysColor(state.pushed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    HBRUSH dark = CreateSolidBrush(GetSysColor(state.pushed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
    RECT top{0, 0, client.right, 1}, left{0, 0, 1, client.bottom};
    RECT bottom{0, client.bottom - 1, client.right, client.bottom},
        right{client.right - 1, 0, client.right, client.bottom};
    FillRect(dc, &top, light);
    FillRect(dc, &left, light);
    FillRect(dc, &bottom, dark);
    FillRect(dc, &right, dark);
    DeleteObject(light);
    DeleteObject(dark);
    RECT text = client;
    if (state.pushed) OffsetRect(&text, 1, 1);
    DrawText(dc, window->text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
}

void paint(HWND window, ButtonState& state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (buttonType(window) == BS_OWNERDRAW) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(window->id);
    item.itemAction = ODA_DRAWENTIRE;
    if (state.pushed) item.itemState |= ODS_SELECTED;
    if (!IsWindowEnabled(window)) item.itemState |= ODS_DISABLED;
    if (GetFocus() == window) item.itemState |= ODS_FOCUS;
    item.hwndItem = window;
    item.hDC = dc;
    GetClientRect(window, &item.rcItem);
    // The parent draws the button while handling WM_DRAWITEM. SendMessage returns only after that
    // drawing is done, so the context stays valid until EndPaint. Without a parent nothing is
    // drawn.
    if (window->parent) SendMessage(window->parent, WM_DRAWITEM, window->id, reinterpret_cast<LPARAM>(&item));
  } else {
    drawNative(window, dc, state);
  }
  EndPaint(window, &paint);
}

void setPushed(HWND window, ButtonState& state, bool pushed) {
  // The repaint happens only on a change, so mouse moves that keep the same state do not repaint.
  if (state.pushed == pushed) return;
  state.pushed = pushed;
  InvalidateRect(window, nullptr, TRUE);
}

void click(HWND window, ButtonState& state) {
  if (buttonType(window) == BS_AUTOCHECKBOX) {
    // The check toggles before the parent is told, so a parent that reads BM_GETCHECK on
    // BN_CLICKED sees the new value.
    state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    InvalidateRect(window, nullptr, TRUE);
  }
  if (window->parent)
    SendMessage(window->parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(window->id), BN_CLICKED),
                reinterpret_cast<LPARAM>(window));
}

LRESULT buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = stateOf<ButtonState>(window);
  if (!state) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: paint(window, *state); return 0;
    // Returning 1 marks the background as erased. WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;  // painting covers the whole button
    case WM_LBUTTONDOWN:
    // A double click counts as a fresh press, so the second click of a quick pair still presses
    // and clicks.
    case WM_LBUTTONDBLCLK:
      state->tracking = true;
      SetCapture(window);
      if (GetFocus() != window) SetFocus(window);
      setPushed(window, *state, true);
      return 0;
    case WM_MOUSEMOVE:
      if (state->tracking && GetCapture() == window) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client;
        GetClientRect(window, &client);
        // While the press lasts, the drawn state follows whether the pointer is inside the client
        // area. Sliding out releases the look, and coming back in presses it again.
        setPushed(window, *state, PtInRect(&client, p));
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!state->tracking) return 0;
      state->tracking = false;
      // Read before it is cleared: a release outside the client area left pushed false, so no
      // click follows.
      const bool inside = state->pushed;
      setPushed(window, *state, false);
      ReleaseCapture();
      // The window is checked again because ReleaseCapture and the repaint request run before the
      // click, and the window may be gone by then.
      if (inside && isLiveWindow(window)) click(window, *state);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // If another window takes the capture, the press is cancelled without a click. WM_LBUTTONUP
      // clears tracking before ReleaseCapture, so its own release of capture does not land here.
      if (state->tracking) {
        state->tracking = false;
        setPushed(window, *state, false);
      }
      return 0;
    case BM_GETCHECK: return state->check;
    case BM_SETCHECK:
      if (state->check != static_cast<int>(wParam)) {
        state->check = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    // The check value is combined with BST_PUSHED while drawn pressed and with BST_FOCUS while it
    // has the focus.
    case BM_GETSTATE: return state->check | (state->pushed ? BST_PUSHED : 0) | (GetFocus() == window ? BST_FOCUS : 0);
    case BM_SETSTATE: setPushed(window, *state, wParam != 0); return 0;
    case BM_SETSTYLE:
      // The high 16 bits of the style are kept and the low 16 are taken from wParam. A nonzero low
      // word of lParam asks for a repaint.
      window->style = (window->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu);
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    // The click happens without a press, capture or pressed drawing, but an auto check box still
    // toggles.
    case BM_CLICK: click(window, *state); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

const WindowClass& buttonWindowClass() {
  // Windows of this class get the button face colour as their background, and the factory gives
  // each new window a fresh ButtonState.
  static const WindowClass windowClass{WC_BUTTON, &buttonProc,
                                       [] { return std::unique_ptr<ClassState>(new ButtonState); }, COLOR_BTNFACE};
  return windowClass;
}

}  // namespace qlafx
