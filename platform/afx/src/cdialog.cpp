// CDialog: creation from a template, the modal loop, the standard commands.
#include <qlafx/cdialog.h>

#include "modal_loop.h"
#include "modal_windows.h"
#include "window_object.h"
#include "window_widget.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

// Fails if the template is unknown or this object already has a window. Dialog units become pixels
// through the template's base units: x values by cx/4 and y values by cy/8. With base units 8×16,
// a width of 200 becomes MulDiv(200, 8, 4) = 400 pixels. The window is created hidden and is shown
// at the end only if the template asked for WS_VISIBLE, which happens after WM_INITDIALOG.
BOOL CDialog::CreateFromTemplate(UINT templateId, CWnd* owner) {
  const DialogTemplate* t = FindDialogTemplate(templateId);
  if (!t || m_hWnd) return FALSE;
  m_nIDTemplate = templateId;
  const SIZE units = GetDialogBaseUnits(*t);
  auto px = [&](int dlu) { return MulDiv(dlu, units.cx, 4); };
  auto py = [&](int dlu) { return MulDiv(dlu, units.cy, 8); };
  HWND ownerWindow = owner ? owner->m_hWnd : nullptr;
  if (!CreateEx(t->exStyle, WC_DIALOG, t->title.c_str(), t->style & ~WS_VISIBLE,
                CRect(px(t->x), py(t->y), px(t->x) + px(t->cx), py(t->y) + py(t->cy)),
                ownerWindow ? CWnd::FromHandle(ownerWindow) : nullptr, 0))
    return FALSE;

  LOGFONT lf{};
  // Point size to pixels at 96 per inch, negative to ask for character height: 9 pt gives
  // -MulDiv(9, 96, 72) = -12.
  lf.lfHeight = -MulDiv(t->pointSize, 96, 72);
  lf.lfWeight = FW_NORMAL;
  // At most LF_FACESIZE-1 bytes are copied into the zeroed structure, so the name stays
  // null-terminated.
  std::strncpy(lf.lfFaceName, t->fontFace.c_str(), LF_FACESIZE - 1);
  HFONT font = ::CreateFontIndirect(&lf);
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Each control is created as a visible child whose id is the template's id, and it gets the
  // dialog font only if creation succeeded.
  for (const DialogItemTemplate& item : t->items) {
    HWND control =
        ::CreateWindowEx(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD | WS_VISIBLE,
                         px(item.x), py(item.y), px(item.cx), py(item.cy), m_hWnd, item.id, nullptr, nullptr);
    if (control) ::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // The dialog's font lives as long as the dialog.
  struct FontKeeper : qlafx::ClassState {
    explicit FontKeeper(HFONT f) : font(f) {}
    ~FontKeeper() override { ::DeleteObject(font); }
    HFONT font;
  };
  m_hWnd->classState = std::make_unique<FontKeeper>(font);

  // A nonzero result from WM_INITDIALOG puts the focus on the first child, in child order, that
  // has WS_TABSTOP and lacks WS_DISABLED. A zero result leaves the focus wherever the handler put
  // it.
  if (SendMessage(WM_INITDIALOG, 0, 0)) {
    for (HWND child : m_hWnd->children)
      if ((child->style & WS_TABSTOP) && !(child->style & WS_DISABLED)) {
        ::SetFocus(child);
        break;
      }
  }
  if (t->style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  // A null parent keeps the one given to the constructor.
  if (parent) m_pParentWnd = parent;
  return CreateFromTemplate(templateId, m_pParentWnd);
}

INT_PTR CDialog::DoModal() {
  // Falls back to the main window. An owner with no window, or the dialog itself, gives no owner,
  // so no window is disabled. Creation failure returns -1, and the window is destroyed afterwards
  // if it still exists.
  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  HWND ownerWindow = owner && owner->m_hWnd && owner != this ? owner->m_hWnd : nullptr;
  if (!CreateFromTemplate(m_nIDTemplate, ownerWindow ? owner : nullptr)) return -1;
  HWND dialog = m_hWnd;
  const INT_PTR result = qlafx::runModalLoop(dialog, ownerWindow);
  if (::IsWindow(dialog)) ::DestroyWindow(dialog);
  return result;
}

INT_PTR qlafx::runModalLoop(HWND dialog, HWND owner) {
  // The owner is disabled only if it was enabled, so it is re-enabled only in that case.
  const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  if (ownerWasEnabled) qlafx::setEnabled(owner, false);
  HWND focus = ::GetFocus();
  if (!dialog->dialogEnded) ::ShowWindow(dialog, SW_SHOW);
  // Showing the dialog can move the focus; the focus held before is put back if that window still
  // exists.
  if (::IsWindow(focus) && ::GetFocus() != focus) ::SetFocus(focus);
  dialog->modalLoopRunning = true;
  bool ended = false;
  {
    // A dialog of the program's main loop (no owner) holds no other window.
    const qlafx::ModalWindow modal(owner ? dialog->widget.data() : nullptr);
    ended = qlafx::runLoop(dialog, dialog->text, [dialog] { return !::IsWindow(dialog) || dialog->dialogEnded; });
  }
  // A quit closes the dialog as the window system would; a dialog that stays up anyway
  // is cancelled all the same.
  if (!ended && ::IsWindow(dialog)) ::SendMessage(dialog, WM_CLOSE, 0, 0);
  // The stored result counts only if the window still exists and was ended. A dialog destroyed
  // outright, or one that stayed up, yields IDCANCEL.
  const INT_PTR result = ::IsWindow(dialog) && dialog->dialogEnded ? dialog->dialogResult : IDCANCEL;
  if (ownerWasEnabled && ::IsWindow(owner)) {
    qlafx::setEnabled(owner, true);
    ::SetActiveWindow(owner);
  }
  return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
  // Pushes the members' starting values into the controls.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // The dialog stays open when UpdateData fails. The UpdateData here always returns TRUE.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE reads the controls into the members; FALSE writes the other way. The result is always TRUE.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* message) {
  // Only key messages go to IsDialogMessage; all other messages are passed on untouched.
  if (message->message == WM_KEYDOWN || message->message == WM_CHAR) return ::IsDialogMessage(m_hWnd, message);
  return FALSE;
}

// A missing control yields empty text.
void CDialog::GetDlgItemText(int id, CString& text) const {
  if (CWnd* item = GetDlgItem(id))
    item->GetWindowText(text);
  else
    text.Empty();
}
