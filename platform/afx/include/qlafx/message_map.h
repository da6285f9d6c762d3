// Message maps: per-class tables that route window messages to member handlers,
// each class's table chained to its base class's.
//
//   class CMyWnd : public CWnd { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyWnd, CWnd)
//     ON_WM_PAINT()
//     ON_MESSAGE(WM_APP, OnApp)
//   END_MESSAGE_MAP()
#pragma once

#include <qlafx/crect.h>
#include <qlafx/messages.h>

#include <type_traits>

// The macros below only pass pointers to these classes along, so forward declarations are enough
// here.
class CWnd;
class CDC;
class CScrollBar;

namespace qlafx {

// Calls the handler of one entry with the message's parameters unpacked.
using MessageHandler = LRESULT (*)(CWnd* self, WPARAM wParam, LPARAM lParam);

// One row of a class's table. The macros below fill code and the identifiers only for command and
// reflected rows, and leave them 0 in the rows QL_ENTRY makes.
struct MessageMapEntry {
  UINT message;  // WM_REFLECT_BASE + message for notifications reflected to the control
  UINT code;     // notification code of WM_COMMAND and WM_NOTIFY entries
  UINT firstId;  // control or command identifier range of WM_COMMAND and WM_NOTIFY entries
  // ON_COMMAND and ON_CONTROL store the same identifier in both ends, a range of one. Reflected
  // rows store 0 in both, since the control itself receives them.
  UINT lastId;
  // A captureless lambda from QL_ENTRY or the command macros, converted to a plain function
  // pointer. It is null only in the terminator row that END_MESSAGE_MAP appends.
  MessageHandler handler;
};

struct MessageMap {
  // Returns the base class's map rather than pointing at it, because each map is a function-local
  // static that GetThisMessageMap makes. END_MESSAGE_MAP stores the base's GetThisMessageMap here,
  // so calling base from map to map walks up the class chain.
  const MessageMap* (*base)();
  const MessageMapEntry* entries;  // ends with an entry whose handler is null
};

// Turn the handles carried in wParam or lParam into the framework's objects, so handlers receive
// CWnd and CDC pointers instead of raw handles.
CWnd* wndFromHandle(HWND window);
CDC* dcFromHandle(HDC dc);

}  // namespace qlafx

// Each class that uses BEGIN_MESSAGE_MAP needs this in its body. The override requires
// GetMessageMap to be virtual in a base class, and the trailing private: makes whatever follows
// the macro in the class private.
#define DECLARE_MESSAGE_MAP()                              \
 protected:                                                \
  static const qlafx::MessageMap* GetThisMessageMap();     \
  const qlafx::MessageMap* GetMessageMap() const override; \
                                                           \
 private:

// Defines both declared functions and opens the entries array. QL_SELF and END_MESSAGE_MAP rely on
// the ThisClass and TheBaseClass aliases set up here, so entry macros only work between
// BEGIN_MESSAGE_MAP and END_MESSAGE_MAP. baseClass needs a GetThisMessageMap the derived class can
// reach, as the protected one from DECLARE_MESSAGE_MAP is.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const qlafx::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const qlafx::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                            \
    using TheBaseClass = baseClass;                                                        \
    static const qlafx::MessageMapEntry entries[] = {
// Closes the array with the null-handler row that marks the table's end, then builds the map once,
// on the first call. The static_assert rejects a map whose named base is not a base of the class,
// which would otherwise chain to an unrelated class's handlers.
#define END_MESSAGE_MAP()                                                                               \
  { 0, 0, 0, 0, nullptr }                                                                               \
  }                                                                                                     \
  ;                                                                                                     \
  static_assert(std::is_base_of<TheBaseClass, ThisClass>::value, "the map's base is the class's base"); \
  static const qlafx::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries};                     \
  return &map;                                                                                          \
  }

// An unchecked downcast. It is correct only when the window the entry is called for is a ThisClass
// or derives from it.
#define QL_SELF static_cast<ThisClass*>(self)
// Signed client coordinates: an lParam of 0x0014FFFB gives the point (-5, 20), so positions left
// of or above the window come out negative.
#define QL_POINT CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
// Wraps body in a captureless lambda so it converts to MessageHandler. The void casts silence
// unused-parameter warnings, and body must end in a return. These rows store code and both
// identifiers as 0.
#define QL_ENTRY(msg, body)                                                \
  {msg, 0, 0, 0, [](CWnd* self, WPARAM wParam, LPARAM lParam) -> LRESULT { \
     (void)self;                                                           \
     (void)wParam;                                                         \
     (void)lParam;                                                         \
     body                                                                  \
   }},

