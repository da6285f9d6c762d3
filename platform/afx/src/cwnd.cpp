// CWnd: binding objects to windows, and routing messages through message maps.
#include <qlafx/cwnd.h>
#include <qlafx/cwinapp.h>

#include <qlafx/message_box.h>

#include "mailbox_binding.h"
#include "window_classes.h"

#include <QTimer>

#include <algorithm>

using namespace qlafx;

HWND__::HWND__() = default;
HWND__::~HWND__() = default;

namespace {

CWnd*& mainWindow() {
  static CWnd* window = nullptr;
  return window;
}

// Walks this map, then each base map in turn; each entries array ends at an entry with a null
// handler. Without matchCommand the first entry for the message wins; with it, code must also
// match and id must lie in firstId..lastId inclusive, so an entry for ids 100..105 catches id 103.
const MessageMapEntry* findEntry(const MessageMap* map, UINT message, UINT code, UINT id, bool matchCommand) {
  for (; map; map = map->base ? map->base() : nullptr) {
    for (const MessageMapEntry* e = map->entries; e->handler; ++e) {
      if (e->message != message) continue;
      if (!matchCommand) return e;
      if (e->code == code && id >= e->firstId && id <= e->lastId) return e;
    }
    if (!map->base) break;
  }
  return nullptr;
}

// Reflected entries are stored under WM_REFLECT_BASE plus the message; the code has to match only
// for WM_COMMAND and WM_NOTIFY, so a reflected scroll or draw-item entry matches on the message
// alone.
const MessageMapEntry* findReflected(const MessageMap* map, UINT message, UINT code) {
  for (; map; map = map->base ? map->base() : nullptr) {
    for (const MessageMapEntry* e = map->entries; e->handler; ++e)
      if (e->message == WM_REFLECT_BASE + message &&
          ((message != WM_COMMAND && message != WM_NOTIFY) || e->code == code))
        return e;
    if (!map->base) break;
  }
  return nullptr;
}

}  // namespace

// Sends a message to an object, keeping the message it was handling before.
LRESULT qlafxDeliver(CWnd* object, UINT message, WPARAM wParam, LPARAM lParam) {
  // Saving and then restoring m_currentMessage lets Default() inside a nested send see the message
  // handled at that level.
  const MSG saved = object->m_currentMessage;
  // This copy of the shared flag outlives the object; if WindowProc destroyed the object, its
  // destructor clears the flag and the restore below is skipped.
  const std::shared_ptr<bool> alive = object->m_alive;
  object->m_currentMessage = MSG{object->m_hWnd, message, wParam, lParam, 0, POINT{0, 0}};
  const LRESULT result = object->WindowProc(message, wParam, lParam);
  if (*alive) object->m_currentMessage = saved;
  return result;
}

namespace qlafx {

LRESULT deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A window with no bound object goes straight to its class's default procedure.
  if (CWnd* object = window->object) return qlafxDeliver(object, message, wParam, lParam);
  return CallClassDefault(window, message, wParam, lParam);
}

void attachObject(HWND window, CWnd* object) {
  window->object = object;
  object->m_hWnd = window;
  // PreSubclassWindow runs after m_hWnd is set, so the hook can already use the window.
  object->PreSubclassWindow();
}

void detachObject(HWND window) {
  // A temporary wrapper made by FromHandle loses its handle too, so it no longer points at this
  // window.
  if (window->temporaryObject) window->temporaryObject->m_hWnd = nullptr;
  CWnd* object = std::exchange(window->object, nullptr);
  if (!object) return;
  object->m_hWnd = nullptr;
  // PostNcDestroy runs with m_hWnd already null and after the window has dropped the object.
  object->PostNcDestroy();
}

void dispatchMessage(MSG& message) {
  // The object of the target window and then each of its parents may take the message in
  // PreTranslateMessage; the climb stops at the first window that is not a child.
  for (HWND w = message.hwnd; w; w = w->isChild() ? w->parent : nullptr) {
    if (w->object && w->object->PreTranslateMessage(&message)) return;
    // A PreTranslateMessage handler may destroy windows; once the target or the current window is
    // gone, the message is dropped.
    if (!isLiveWindow(message.hwnd) || !isLiveWindow(w)) return;
  }
  // The common file dialog has no dialog object of its own to run the dialog manager.
  HWND top = GetAncestorTopLevel(message.hwnd);
  if (top && top->windowClass == &fileDialogWindowClass() && IsDialogMessage(top, &message)) return;
  SendMessage(message.hwnd, message.message, message.wParam, message.lParam);
}

