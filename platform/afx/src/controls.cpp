// The control classes.
#include <qlafx/controls.h>

// Draws nothing here; a derived class draws its owner-drawn button.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A WM_DRAWITEM that reaches the button is drawn through DrawItem and reported as handled with
  // TRUE; every other message goes to CWnd.
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // The tooltip is a popup with an empty rectangle and no text.
  return CWnd::CreateEx(0, TOOLTIPS_CLASS, "", WS_POPUP | style, CRect(0, 0, 0, 0), parent, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, LPCRECT rect, UINT_PTR toolId) {
  TOOLINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = window ? window->m_hWnd : nullptr;
  info.uId = toolId;
  // Without a rectangle, the zeroed rectangle is kept.
  if (rect) info.rect = *rect;
  info.lpszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR toolId) {
  TOOLINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = window ? window->m_hWnd : nullptr;
  info.uId = toolId;
  info.lpszText = const_cast<LPSTR>(text);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::GetText(CString& text, CWnd* window, UINT_PTR toolId) const {
  TOOLINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = window ? window->m_hWnd : nullptr;
  info.uId = toolId;
  // Gives the text at least 80 characters of room for the message to write into.
  info.lpszText = text.GetBuffer(80);
  SendMessage(TTM_GETTEXT, 0, reinterpret_cast<LPARAM>(&info));
  text.ReleaseBuffer();
}

void CComboBox::GetLBText(int index, CString& text) const {
  // Asks the length first, so the buffer fits the text and its null. A negative answer, meaning a
  // bad index, empties the text.
  const int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
  // Sets the length to exactly what was reported.
  text.ReleaseBuffer(length);
}

// Only the text is set on the new item; the reply to TVM_INSERTITEM is returned as the handle.
HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT request{};
  request.hParent = parent;
  request.hInsertAfter = after;
  request.item.mask = TVIF_TEXT;
  request.item.pszText = const_cast<LPSTR>(text);
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&request)));
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Longer text is cut to fit 260 bytes through cchTextMax. The zeroed buffer gives an empty
  // string if the request fails.
  char buffer[260] = {};
  TVITEM info{};
  info.mask = TVIF_TEXT;
  info.hItem = item;
  info.pszText = buffer;
  info.cchTextMax = sizeof buffer;
  SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
  return CString(buffer);
}