// This entry and those for WM_ERASEBKGND, WM_MOUSEWHEEL, WM_GETDLGCODE, WM_QUERYDRAGICON and
// WM_QUERYNEWPALETTE return the handler's result. Every other ON_WM_ entry here returns 0 whatever
// the handler does.
#define ON_WM_CREATE() QL_ENTRY(WM_CREATE, return QL_SELF->OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));)
#define ON_WM_DESTROY() QL_ENTRY(WM_DESTROY, QL_SELF->OnDestroy(); return 0;)
#define ON_WM_PAINT() QL_ENTRY(WM_PAINT, QL_SELF->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND() \
  QL_ENTRY(WM_ERASEBKGND, return QL_SELF->OnEraseBkgnd(qlafx::dcFromHandle(reinterpret_cast<HDC>(wParam)));)
#define ON_WM_MOVE() QL_ENTRY(WM_MOVE, QL_SELF->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
// wParam goes to the handler as its first argument, then the low and high words of lParam, each
// read as a signed 16-bit value.
#define ON_WM_SIZE() \
  QL_ENTRY(WM_SIZE, QL_SELF->OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
#define ON_WM_TIMER() QL_ENTRY(WM_TIMER, QL_SELF->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)
#define ON_WM_MOUSEMOVE() QL_ENTRY(WM_MOUSEMOVE, QL_SELF->OnMouseMove(static_cast<UINT>(wParam), QL_POINT); return 0;)
#define ON_WM_LBUTTONDOWN() \
  QL_ENTRY(WM_LBUTTONDOWN, QL_SELF->OnLButtonDown(static_cast<UINT>(wParam), QL_POINT); return 0;)
#define ON_WM_LBUTTONUP() QL_ENTRY(WM_LBUTTONUP, QL_SELF->OnLButtonUp(static_cast<UINT>(wParam), QL_POINT); return 0;)
#define ON_WM_LBUTTONDBLCLK() \
  QL_ENTRY(WM_LBUTTONDBLCLK, QL_SELF->OnLButtonDblClk(static_cast<UINT>(wParam), QL_POINT); return 0;)
#define ON_WM_RBUTTONDOWN() \
  QL_ENTRY(WM_RBUTTONDOWN, QL_SELF->OnRButtonDown(static_cast<UINT>(wParam), QL_POINT); return 0;)
#define ON_WM_RBUTTONUP() QL_ENTRY(WM_RBUTTONUP, QL_SELF->OnRButtonUp(static_cast<UINT>(wParam), QL_POINT); return 0;)
#define ON_WM_RBUTTONDBLCLK() \
  QL_ENTRY(WM_RBUTTONDBLCLK, QL_SELF->OnRButtonDblClk(static_cast<UINT>(wParam), QL_POINT); return 0;)
// Key flags come from the low word of wParam and the signed delta from its high word: a high word
// of 0xFF88 gives -120, one WHEEL_DELTA.
#define ON_WM_MOUSEWHEEL() \
  QL_ENTRY(WM_MOUSEWHEEL, return QL_SELF->OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), QL_POINT);)
#define ON_WM_KILLFOCUS() \
  QL_ENTRY(WM_KILLFOCUS, QL_SELF->OnKillFocus(qlafx::wndFromHandle(reinterpret_cast<HWND>(wParam))); return 0;)
#define ON_WM_SETFOCUS() \
  QL_ENTRY(WM_SETFOCUS, QL_SELF->OnSetFocus(qlafx::wndFromHandle(reinterpret_cast<HWND>(wParam))); return 0;)
// The focus entries read the other window's handle from wParam; this one reads it from lParam.
#define ON_WM_CAPTURECHANGED()                                                                                 \
  QL_ENTRY(WM_CAPTURECHANGED, QL_SELF->OnCaptureChanged(qlafx::wndFromHandle(reinterpret_cast<HWND>(lParam))); \
           return 0;)
// The low word of wParam goes to the handler first and the high word second. The handle in lParam
// is looked up and handed on as a CScrollBar pointer.
#define ON_WM_HSCROLL()                                                                                             \
  QL_ENTRY(WM_HSCROLL,                                                                                              \
           QL_SELF->OnHScroll(LOWORD(wParam), HIWORD(wParam),                                                       \
                              reinterpret_cast<CScrollBar*>(qlafx::wndFromHandle(reinterpret_cast<HWND>(lParam)))); \
           return 0;)