CWnd* wndFromHandle(HWND window) { return CWnd::FromHandle(window); }

}  // namespace qlafx

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // The window is destroyed only while this object is still the one bound to it, so an
  // unsubclassed object leaves its former window alone.
  if (m_hWnd && ::IsWindow(m_hWnd) && m_hWnd->object == this) ::DestroyWindow(m_hWnd);
  *m_alive = false;
}

const MessageMap* CWnd::GetThisMessageMap() {
  // The base map is a lone terminator with no base, so every findEntry walk ends here.
  static const MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const MessageMap map = {nullptr, entries};
  return &map;
}

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd* CWnd::FromHandlePermanent(HWND window) { return isLiveWindow(window) ? window->object : nullptr; }

// A window with no bound object gets one temporary CWnd, owned by the window's handle object and
// returned again on later calls.
CWnd* CWnd::FromHandle(HWND window) {
  if (!isLiveWindow(window) && !isForeignWindow(window)) return nullptr;
  if (window->object) return window->object;
  if (!window->temporaryObject) {
    window->temporaryObject = std::make_unique<CWnd>();
    window->temporaryObject->m_hWnd = window;
  }
  return window->temporaryObject.get();
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                    LPVOID param) {
  // An object already bound to a window cannot create a second one.
  if (m_hWnd) return FALSE;
  setObjectForNextWindow(this);
  HWND window = ::CreateWindowEx(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, id, nullptr, param);
  // The pending object is cleared after the call whether or not a window was made.
  setObjectForNextWindow(nullptr);
  return window != nullptr;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Create always adds WS_CHILD, and uses the generic class when none is named.
  return CreateEx(0, className ? className : WC_GENERIC, text, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::SubclassWindow(HWND window) {
  // Fails if this object already has a window, the handle is not live, or another object is
  // already bound.
  if (m_hWnd || !isLiveWindow(window) || window->object) return FALSE;
  attachObject(window, this);
  return TRUE;
}

// Unlike detachObject, this unbinds without calling PostNcDestroy and leaves the window alive.
HWND CWnd::UnsubclassWindow() {
  HWND window = m_hWnd;
  if (!window) return nullptr;
  window->object = nullptr;
  m_hWnd = nullptr;
  return window;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Messages OnWndMsg declines get the class default procedure's result.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // Commands and notifications take their own paths and never reach the generic lookup below.
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  // An owner-draw message goes first to the control named in the DRAWITEMSTRUCT, which can handle
  // it through a reflected entry.
  if (message == WM_DRAWITEM && lParam) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    CWnd* control = FromHandlePermanent(item->hwndItem);
    if (control && control != this && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
  }
  // Code and id are ignored here, so the first entry for this message in the most derived map
  // wins.
  if (const MessageMapEntry* entry = findEntry(GetMessageMap(), message, 0, 0, false)) {
    *result = entry->handler(this, wParam, lParam);
    return TRUE;
  }
  // Scroll messages reach the scroll bar's object only after the parent's own map declined them,
  // the reverse of the draw-item order.
  if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam) {
    CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    if (control && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A command naming a control is reflected to the control's object first; with no control handle
  // the map is searched directly.
  if (lParam) {
    CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    if (control && control != this && control->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  }
  // The high word of wParam is the code and the low word the id; wParam 0x00000064 matches code 0
  // with id 100.
  const MessageMapEntry* entry = findEntry(GetMessageMap(), WM_COMMAND, HIWORD(wParam), LOWORD(wParam), true);
  if (!entry) return FALSE;
  // A command handler's return value is dropped; TRUE alone reports that it was handled.
  entry->handler(this, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  CWnd* control = FromHandlePermanent(header->hwndFrom);
  // A reflected WM_NOTIFY always carries 0 as wParam.
  if (control && control != this && control->OnChildNotify(WM_NOTIFY, 0, lParam, result)) return TRUE;
  const MessageMapEntry* entry =
      findEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), true);
  if (!entry) return FALSE;
  *result = entry->handler(this, 0, lParam);
  return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT code = 0;
  if (message == WM_COMMAND) code = HIWORD(wParam);
  // For WM_NOTIFY, lParam must point at an NMHDR.
  if (message == WM_NOTIFY) code = reinterpret_cast<NMHDR*>(lParam)->code;
  const MessageMapEntry* entry = findReflected(GetMessageMap(), message, code);
  if (!entry) return FALSE;
  const LRESULT value = entry->handler(this, wParam, lParam);
  // OnCommand passes a null result, so a reflected command's return value is dropped.
  if (result) *result = value;
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::CallClassDefault(m_hWnd, message, wParam, lParam);
}

// Replays the message recorded by qlafxDeliver, so it only makes sense while a message is being
// delivered.
LRESULT CWnd::Default() {
  return DefWindowProc(m_currentMessage.message, m_currentMessage.wParam, m_currentMessage.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

// A RECT's left/top and right/bottom lie as two consecutive POINTs, so each corner is converted in
// place.
void CWnd::ClientToScreen(LPRECT rect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(rect));
  ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(rect) + 1);
}

void CWnd::ScreenToClient(LPRECT rect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(rect));
  ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(rect) + 1);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  CRect mine;
  GetWindowRect(&mine);
  // Centres over the owner's window rect, or the whole screen when there is none; a 200-wide
  // window on a 1000-wide screen gets x = 400.
  CRect area(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  CWnd* over = alternateOwner ? alternateOwner : GetOwner();
  if (over && over->m_hWnd) over->GetWindowRect(&area);
  const int x = area.left + (area.Width() - mine.Width()) / 2;
  const int y = area.top + (area.Height() - mine.Height()) / 2;
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
BOOL modifyLong(HWND window, int index, DWORD remove, DWORD add, UINT flags) {
  const DWORD old = static_cast<DWORD>(::GetWindowLong(window, index));
  const DWORD next = (old & ~remove) | add;
  // Unchanged bits return FALSE without writing, and no SetWindowPos is issued.
  if (next == old) return FALSE;
  ::SetWindowLong(window, index, static_cast<LONG>(next));
  // Only non-zero flags trigger SetWindowPos, which keeps size, position, z-order and activation.
  if (flags)
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return modifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return modifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

CWnd* CWnd::GetOwner() const {
  // A set owner that is still a window wins; otherwise the parent serves as owner.
  if (m_hWndOwner && ::IsWindow(m_hWndOwner)) return FromHandle(m_hWndOwner);
  return GetParent();
}

void CWnd::GetWindowText(CString& text) const {
  // One extra character is reserved for the terminator.
  const int length = GetWindowTextLength();
  ::GetWindowText(m_hWnd, text.GetBuffer(length + 1), length + 1);
  text.ReleaseBuffer();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  auto font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  if (!font) return nullptr;
  // Though const, GetFont keeps one CFont wrapper per CWnd and points it at whatever font the
  // window reports, so a pointer from an earlier call sees the newest font.
  auto& wrapper = const_cast<CWnd*>(this)->m_fontWrapper;
  if (!wrapper) wrapper = std::make_unique<CFont>();
  wrapper->Detach();
  wrapper->Attach(font);
  return wrapper.get();
}

namespace {
class CWindowContext : public CDC {
 public:
  CWindowContext(HWND window, HDC dc) : m_window(window) { Attach(dc); }
  // The context goes back to the window when the wrapper is destroyed, by ReleaseDC or with the
  // owning CWnd.
  ~CWindowContext() override { ::ReleaseDC(m_window, Detach()); }

 private:
  HWND m_window;
};
}  // namespace

CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return nullptr;
  // This CWnd owns each wrapper; the returned pointer lasts until ReleaseDC or the CWnd's
  // destruction.
  m_contexts.push_back(std::make_unique<CWindowContext>(m_hWnd, dc));
  return m_contexts.back().get();
}

// The whole-window context is the same as the client context here.
CDC* CWnd::GetWindowDC() { return GetDC(); }

int CWnd::ReleaseDC(CDC* dc) {
  auto it = std::find_if(m_contexts.begin(), m_contexts.end(), [dc](const auto& c) { return c.get() == dc; });
  // A pointer not obtained from this window's GetDC releases nothing and returns 0.
  if (it == m_contexts.end()) return 0;
  m_contexts.erase(it);
  return 1;
}

CWnd* AfxGetMainWnd() {
  // A main window set by AfxSetMainWnd takes precedence over the application's m_pMainWnd.
  if (mainWindow()) return mainWindow();
  // A dialog-based program names its main window in the application object while its
  // InitInstance runs the window.
  const CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}
void AfxSetMainWnd(CWnd* window) { mainWindow() = window; }

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type, UINT codePage) {
  // With no caption, the application name is used.
  return ::MessageBox(m_hWnd, text, caption ? caption : AfxGetAppName(), type, codePage);
}
