// The tooltip class: tools (a window and a rectangle in it) with their texts. Mouse
// messages relayed to it show the text of the tool under the cursor while active.
#include <qlafx/common_controls.h>

#include "display_text.h"
#include "window_classes.h"

#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace qlafx {
namespace {

// A tool is identified by its window and id together; its rectangle is in that window's client
// coordinates.
struct Tool {
  HWND window;
  UINT_PTR id;
  RECT rect;
  std::string text;
};

// current is an index into tools, or -1 while no tip is shown.
struct TooltipState : ClassState {
  std::vector<Tool> tools;
  bool active = true;
  int current = -1;  // the tool shown
};

// Returns the first match only; adding never checks for duplicates.
std::vector<Tool>::iterator findTool(TooltipState& s, const TOOLINFO* info) {
  return std::find_if(s.tools.begin(), s.tools.end(),
                      [info](const Tool& t) { return t.window == info->hwnd && t.id == info->uId; });
}

// Qt's tip is hidden only if this tooltip showed one.
void hide(TooltipState& s) {
  if (s.current >= 0) QToolTip::hideText();
  s.current = -1;
}

void relay(TooltipState& s, const MSG& message) {
  // An inactive tooltip hides whatever it shows and ignores the message.
  if (!s.active) return hide(s);
  if (message.message != WM_MOUSEMOVE) {
    // A left or right press hides the tip; other non-move messages leave it as it is.
    if (message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN) hide(s);
    return;
  }
  const POINT p{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
  // The first tool, in the order added, whose window matches and whose rectangle holds the client
  // point wins; the tip is placed at the message's screen point.
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& tool = s.tools[i];
    if (tool.window != message.hwnd || !PtInRect(&tool.rect, p)) continue;
    // The text is shown only when the tool changes, so moving within one tool does not show it
    // again.
    if (s.current != static_cast<int>(i)) {
      s.current = static_cast<int>(i);
      QToolTip::showText(QPoint(message.pt.x, message.pt.y), displayString(tool.text.c_str()));
    }
    return;
  }
  // Over no tool at all: hide.
  hide(s);
}

LRESULT tooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* s = stateOf<TooltipState>(window);
  if (!s) return DefWindowProc(window, message, wParam, lParam);
  auto* info = reinterpret_cast<TOOLINFO*>(lParam);
  switch (message) {
    case TTM_ADDTOOL:
      if (!info) return FALSE;
      // The text is copied, and a null text is stored as empty.
      s->tools.push_back(Tool{info->hwnd, info->uId, info->rect, info->lpszText ? info->lpszText : ""});
      return TRUE;
    case TTM_DELTOOL:
      if (info) {
        auto it = findTool(*s, info);
        if (it != s->tools.end()) s->tools.erase(it);
        // Erasing shifts the later indices, so the shown tip is dropped whether or not the tool
        // was found.
        hide(*s);
      }
      return 0;
    case TTM_UPDATETIPTEXT:
      if (info) {
        auto it = findTool(*s, info);
        if (it != s->tools.end()) it->text = info->lpszText ? info->lpszText : "";
      }
      return 0;
    case TTM_NEWTOOLRECT:
      if (info) {
        auto it = findTool(*s, info);
        if (it != s->tools.end()) it->rect = info->rect;
      }
      return 0;
    case TTM_GETTEXT:
      if (info && info->lpszText) {
        auto it = findTool(*s, info);
        // The buffer is emptied first, so an unknown tool yields an empty string.
        info->lpszText[0] = '\0';
        // The buffer holds 80 characters, as the message defines.
        if (it != s->tools.end()) std::strncat(info->lpszText, it->text.c_str(), 79);
      }
      return 0;
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->tools.size());
    case TTM_ACTIVATE:
      s->active = wParam != 0;
      if (!s->active) hide(*s);
      return 0;
    case TTM_RELAYEVENT:
      if (lParam) relay(*s, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_GETCURRENTTOOL:
      // FALSE while no tip is shown; info, if given, is then left unchanged.
      if (s->current < 0) return FALSE;
      if (info) {
        const Tool& tool = s->tools[static_cast<size_t>(s->current)];
        info->hwnd = tool.window;
        info->uId = tool.id;
        info->rect = tool.rect;
      }
      return TRUE;
    case WM_DESTROY: hide(*s); return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

const WindowClass& tooltipWindowClass() {
  static const WindowClass windowClass{TOOLTIPS_CLASS, &tooltipProc,
                                       [] { return std::unique_ptr<ClassState>(new TooltipState); }, -1};
  return windowClass;
}

}  // namespace qlafx