#define ON_WM_VSCROLL()                                                                                             \
  QL_ENTRY(WM_VSCROLL,                                                                                              \
           QL_SELF->OnVScroll(LOWORD(wParam), HIWORD(wParam),                                                       \
                              reinterpret_cast<CScrollBar*>(qlafx::wndFromHandle(reinterpret_cast<HWND>(lParam)))); \
           return 0;)
// The handler gets wParam whole, then lParam split into its low and high words.
#define ON_WM_CHAR() \
  QL_ENTRY(WM_CHAR, QL_SELF->OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_KEYDOWN() \
  QL_ENTRY(WM_KEYDOWN, QL_SELF->OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_GETDLGCODE() QL_ENTRY(WM_GETDLGCODE, return static_cast<LRESULT>(QL_SELF->OnGetDlgCode());)
#define ON_WM_SYSCOLORCHANGE() QL_ENTRY(WM_SYSCOLORCHANGE, QL_SELF->OnSysColorChange(); return 0;)
// The icon handle the handler returns is passed back as the message result.
#define ON_WM_QUERYDRAGICON() QL_ENTRY(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>(QL_SELF->OnQueryDragIcon());)
#define ON_WM_QUERYNEWPALETTE() QL_ENTRY(WM_QUERYNEWPALETTE, return QL_SELF->OnQueryNewPalette();)
#define ON_WM_PALETTECHANGED()                                                                                 \
  QL_ENTRY(WM_PALETTECHANGED, QL_SELF->OnPaletteChanged(qlafx::wndFromHandle(reinterpret_cast<HWND>(wParam))); \
           return 0;)

// A message of the program's own, handled as LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(msg, handler) QL_ENTRY(msg, return QL_SELF->handler(wParam, lParam);)

// WM_COMMAND from a control or menu identifier.
#define ON_COMMAND(id, handler)                                                                             \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), [](CWnd* self, WPARAM, LPARAM) -> LRESULT { \
     QL_SELF->handler();                                                                                    \
     return 0;                                                                                              \
   }},
// Stores the notification code alongside the identifier, where ON_COMMAND stores code 0.
#define ON_CONTROL(code, id, handler)                                                 \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   [](CWnd* self, WPARAM, LPARAM) -> LRESULT {                                        \
     QL_SELF->handler();                                                              \
     return 0;                                                                        \
   }},
// Because BN_CLICKED is 0, this row has exactly the fields ON_COMMAND(id, handler) would give.
#define ON_BN_CLICKED(id, handler) ON_CONTROL(BN_CLICKED, id, handler)
// Uses code 1, the same code ON_CBN_SELCHANGE_REFLECT stores for the control's own reflected row.
#define ON_CBN_SELCHANGE(id, handler) ON_CONTROL(1, id, handler)

// Notifications that come back to the control that sent them; the parent does not
// see them.
#define ON_CONTROL_REFLECT(code, handler)                                                                   \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, [](CWnd* self, WPARAM, LPARAM) -> LRESULT { \
     QL_SELF->handler();                                                                                    \
     return 1;                                                                                              \
   }},
// Reflected command rows carry message WM_REFLECT_BASE + WM_COMMAND, 0xBC00 + 0x111 = 0xBD11, with
// identifiers 0, and return 1 where ON_COMMAND rows return 0.
#define ON_CBN_SELCHANGE_REFLECT(handler) ON_CONTROL_REFLECT(1, handler)
#define ON_CBN_SETFOCUS_REFLECT(handler) ON_CONTROL_REFLECT(3, handler)
#define ON_CBN_KILLFOCUS_REFLECT(handler) ON_CONTROL_REFLECT(4, handler)
#define ON_CBN_EDITUPDATE_REFLECT(handler) ON_CONTROL_REFLECT(6, handler)
// Its message is 0xBC00 + 0x4E = 0xBC4E. lParam is read as an NMHDR, and the message result stays
// 0 unless the handler writes another value through the pointer it receives.
#define ON_NOTIFY_REFLECT(code, handler)                                                                          \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, [](CWnd* self, WPARAM, LPARAM lParam) -> LRESULT { \
     LRESULT result = 0;                                                                                          \
     QL_SELF->handler(reinterpret_cast<NMHDR*>(lParam), &result);                                                 \
     return result;                                                                                               \
   }},
